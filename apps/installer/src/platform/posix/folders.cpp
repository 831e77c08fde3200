// POSIX: the XDG base folders stand in for the Windows known folders.
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velto::platform {

namespace {

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

}  // namespace

std::filesystem::path local_app_data_folder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    return home_folder() / ".local" / "share";
}

}  // namespace velto::platform
