#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

using KeyId = std::array<std::uint8_t, 8>;

// Line 2 of a minisign public-key file: "E" + "d"/"D", key id, Ed25519 key.
struct PublicKeyRecord {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Lines 2 to 4 of a minisign signature file.
struct SignatureRecord {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The lines of a decoded file: split at LF, one CR before each LF dropped;
// a non-empty rest after the last LF is a last line and keeps its CR.
std::vector<std::string_view> split_lines(std::string_view text);

std::optional<PublicKeyRecord> parse_public_key_file(std::string_view text);
std::optional<SignatureRecord> parse_signature_file(std::string_view text);

}  // namespace velto
