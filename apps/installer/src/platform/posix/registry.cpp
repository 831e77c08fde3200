// The registry stand-in: two hive files in the registry export format, the
// user hive under $XDG_CONFIG_HOME and the machine hive under the first
// folder of $XDG_CONFIG_DIRS. Reads follow RegGetValueW's size rules and,
// like it, expand REG_EXPAND_SZ values, with variable names in any case.
#include "platform/registry.hpp"

#include <cstring>
#include <filesystem>

#include "platform/environment.hpp"
#include "platform/file_read.hpp"
#include "platform/path_text.hpp"
#include "platform/posix/reg_file.hpp"
#include "platform/unicode.hpp"

extern char** environ;

namespace velto::platform {

namespace {

// An empty variable counts as unset, as the XDG folders want.
std::string environment_or(const char* name, std::string fallback) {
    auto value = environment_variable(name);
    return value && !value->empty() ? std::move(*value) : fallback;
}

std::filesystem::path hive_path(RegistryRoot root) {
    if (root == RegistryRoot::CurrentUser) {
        const std::string home = environment_or("HOME", "");
        return path_from_utf8(environment_or("XDG_CONFIG_HOME", home + "/.config")) /
               "velto-registry" / "HKCU.reg";
    }
    std::string dirs = environment_or("XDG_CONFIG_DIRS", "/etc/xdg");
    dirs = dirs.substr(0, dirs.find(':'));
    return path_from_utf8(dirs.empty() ? "/etc/xdg" : dirs) / "velto-registry" / "HKLM.reg";
}

// The variable `name` as Windows finds it, whatever the case of its letters.
// Linux may hold several names that differ only in case: the exact one wins,
// else the first in the environment.
std::optional<std::string> environment_variable_any_case(const std::string& name) {
    if (auto exact = environment_variable(name)) {
        return exact;
    }
    const std::string wanted = to_lower(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos && to_lower(text.substr(0, equals)) == wanted) {
            return std::string(text.substr(equals + 1));
        }
    }
    return std::nullopt;
}

// `text` with every %NAME% of a set environment variable replaced by its
// value, as ExpandEnvironmentStringsW does it: an unknown name, and a "%"
// without a closing one, stay as they are.
std::u16string expand_environment_strings(std::u16string_view text) {
    std::u16string out;
    for (;;) {
        const auto start = text.find(u'%');
        out += text.substr(0, start);
        const auto end = start == std::u16string_view::npos ? start : text.find(u'%', start + 1);
        if (end == std::u16string_view::npos) {
            if (start != std::u16string_view::npos) {
                out += text.substr(start);
            }
            return out;
        }
        const auto name = text.substr(start + 1, end - start - 1);
        const auto value =
            name.empty() ? std::nullopt : environment_variable_any_case(utf16_to_utf8(name));
        out += value ? utf8_to_utf16(*value) : text.substr(start, end - start + 1);
        text.remove_prefix(end + 1);
    }
}

// Stored REG_EXPAND_SZ data (whole UTF-16LE units), expanded up to its first
// zero unit, with a terminating zero unit.
std::vector<std::uint8_t> expanded(const std::vector<std::uint8_t>& data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return utf16le_bytes(expand_environment_strings(text) + u'\0');
}

}  // namespace

bool read_registry_text_value(RegistryRoot root, const std::u16string& key_path,
                              const std::u16string& value_name, std::span<std::uint8_t> buffer,
                              std::uint32_t& size) {
    const auto hive = read_whole_file(hive_path(root));
    if (!hive) {
        return false;
    }
    std::string key =
        root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!key_path.empty()) {
        key += '\\' + utf16_to_utf8(key_path);
    }
    auto value = find_reg_value(*hive, key, utf16_to_utf8(value_name));
    if (!value || (value->type != REG_TYPE_SZ && value->type != REG_TYPE_EXPAND_SZ)) {
        return false;
    }
    // Like RegGetValueW, hand back whole units with a terminating zero unit,
    // adding one when the stored data lacks it.
    std::vector<std::uint8_t>& data = value->data;
    if (data.size() % 2 != 0) {
        data.push_back(0);
    }
    if (value->type == REG_TYPE_EXPAND_SZ) {
        // Only the expanded text has to fit, as RegGetValueW reads the stored one whole.
        data = expanded(data);
    }
    if (data.size() < 2 || data[data.size() - 2] != 0 || data[data.size() - 1] != 0) {
        data.insert(data.end(), {0, 0});
    }
    if (data.size() > size || data.size() > buffer.size()) {
        return false;
    }
    std::memcpy(buffer.data(), data.data(), data.size());
    size = static_cast<std::uint32_t>(data.size());
    return true;
}

}  // namespace velto::platform
