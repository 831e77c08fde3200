#pragma once

#include <span>
#include <string_view>

#include "shell/page_assets.hpp"

namespace velto {

// The embedded page files and the digests of installer.js and star.js (in
// that order), generated from the page folder by the asset packer.
extern const shell::PageAssetTable PAGE_ASSETS;
extern const std::span<const std::string_view> SCRIPT_DIGESTS;

}  // namespace velto
