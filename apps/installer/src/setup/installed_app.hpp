#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

inline constexpr const char* PRODUCT_NAME = "Velto";
inline constexpr const char* UNINSTALL_KEY_PREFIX =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* DISPLAY_ICON_VALUE = "DisplayIcon";

// The installed application's program file, from its per-user uninstall
// entry; nothing when the entry, its value or the file is missing.
std::optional<std::filesystem::path> find_installed_app();

// The path text of a DisplayIcon value: white space trimmed, then every
// double quote at either end removed. No icon index is cut.
std::string_view display_icon_path(std::string_view value);

// A path from UTF-8 text, and back.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace velto
