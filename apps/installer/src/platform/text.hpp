#pragma once

#include <string>
#include <string_view>

namespace velto::platform {

// `text` without its trailing ASCII white space (system messages end in a line break).
inline std::string trim_end(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace velto::platform
