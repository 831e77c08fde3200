#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto::shell {

// One embedded page file: its path (begins with "/") and its bytes as one
// Brotli stream. `served_size` is the size of the decoded file.
struct PageAsset {
    std::string_view path;
    std::span<const std::uint8_t> stored;
    std::size_t served_size = 0;
};

// The embedded page files in a perfect-hash table made by the asset packer:
// `slots[hash(path, seed) % slots.size()]` is the index of the only row that
// can hold `path`.
struct PageAssetTable {
    std::span<const PageAsset> assets;
    std::span<const std::uint16_t> slots;
    std::uint64_t seed = 0;
};

// The hash the packer and the lookup share: seeded FNV-1a, then a final mix
// so that every bit of the result depends on the seed.
constexpr std::uint64_t page_path_hash(std::string_view path, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ seed;
    for (const char c : path) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

// The row stored under exactly `path` (case-sensitive), or none.
const PageAsset* find_page_asset(const PageAssetTable& table, std::string_view path);

// Decodes one Brotli stream in full; none when it does not decode to exactly
// `served_size` bytes.
std::optional<std::string> decode_page_asset(const PageAsset& asset);

// The served bytes of the file at `path`, decoded anew on every call; none
// when no row holds the path or its stream does not decode.
std::optional<std::string> load_page_asset(const PageAssetTable& table, std::string_view path);

}  // namespace velto::shell
