// velto-release-server: a stand-in for the release server on 127.0.0.1.
//
//   velto-release-server --installer FILE --signature FILE.minisig
//       [--version 1.0.0] [--port N] [--port-file PATH] [--rate BYTES_PER_SECOND] [--log PATH]
//
// Serves /stable/latest.json naming the installer, and HEAD and GET of the
// installer with its Content-Length. --port 0 (the default) takes a free port;
// the port is written to --port-file once the server listens. --rate slows the
// installer body down so that a download can be cancelled half way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "http_connection.hpp"

namespace {

struct Options {
    std::string installer;
    std::string signature;
    std::string version = "1.0.0";
    int port = 0;
    std::string port_file;
    std::uint64_t rate = 0;
    std::string log;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "velto-release-server: " << message << '\n';
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            fail("missing value for " + name);
        }
        const std::string value = argv[++i];
        if (name == "--installer") {
            options.installer = value;
        } else if (name == "--signature") {
            options.signature = value;
        } else if (name == "--version") {
            options.version = value;
        } else if (name == "--port") {
            options.port = std::stoi(value);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--rate") {
            options.rate = std::stoull(value);
        } else if (name == "--log") {
            options.log = value;
        } else {
            fail("unknown option " + name);
        }
    }
    if (options.installer.empty() || options.signature.empty()) {
        fail("--installer and --signature are required");
    }
    return options;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string base64(const std::string& data) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (two ? static_cast<unsigned char>(data[i + 1]) << 8 : 0);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += two ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The version as the installer file name carries it.
std::string file_name(const std::string& version) {
    std::string safe;
    for (char c : version) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            safe += c;
        }
    }
    return "Velto_" + safe + "_x64-setup.exe";
}

std::string manifest(const Options& options, int port, const std::string& installer_path) {
    // Version and signature hold no characters that need JSON escapes in the demo.
    return "{\"version\":\"" + options.version + "\",\"platforms\":{\"windows-x86_64\":{" +
           "\"url\":\"http://127.0.0.1:" + std::to_string(port) + installer_path + "\"," +
           "\"signature\":\"" + base64(read_file(options.signature)) + "\"}}}\n";
}

void write_port_file(const std::string& path, int port) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp);
        out << port << '\n';
        if (!out) {
            fail("cannot write " + temp);
        }
    }
    std::filesystem::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        fail("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    release_server::Site site;
    site.manifest_path = "/stable/latest.json";
    site.installer_path = "/download/" + file_name(options.version);
    site.manifest = manifest(options, port, site.installer_path);
    site.installer = read_file(options.installer);
    site.rate = options.rate;

    std::mutex log_mutex;
    std::FILE* log_file = options.log.empty() ? nullptr : std::fopen(options.log.c_str(), "a");
    const auto log = [&](const std::string& line) {
        if (log_file != nullptr) {
            std::lock_guard lock(log_mutex);
            std::fprintf(log_file, "%s\n", line.c_str());
            std::fflush(log_file);
        }
    };

    if (!options.port_file.empty()) {
        write_port_file(options.port_file, port);
    }
    std::cout << "velto-release-server: http://127.0.0.1:" << port << std::endl;

    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::thread([fd, &site, &log] {
            release_server::serve_connection(fd, site, log);
        }).detach();
    }
}
