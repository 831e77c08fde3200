#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velto {

// The answer of release_info.
struct ReleaseInfo {
    std::string version;
    std::optional<std::uint64_t> bytes;  // none when the server announced no size
    bool starts_with_computer = true;
};

// {"version":V,"bytes":B,"starts_with_computer":S}, compact, keys in this order.
std::string release_info_json(const ReleaseInfo& info);

}  // namespace velto
