#pragma once

#include <filesystem>

namespace velto::platform {

// The user's local application-data folder: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share.
std::filesystem::path local_app_data_folder();

}  // namespace velto::platform
