#pragma once

#include <cstdint>
#include <functional>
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

// Answers the requests of one accepted connection, then closes it. `log`
// receives "METHOD PATH" for every request read.
void serve_connection(int fd, const Site& site, const std::function<void(const std::string&)>& log);

}  // namespace release_server
