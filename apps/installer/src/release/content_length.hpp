#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// A content-length value: visible ASCII or tabs only, blanks and tabs trimmed,
// an optional "+" and decimal digits that fit in 64 bits; 0 gives nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The body length that every Content-Length line of a head gives: each line a
// comma-separated list of decimal numbers (blanks and tabs around each), all
// of them the same and within 64 bits. Nothing when any line breaks that.
std::optional<std::uint64_t> framed_length(std::span<const std::string> values);

}  // namespace velto
