// Environment variables through GetEnvironmentVariableW.
#include "platform/environment.hpp"

#include <windows.h>

#include "platform/win32/read_text.hpp"
#include "platform/win32/wide.hpp"

namespace velto::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = win32::to_wide(name);
    const std::wstring value = win32::read_text([&](wchar_t* buffer, DWORD size) {
        SetLastError(ERROR_SUCCESS);
        return GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
    });
    // A set but empty variable also gives nothing; only the error tells them apart.
    if (value.empty() && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    return win32::from_wide(value);
}

void remove_environment_variable(std::string_view name) {
    SetEnvironmentVariableW(win32::to_wide(name).c_str(), nullptr);
}

}  // namespace velto::platform
