// Starting programs on Windows: CreateProcessW with the program's path in
// double quotes and the arguments after it, WaitForSingleObject and
// GetExitCodeProcess for the exit code.
#include "platform/spawn.hpp"

#include <windows.h>

#include <utility>

#include "platform/system_error.hpp"
#include "platform/win32/wide.hpp"

namespace velto::platform {

namespace {

HANDLE native_handle(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

// One argument as the C runtime's command-line parser reads it back: as it
// is when it needs no quotes, else quoted with its backslashes and quotes
// escaped.
void append_argument(std::wstring& line, const std::wstring& argument) {
    line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += unit;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

ChildProcess::~ChildProcess() {
    // Closing the handle leaves the program running.
    if (native_ != -1) {
        CloseHandle(native_handle(native_));
    }
}

Expected<std::uint32_t, std::string> ChildProcess::wait_for_exit() {
    if (WaitForSingleObject(native_handle(native_), INFINITE) != WAIT_OBJECT_0) {
        return last_system_error_text();
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(native_handle(native_), &code)) {
        return last_system_error_text();
    }
    waited_ = true;
    return static_cast<std::uint32_t>(code);
}

Expected<ChildProcess, std::string> start_program(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const auto& argument : arguments) {
        append_argument(line, win32::to_wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return last_system_error_text();
    }
    CloseHandle(started.hThread);
    return ChildProcess(started.dwProcessId, reinterpret_cast<std::intptr_t>(started.hProcess));
}

}  // namespace velto::platform
