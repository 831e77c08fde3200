#pragma once

#include <string_view>

namespace velto {

// `text` without the blanks and tabs at either end, the white space that
// header values and their list items may carry.
inline std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace velto
