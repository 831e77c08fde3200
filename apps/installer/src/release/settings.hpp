#pragma once

#include <chrono>
#include <string_view>

namespace velto {

// Set by the build (see the cache variables of the top CMakeLists.txt).
extern const std::string_view RELEASE_SERVER_URL;  // https base address, no trailing slash
extern const std::string_view SIGNING_PUBLIC_KEY;  // Base64 of the minisign public-key file

inline constexpr std::string_view RELEASE_CHANNEL = "stable";
inline constexpr std::string_view PLATFORM_KEY = "windows-x86_64";
inline constexpr std::string_view SETUP_USER_AGENT = "velto-setup/0.1.0";
inline constexpr std::chrono::seconds HTTP_CONNECT_TIMEOUT{15};

// The public web roots in PEM, taken from the system bundle when the program
// was built; the running system's store is never consulted.
std::string_view built_in_root_certificates();

}  // namespace velto
