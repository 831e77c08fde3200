#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// An address the client accepts: absolute, http or https, with a host.
struct Address {
    std::string url;     // normalised
    std::string scheme;  // "http" or "https"
    std::string host;
};

// Nothing for an address with another scheme, none at all, or no host.
std::optional<Address> parse_address(std::string_view text);

// A redirect's Location resolved against the address that answered it;
// nothing when the result is no usable address.
std::optional<Address> resolve_redirect(const Address& base, std::string_view location);

}  // namespace velto
