// Environment variables by name, as on Windows.
#include "platform/environment.hpp"

#include <cstdlib>

namespace velto::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void remove_environment_variable(std::string_view name) {
    ::unsetenv(std::string(name).c_str());
}

}  // namespace velto::platform
