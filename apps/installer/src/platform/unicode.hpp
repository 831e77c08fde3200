#pragma once

#include <string>
#include <string_view>

namespace velto::platform {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD, zero units stay.
std::string utf16_to_utf8(std::u16string_view text);

// Whether `bytes` are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// `text` without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// `text` in the Unicode full lower-case mapping (one character may become
// several); invalid bytes become U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace velto::platform
