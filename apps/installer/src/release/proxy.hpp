#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The proxy variables as the client reads them once, when it is built.
struct ProxySettings {
    std::string http;   // HTTP_PROXY
    std::string https;  // HTTPS_PROXY
    std::string all;    // ALL_PROXY
    std::string no_proxy;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Each variable under its upper-case name first, then its lower-case name (a
// set but empty upper-case variable hides the lower-case one). With
// REQUEST_METHOD set, whatever its value, no proxy is used at all.
ProxySettings read_proxy_settings(const EnvironmentLookup& environment);

// The proxy for a request to `scheme`://`host`; empty to go direct.
std::string proxy_for(const ProxySettings& proxies, std::string_view scheme, std::string_view host);

// Whether `host` matches the comma-separated NO_PROXY list: "*" matches all,
// an entry matches itself and its subdomains, case-insensitively.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

}  // namespace velto
