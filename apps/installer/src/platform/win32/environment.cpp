// Environment variables through GetEnvironmentVariableW.
#include "platform/environment.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace velto::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = win32::to_wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // A set but empty variable also returns 0; only the error tells them apart.
        SetLastError(ERROR_SUCCESS);
        const DWORD units = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                    static_cast<DWORD>(value.size()));
        if (units == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (units < value.size()) {
            value.resize(units);
            return win32::from_wide(value);
        }
        value.resize(units);  // the size needed, terminator included
    }
}

}  // namespace velto::platform
