#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_copies.hpp"
#include "support/scoped_env.hpp"
#include "support/test_files.hpp"

namespace velto::test {

// A small installer for the tests: it writes its argument count and
// arguments, one a line, to "<its path>.args" and exits with `exit_code`.
inline std::filesystem::path write_installer(const std::filesystem::path& path, int exit_code,
                                             const std::string& before_exit = "") {
    write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n" + before_exit +
                         "exit " + std::to_string(exit_code) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// What the installer at `path` was given: the count, then the arguments.
inline std::vector<std::string> installer_arguments_seen(const std::filesystem::path& path) {
    return read_lines(path.string() + ".args");
}

}  // namespace velto::test
