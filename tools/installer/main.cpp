// velto-installer: a stand-in for Velto's own installer.
//
//   Velto_<version>_x64-setup.exe [/S] [/NS]
//
// Copies the desktop app it carries into $LOCALAPPDATA/Velto/velto-desktop.exe,
// records the uninstall entry's DisplayIcon in the registry stand-in and, unless
// /NS is given, puts a shortcut on the desktop ($HOME/Desktop). Without /S it
// talks to the user on its terminal, as the standard installer would in its
// window. When VELTO_STANDIN_LOG names a file, one line with its arguments is
// appended there so that tests can see how it was started.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "hive_file.hpp"
#include "payload.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* UNINSTALL_KEY =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velto";

int fail(const std::string& message) {
    std::cerr << "Velto installer: " << message << '\n';
    return 1;
}

void log_start(int argc, char** argv) {
    const char* log = std::getenv("VELTO_STANDIN_LOG");
    if (log == nullptr || *log == '\0') {
        return;
    }
    std::string line = "installer";
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    std::ofstream(log, std::ios::app) << line << '\n';
}

bool write_program(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // A new file renamed over the old one, so a copy of the app that still runs
    // keeps its own file.
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            return false;
        }
    }
    ::chmod(temp.c_str(), 0755);
    fs::rename(temp, path, error);
    return !error;
}

void write_shortcut(const fs::path& program) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        return;
    }
    const fs::path desktop = fs::path(home) / "Desktop";
    std::error_code error;
    fs::create_directories(desktop, error);
    std::ofstream(desktop / "Velto.desktop")
        << "[Desktop Entry]\nType=Application\nName=Velto\nExec=" << program.string() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    log_start(argc, argv);
    bool silent = false;
    bool shortcut = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/S") {
            silent = true;
        } else if (arg == "/NS") {
            shortcut = false;
        } else {
            std::cerr << "usage: " << argv[0] << " [/S] [/NS]\n";
            return 2;
        }
    }
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') {
        return fail("LOCALAPPDATA is not set");
    }
    const fs::path program = fs::path(local) / "Velto" / "velto-desktop.exe";

    if (!silent) {
        std::cout << "Velto installer\nVelto will be installed in " << program.parent_path()
                  << ".\n";
        if (::isatty(STDIN_FILENO) != 0) {
            std::cout << "Press Enter to install, Ctrl+C to stop. " << std::flush;
            std::string answer;
            std::getline(std::cin, answer);
        }
    }
    const auto app = installer::read_own_payload();
    if (!app) {
        return fail("this installer carries no app");
    }
    if (!write_program(program, *app)) {
        return fail("cannot write " + program.string());
    }
    if (!installer::set_user_hive_values(
            UNINSTALL_KEY, {{"DisplayName", "Velto"}, {"DisplayIcon", program.string()}})) {
        return fail("cannot write the uninstall entry");
    }
    if (shortcut) {
        write_shortcut(program);
    }
    if (!silent) {
        std::cout << "Velto is installed.\n";
    }
    return 0;
}
