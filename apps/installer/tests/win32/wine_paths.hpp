#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace velto::test {

// This test program's own file.
inline std::filesystem::path own_program() {
    wchar_t path[MAX_PATH];
    const DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, units));
}

// The stand-in desktop app built for Windows (named by the test's environment).
inline std::filesystem::path desktop_app() {
    const char* path = std::getenv("VELTO_DESKTOP_EXE");
    return path == nullptr ? std::filesystem::path() : std::filesystem::path(path);
}

// A new empty folder under the system's temporary folder.
inline std::filesystem::path fresh_folder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / ("velto-test-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Waits up to `limit` for `done` to hold.
template <class Condition>
bool wait_until(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velto::test
