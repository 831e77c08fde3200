// The window icon on Windows: icon group 32512 of the program file, loaded
// at the system's large-icon size and read back as RGBA pixels.
#include "shell/win32/resource_icon.hpp"

#include <windows.h>

#include <utility>

namespace velto::shell {

namespace {

constexpr int PROGRAM_ICON_ID = 32512;

// Releases what GetIconInfo handed out.
struct IconBitmaps {
    ICONINFO info{};
    // The info starts zeroed, so a bitmap that GetIconInfo never filled stays null and is skipped;
    // both bitmaps GetIconInfo hands out belong to the caller and must be deleted here.
    ~IconBitmaps() {
        if (info.hbmColor != nullptr) {
            DeleteObject(info.hbmColor);
        }
        if (info.hbmMask != nullptr) {
            DeleteObject(info.hbmMask);
        }
    }
};

}  // namespace

Expected<WindowIcon, std::string> load_resource_icon() {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    // GetSystemMetrics answers 0 when it fails, so a size below 1 falls back to 32 by 32.
    width = width < 1 ? 32 : width;
    height = height < 1 ? 32 : height;

    HICON icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON_ID),
                                      IMAGE_ICON, width, height, 0));
    if (icon == nullptr) {
        return std::string("the program's icon cannot be loaded");
    }
    IconBitmaps bitmaps;
    const bool read = GetIconInfo(icon, &bitmaps.info);
    // Only the icon handle goes here; the bitmaps GetIconInfo made are separate objects and live
    // until `bitmaps` goes out of scope.
    DestroyIcon(icon);
    if (!read) {
        return std::string("the program's icon cannot be read");
    }
    if (bitmaps.info.hbmColor == nullptr) {
        return std::string("monochrome icons are not supported");
    }

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;  // top row first
    format.bmiHeader.biPlanes = 1;
    // 32 bits a pixel with BI_RGB gives four bytes for each pixel, which is what the buffer below
    // holds: a 32 by 32 icon takes 32 * 32 * 4 = 4096 bytes.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    WindowIcon result;
    result.width = width;
    result.height = height;
    result.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    // GetDIBits converts the colour bitmap into the format above and answers the number of rows it
    // copied; anything short of the full height counts as a failed read.
    const int rows = GetDIBits(screen, bitmaps.info.hbmColor, 0, static_cast<UINT>(height),
                               result.rgba.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        return std::string("the program's icon cannot be read");
    }
    // Windows hands out blue, green, red, alpha.
    for (std::size_t i = 0; i < result.rgba.size(); i += 4) {
        // Swapping bytes 0 and 2 of each pixel turns blue, green, red, alpha into red, green,
        // blue, alpha; alpha stays at byte 3.
        std::swap(result.rgba[i], result.rgba[i + 2]);
    }
    return result;
}

}  // namespace velto::shell
