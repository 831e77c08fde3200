// POSIX implementation of the system error text: errno and strerror_r.
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

#include "platform/text.hpp"

namespace velto::platform {

std::string system_error_text(std::int32_t code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return trim_end(message) + " (os error " + std::to_string(code) + ")";
}

std::int32_t last_error_code() {
    return errno;
}

}  // namespace velto::platform
