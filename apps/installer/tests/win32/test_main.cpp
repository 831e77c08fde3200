// The suite's entry, and three helpers the other tests start:
// - with VELTO_TEST_CHILD_EXIT set, a stand-in child: it writes its command
//   line to the file that VELTO_TEST_CHILD_RECORD names and ends with that
//   exit code;
// - with VELTO_TEST_READ_BOX set, it waits up to 20 s for the message box
//   captioned "Velto Setup" and prints the box's text (exit code 1 without one);
// - with VELTO_TEST_WAIT_WINDOW set to "foreground" or "minimised", it waits
//   up to 20 s for the window titled "Velto Setup" (not a box) to be in that
//   state, as Windows sees it (exit code 1 if it never is).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win32/wide.hpp"

namespace {

// The text control of a message box has this id.
constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

int print_message_box_text() {
    for (int tries = 0; tries < 200; ++tries) {
        if (HWND box = FindWindowW(L"#32770", L"Velto Setup")) {
            wchar_t text[4096] = {};
            GetDlgItemTextW(box, MESSAGE_BOX_TEXT_ID, text, 4096);
            std::cout << velto::platform::win32::from_wide(text) << std::endl;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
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

int wait_for_window_state(std::string_view state) {
    for (int tries = 0; tries < 200; ++tries) {
        Found found;
        EnumWindows(find_setup_window, reinterpret_cast<LPARAM>(&found));
        if (found.window != nullptr &&
            (state == "minimised" ? IsIconic(found.window) != FALSE
                                  : GetForegroundWindow() == found.window)) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("VELTO_TEST_READ_BOX") != nullptr) {
        return print_message_box_text();
    }
    if (const char* state = std::getenv("VELTO_TEST_WAIT_WINDOW")) {
        return wait_for_window_state(state);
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
