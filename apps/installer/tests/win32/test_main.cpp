// The suite's entry, and three helpers the other tests start:
// - with VELTO_TEST_CHILD_EXIT set, a stand-in child: it writes its command
//   line to the file that VELTO_TEST_CHILD_RECORD names and ends with that
//   exit code;
// - with VELTO_TEST_READ_BOX set, it waits up to 20 s for the message box
//   captioned "Velto Setup" and prints the box's text (exit code 1 without one);
// - with VELTO_TEST_WAIT_WINDOW set to "foreground" or "minimised", it waits
//   up to 20 s for the window titled "Velto Setup" (not a box) to be in that
//   state, as Windows sees it (exit code 1 if it never is);
// - with VELTO_TEST_WINDOW_STATE set, it waits for that window likewise and
//   prints, as one JSON line, what another process can read of it: whether it
//   is topmost, a tool window, owned, maximised, and what it answers to
//   WM_NCHITTEST at its edges and corners;
// - with VELTO_TEST_RESIZE_WINDOW set to "WIDTHxHEIGHT", it gives that window
//   this outer size;
// - with VELTO_TEST_WAIT_BUTTON_DOWN set, it waits up to 20 s for the left
//   mouse button to be down as Windows sees it (exit code 1 if it never is).
// - with VELTO_TEST_READ_COOKIE set to an address relative to the program's
//   base, it starts the program its argument names, waits up to 20 s for the
//   program's first window, and prints the 8 bytes there as the program file
//   holds them and as the running program holds them, in hex, then ends the
//   program (exit code 1 if any step fails);
// - with VELTO_TEST_SHOW_WINDOW set to "minimise" or "restore", it does that
//   to the same window, as the system would, not the program (exit code 1
//   without the window).
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win32/handle.hpp"
#include "platform/win32/wide.hpp"

namespace {

// The text control of a message box has this id.
constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

// Asks `probe` every 100 ms, up to 20 s, until it gives something; that, or
// the empty value.
template <class Probe>
auto wait_until(Probe probe) -> decltype(probe()) {
    for (int tries = 0; tries < 200; ++tries) {
        if (auto value = probe()) {
            return value;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

int print_message_box_text() {
    const HWND box = wait_until([] { return FindWindowW(L"#32770", L"Velto Setup"); });
    if (box == nullptr) {
        return 1;
    }
    wchar_t text[4096] = {};
    GetDlgItemTextW(box, MESSAGE_BOX_TEXT_ID, text, 4096);
    std::cout << velto::platform::win32::from_wide(text) << std::endl;
    return 0;
}

struct Found {
    HWND window = nullptr;
};

BOOL CALLBACK find_setup_window(HWND window, LPARAM found) {
    wchar_t title[64] = {};
    wchar_t class_name[64] = {};
    GetWindowTextW(window, title, 64);
    GetClassNameW(window, class_name, 64);
    if (std::wstring_view(title) == L"Velto Setup" && std::wstring_view(class_name) != L"#32770") {
        reinterpret_cast<Found*>(found)->window = window;
        return FALSE;
    }
    return TRUE;
}

// The window once `ready` holds for it, waiting up to 20 s; null if never.
template <class Ready>
HWND wait_for_window(Ready ready) {
    return wait_until([&ready]() -> HWND {
        Found found;
        EnumWindows(find_setup_window, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr && ready(found.window) ? found.window : nullptr;
    });
}

HWND wait_for_window() {
    return wait_for_window([](HWND) { return true; });
}

int wait_for_window_state(std::string_view state) {
    const HWND window = wait_for_window([state](HWND found) {
        return state == "minimised" ? IsIconic(found) != FALSE : GetForegroundWindow() == found;
    });
    return window != nullptr ? 0 : 1;
}

const char* json_bool(bool value) {
    return value ? "true" : "false";
}

int print_window_state() {
    const HWND window = wait_for_window();
    if (window == nullptr) {
        return 1;
    }
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    std::cout << R"({"topmost":)" << json_bool((extended & WS_EX_TOPMOST) != 0)
              << R"(,"tool_window":)" << json_bool((extended & WS_EX_TOOLWINDOW) != 0)
              << R"(,"owned":)" << json_bool(GetWindow(window, GW_OWNER) != nullptr)
              << R"(,"maximised":)" << json_bool(IsZoomed(window) != FALSE) << R"(,"hit":{)";
    RECT r;
    GetWindowRect(window, &r);
    const LONG middle_x = (r.left + r.right) / 2;
    const LONG middle_y = (r.top + r.bottom) / 2;
    const struct {
        const char* name;
        POINT at;
    } points[] = {
        {"left", {r.left, middle_y}},  {"right", {r.right - 1, middle_y}},
        {"top", {middle_x, r.top}},    {"bottom", {middle_x, r.bottom - 1}},
        {"top_left", {r.left, r.top}}, {"bottom_right", {r.right - 1, r.bottom - 1}},
    };
    const char* separator = "";
    for (const auto& [name, at] : points) {
        std::cout << separator << '"' << name << R"(":)"
                  << SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        separator = ",";
    }
    std::cout << "}}" << std::endl;
    return 0;
}

int resize_window(const char* size) {
    int width = 0;
    int height = 0;
    const HWND window = wait_for_window();
    if (window == nullptr || std::sscanf(size, "%dx%d", &width, &height) != 2) {
        return 1;
    }
    return SetWindowPos(window, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}

int wait_for_button_down() {
    return wait_until([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }) ? 0 : 1;
}

struct ProcessWindow {
    DWORD process_id;
    bool found = false;
};

BOOL CALLBACK find_process_window(HWND window, LPARAM wanted) {
    auto* search = reinterpret_cast<ProcessWindow*>(wanted);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    search->found = owner == search->process_id && IsWindowVisible(window) != FALSE;
    return search->found ? FALSE : TRUE;
}

bool wait_for_first_window(DWORD process_id) {
    return wait_until([process_id] {
        ProcessWindow search{process_id};
        EnumWindows(find_process_window, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
}

// The bytes at an address relative to the base of the file as Windows maps
// it, before any of its code runs.
std::optional<std::uint64_t> read_from_file(const std::wstring& program, std::uintptr_t offset) {
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (file == nullptr) {
        return std::nullopt;
    }
    // The low bits of such a handle only mark it as a resource mapping.
    const auto base = reinterpret_cast<std::uintptr_t>(file) & ~std::uintptr_t{3};
    std::uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(base + offset), sizeof value);
    FreeLibrary(file);
    return value;
}

std::optional<std::uint64_t> read_from_process(HANDLE process, std::uintptr_t offset) {
    HMODULE program = nullptr;
    DWORD needed = 0;
    if (!EnumProcessModules(process, &program, sizeof program, &needed)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<const char*>(program) + offset, &value,
                           sizeof value, nullptr)) {
        return std::nullopt;
    }
    return value;
}

int print_program_bytes(std::uintptr_t offset, const std::wstring& program) {
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 1;
    }
    const velto::platform::win32::UniqueHandle process(started.hProcess);
    const velto::platform::win32::UniqueHandle thread(started.hThread);
    const auto running = wait_for_first_window(started.dwProcessId)
                             ? read_from_process(process.get(), offset)
                             : std::nullopt;
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), INFINITE);
    const auto in_file = read_from_file(program, offset);
    if (!running || !in_file) {
        return 1;
    }
    std::printf("%016llx %016llx\n", static_cast<unsigned long long>(*in_file),
                static_cast<unsigned long long>(*running));
    return 0;
}

int show_window(std::string_view how) {
    const HWND window = wait_for_window();
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, how == "minimise" ? SW_MINIMIZE : SW_RESTORE);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("VELTO_TEST_READ_BOX") != nullptr) {
        return print_message_box_text();
    }
    if (const char* state = std::getenv("VELTO_TEST_WAIT_WINDOW")) {
        return wait_for_window_state(state);
    }
    if (std::getenv("VELTO_TEST_WINDOW_STATE") != nullptr) {
        return print_window_state();
    }
    if (const char* size = std::getenv("VELTO_TEST_RESIZE_WINDOW")) {
        return resize_window(size);
    }
    if (std::getenv("VELTO_TEST_WAIT_BUTTON_DOWN") != nullptr) {
        return wait_for_button_down();
    }
    if (const char* offset = std::getenv("VELTO_TEST_READ_COOKIE")) {
        return argc == 2 ? print_program_bytes(std::strtoull(offset, nullptr, 16),
                                               velto::platform::win32::to_wide(argv[1]))
                         : 1;
    }
    if (const char* how = std::getenv("VELTO_TEST_SHOW_WINDOW")) {
        return show_window(how);
    }
    if (const char* exit_code = std::getenv("VELTO_TEST_CHILD_EXIT")) {
        if (const wchar_t* record = _wgetenv(L"VELTO_TEST_CHILD_RECORD")) {
            std::ofstream(std::filesystem::path(record), std::ios::binary)
                << velto::platform::win32::from_wide(GetCommandLineW());
        }
        ExitProcess(static_cast<UINT>(std::strtoul(exit_code, nullptr, 10)));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
