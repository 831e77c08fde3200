#pragma once

#include <cstdint>
#include <string>

namespace velto::platform {

// The system's message for an operating-system error code without its
// trailing white space, then " (os error N)".
std::string system_error_text(std::int32_t code);

// The error code the calling thread's last failed system call left behind.
std::int32_t last_error_code();

// system_error_text of last_error_code().
inline std::string last_system_error_text() {
    return system_error_text(last_error_code());
}

}  // namespace velto::platform
