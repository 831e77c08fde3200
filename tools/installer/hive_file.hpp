#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace installer {

using RegValues = std::vector<std::pair<std::string, std::string>>;

// `text`, a hive file in the .reg export syntax, with the text values `values`
// set under `key` (the key's line "[...]" without brackets). Existing values of
// the same names are replaced, the key is added at the end when missing, and
// every other line stays as it was.
std::string set_reg_values(std::string_view text, std::string_view key, const RegValues& values);

// Sets the values in the user hive file of the registry stand-in
// ($XDG_CONFIG_HOME/velto-registry/HKCU.reg, default ~/.config), replacing the
// file whole. Returns false when it cannot be written.
bool set_user_hive_values(std::string_view key, const RegValues& values);

}  // namespace installer
