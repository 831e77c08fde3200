#pragma once

#include <cstdint>
#include <string>

namespace release_server {

// What the server offers: the manifest and one installer.
struct Site {
    std::string manifest_path;  // "/stable/latest.json"
    std::string manifest;
    std::string installer_path;  // "/download/<file name>"
    std::string installer;
    std::uint64_t rate = 0;  // bytes per second for the installer body; 0 = as fast as possible
};

// The site of one release: the manifest names the installer at
// http://127.0.0.1:<port>/download/Velto_<version>_x64-setup.exe with the Base64
// of `minisig_file` (the installer's minisign signature file) as its signature.
Site make_site(const std::string& version, int port, std::string installer,
               const std::string& minisig_file, std::uint64_t rate = 0);

// Standard Base64 with padding.
std::string base64(const std::string& data);

}  // namespace release_server
