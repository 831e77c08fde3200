#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::packer {

// One file to embed: the path the page asks for and the file's bytes.
struct InputFile {
    std::string path;
    std::string bytes;
};

struct PackedFile {
    std::string path;
    std::vector<std::uint8_t> stored;  // one Brotli stream
    std::size_t served_size = 0;
};

// One Brotli stream, quality 11, window 22 bits.
std::vector<std::uint8_t> compress(std::string_view bytes);

// "'sha256-" + Base64(SHA-256(text with every CR LF turned into LF)) + "'".
std::string script_digest(std::string_view text);

// A seed under which every path lands in a slot of its own, and the slots
// (slot -> row index); none when no seed below the limit works.
struct PerfectHash {
    std::uint64_t seed = 0;
    std::vector<std::uint16_t> slots;
};
std::optional<PerfectHash> find_perfect_hash(const std::vector<std::string>& paths);

// The C++ source of the table and the digests.
std::string generate_source(const std::vector<PackedFile>& files, const PerfectHash& hash,
                            const std::vector<std::string>& digests);

}  // namespace velto::packer
