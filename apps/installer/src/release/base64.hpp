#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Strict standard Base64 (RFC 4648): whole groups of four, exactly the padding
// the last group needs, zero spare bits, nothing else. Empty input gives no bytes.
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

// The UTF-8 text whose Base64 `text` is, after trimming Unicode white space
// from both ends; nothing when the Base64 or the UTF-8 is invalid.
std::optional<std::string> decode_base64_text(std::string_view text);

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `text` without Unicode White_Space characters at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velto
