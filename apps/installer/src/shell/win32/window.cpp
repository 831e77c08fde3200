// The window of the WebView2 shell: frameless but for the system's shadow,
// its inner size scaled to the monitor, centred, on the page's background.
#include <dwmapi.h>

#include "platform/system_error.hpp"
#include "platform/win32/wide.hpp"
#include "shell/win32/core.hpp"

namespace velto::shell {

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"VeltoSetupWindow";
constexpr UINT TASK_MESSAGE = WM_APP + 1;
constexpr int PROGRAM_ICON_ID = 32512;
constexpr int BASE_DPI = 96;

// The program's manifest declares no DPI awareness, so the process asks for
// it here, in the best form the system offers.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto set_context = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set_context != nullptr && (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                                   set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))) {
        return;
    }
    SetProcessDPIAware();
}

// The monitor's scale in dots per inch; 96 is 100 %.
UINT monitor_dpi(HMONITOR monitor) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        const auto get_dpi = reinterpret_cast<GetDpi>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, 0 /* effective */, &x, &y)) && x > 0) {
            return x;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

HICON program_icon(int size_metric) {
    const int size = GetSystemMetrics(size_metric);
    return static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON_ID), IMAGE_ICON, size, size, 0));
}

void fit_web_view(Core& core, HWND window) {
    if (core.controller != nullptr) {
        RECT bounds;
        GetClientRect(window, &bounds);
        core.controller->put_Bounds(bounds);
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* core = reinterpret_cast<Core*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case TASK_MESSAGE: {
            std::unique_ptr<std::function<void()>> task(
                reinterpret_cast<std::function<void()>*>(lparam));
            (*task)();
            return 0;
        }
        case WM_NCCALCSIZE:
            // The whole window is client area: no system frame, no title bar.
            if (wparam == TRUE) {
                return 0;
            }
            break;
        case WM_NCHITTEST:
            // Nothing to grab at the edges: the window keeps its size.
            return HTCLIENT;
        case WM_SIZE:
            // A minimised window has no inner area to fit: the web view is
            // hidden instead, so the page knows and rests.
            if (core != nullptr) {
                if (wparam != SIZE_MINIMIZED) {
                    fit_web_view(*core, window);
                }
                show_web_view(*core, wparam != SIZE_MINIMIZED);
            }
            return 0;
        case WM_MOVE:
            // The web view places its pop-ups and tells assistive tools where
            // it is by the window's place on the screen, which it does not
            // watch itself.
            if (core != nullptr && core->controller != nullptr) {
                core->controller->NotifyParentWindowPositionChanged();
            }
            return 0;
        case WM_DPICHANGED: {
            // Another monitor, another scale: the system proposes the new place.
            const auto* place = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, place->left, place->top, place->right - place->left,
                         place->bottom - place->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETFOCUS:
            if (core != nullptr && core->controller != nullptr) {
                core->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            }
            return 0;
        case WM_DESTROY:
            if (core != nullptr) {
                core->window = nullptr;
                if (!core->failure) {
                    end_process(0);
                }
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool register_window_class(const WindowSettings& settings) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // What shows before the web view paints anything.
    window_class.hbrBackground = CreateSolidBrush(
        RGB(settings.background.red, settings.background.green, settings.background.blue));
    window_class.hIcon = program_icon(SM_CXICON);
    window_class.hIconSm = program_icon(SM_CXSMICON);
    window_class.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

DWORD window_style(const WindowSettings& settings) {
    // A caption style without its frame keeps the system's shadow and the
    // task bar's minimise and close; no thick frame, so no resizing.
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (settings.minimizable) {
        style |= WS_MINIMIZEBOX;
    }
    if (settings.maximizable && settings.resizable) {
        style |= WS_MAXIMIZEBOX;
    }
    if (settings.resizable) {
        style |= WS_THICKFRAME;
    }
    return style;
}

}  // namespace

void post_to_window(const Core& core, std::function<void()> task) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(task));
    const HWND window = core.window.load();
    if (window != nullptr &&
        PostMessageW(window, TASK_MESSAGE, 0, reinterpret_cast<LPARAM>(boxed.get()))) {
        boxed.release();  // the window procedure owns it now
    }
}

Expected<void, std::string> create_window(Core& core, const WindowSettings& settings) {
    become_dpi_aware();
    if (!register_window_class(settings)) {
        return platform::last_system_error_text();
    }
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = monitor_dpi(monitor);
    const int width = MulDiv(settings.width, static_cast<int>(dpi), BASE_DPI);
    const int height = MulDiv(settings.height, static_cast<int>(dpi), BASE_DPI);
    const RECT& area = info.rcMonitor;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (settings.centred) {
        x = area.left + (area.right - area.left - width) / 2;
        y = area.top + (area.bottom - area.top - height) / 2;
    }
    const std::wstring title = platform::win32::to_wide(settings.title);
    const HWND window =
        CreateWindowExW(0, WINDOW_CLASS, title.c_str(), window_style(settings), x, y, width, height,
                        nullptr, nullptr, GetModuleHandleW(nullptr), &core);
    if (window == nullptr) {
        return platform::last_system_error_text();
    }
    core.window = window;
    core.window_settings = &settings;
    if (!settings.closable) {
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    // A sliver of frame extended into the client area brings the shadow back.
    const MARGINS shadow{0, 0, 1, 0};
    DwmExtendFrameIntoClientArea(window, &shadow);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (settings.visible) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        if (settings.focus) {
            SetForegroundWindow(window);
            SetFocus(window);
        }
    }
    return {};
}

}  // namespace velto::shell
