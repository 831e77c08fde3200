/*
 * Looks up embedded page files in the packer's hash table and decompresses them with Brotli.
 */
#include "shell/page_assets.hpp"

#include <brotli/decode.h>

namespace velto::shell {

const PageAsset* find_page_asset(const PageAssetTable& table, std::string_view path) {
    // An empty slot list would make the modulo divide by zero.
    if (table.slots.empty()) {
        return nullptr;
    }
    const auto slot = page_path_hash(path, table.seed) % table.slots.size();
    const auto index = table.slots[slot];
    // A slot whose index lies past the rows holds no file.
    if (index >= table.assets.size()) {
        return nullptr;
    }
    const PageAsset& asset = table.assets[index];
    // Any path hashes to some slot, so the stored path must match exactly.
    return asset.path == path ? &asset : nullptr;
}

std::optional<std::string> decode_page_asset(const PageAsset& asset) {
    // One spare byte tells a stream that decodes to more than it should.
    std::string out(asset.served_size + 1, '\0');
    // For served_size 10 the buffer is 11 bytes, and a stream that decodes to 11 bytes fails the
    // size check.
    std::size_t decoded = out.size();
    const auto status = BrotliDecoderDecompress(asset.stored.size(), asset.stored.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.served_size) {
        return std::nullopt;
    }
    out.resize(decoded);
    return out;
}

std::optional<std::string> load_page_asset(const PageAssetTable& table, std::string_view path) {
    const PageAsset* asset = find_page_asset(table, path);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return decode_page_asset(*asset);
}

}  // namespace velto::shell
