#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velto::platform {

// The fixed buffer of one registry text read: 1024 UTF-16 units.
inline constexpr std::uint32_t REGISTRY_READ_BUFFER_BYTES = 2048;

// The text of a successful read of `size` bytes into `buffer`: the
// terminating unit dropped, at most 1024 units, unpaired surrogates as
// U+FFFD, zero units kept as characters.
std::string decode_registry_text(std::span<const std::uint8_t> buffer, std::uint32_t size);

}  // namespace velto::platform
