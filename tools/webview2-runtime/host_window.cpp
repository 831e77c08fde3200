/*
 * Describes the program's host window as JSON for a test. It gives the class background colour,
 * whether Close in the system menu is enabled, and the pixels of the icons the window shows.
 * Beside those come the pixels of an icon group in the program's resources, each read as 32-bit
 * rows with the top row first.
 */
#include "host_window.hpp"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "controller.hpp"

namespace standin {

namespace {

nlohmann::json colour_of(HBRUSH brush) {
    LOGBRUSH described{};
    // No brush, or one that GetObjectW cannot describe as a LOGBRUSH, gives null.
    if (brush == nullptr || GetObjectW(brush, sizeof described, &described) != sizeof described) {
        return nullptr;
    }
    return {{"r", GetRValue(described.lbColor)},
            {"g", GetGValue(described.lbColor)},
            {"b", GetBValue(described.lbColor)}};
}

const char* close_state(HWND window) {
    const UINT state = GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
    // GetMenuState gives -1 when the menu has no Close item.
    if (state == static_cast<UINT>(-1)) {
        return "missing";
    }
    return (state & (MF_GRAYED | MF_DISABLED)) != 0 ? "disabled" : "enabled";
}

// Owns what GetIconInfo hands out.
struct IconBitmaps {
    ICONINFO info{};
    IconBitmaps() = default;
    IconBitmaps(const IconBitmaps&) = delete;
    IconBitmaps& operator=(const IconBitmaps&) = delete;
    // GetIconInfo creates copies of both bitmaps, which the caller must delete.
    ~IconBitmaps() {
        for (HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
            if (bitmap != nullptr) {
                DeleteObject(bitmap);
            }
        }
    }
};

// The icon's colour pixels, as GetDIBits gives them at 32 bits.
nlohmann::json pixels_of(HICON icon) {
    IconBitmaps bitmaps;
    BITMAP size{};
    // An icon without a colour bitmap, such as a monochrome one, gives null.
    if (icon == nullptr || !GetIconInfo(icon, &bitmaps.info) || bitmaps.info.hbmColor == nullptr ||
        GetObjectW(bitmaps.info.hbmColor, sizeof size, &size) != sizeof size) {
        return nullptr;
    }
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size.bmWidth;
    format.bmiHeader.biHeight = -size.bmHeight;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // One 32-bit value per pixel, width times height; a 32 by 32 icon takes 1024 values.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.bmWidth) * size.bmHeight);
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmaps.info.hbmColor, 0, static_cast<UINT>(size.bmHeight),
                               pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read gives null rather than an incomplete picture.
    if (rows != size.bmHeight) {
        return nullptr;
    }
    return {{"width", size.bmWidth}, {"height", size.bmHeight}, {"pixels", pixels}};
}

// The icon Windows shows: the window's own, else its class's.
HICON shown_icon(HWND window, WPARAM kind, int class_index) {
    // WM_GETICON returns null when no icon was set on the window, and then the class icon is used.
    if (const auto own = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, kind, 0))) {
        return own;
    }
    return reinterpret_cast<HICON>(GetClassLongPtrW(window, class_index));
}

nlohmann::json group_icon(int group, int size_metric) {
    const int size = GetSystemMetrics(size_metric);
    // Loaded at the system's icon size from the program's own module, and destroyed once read.
    const auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(group), IMAGE_ICON, size, size, 0));
    nlohmann::json pixels = pixels_of(icon);
    if (icon != nullptr) {
        DestroyIcon(icon);
    }
    return pixels;
}

}  // namespace

nlohmann::json describe_host_window(int icon_group) {
    const HWND window = host_window();
    // A missing or destroyed window gives an error object instead of a description.
    if (window == nullptr || !IsWindow(window)) {
        return {{"error", "the program has given no window"}};
    }
    return {
        {"class_brush",
         colour_of(reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)))},
        {"close", close_state(window)},
        {"big_icon", pixels_of(shown_icon(window, ICON_BIG, GCLP_HICON))},
        {"small_icon", pixels_of(shown_icon(window, ICON_SMALL, GCLP_HICONSM))},
        {"group_big", group_icon(icon_group, SM_CXICON)},
        {"group_small", group_icon(icon_group, SM_CXSMICON)},
    };
}

}  // namespace standin
