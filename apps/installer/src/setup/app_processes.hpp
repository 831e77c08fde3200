#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace velto {

// The comparison form of a path: "/" turned into "\", then lower-cased.
std::string normalize_path(const std::filesystem::path& path);

// Open handles to the running processes whose program file is `app`, in
// snapshot order: matched by file name first, then by full image path in
// comparison form. Processes that cannot be opened or queried are skipped.
std::vector<platform::ProcessHandle> find_app_processes(const std::filesystem::path& app);

}  // namespace velto
