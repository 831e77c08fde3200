// velto-release-server: a stand-in for the release server on 127.0.0.1.
//
//   velto-release-server --installer FILE --signature FILE.minisig
//       [--version 1.0.0] [--port N] [--port-file PATH] [--rate BYTES_PER_SECOND] [--log PATH]
//
// Serves /stable/latest.json naming the installer, and HEAD and GET of the
// installer with its Content-Length. --port 0 (the default) takes a free port;
// the port is written to --port-file once the server listens. --rate slows the
// installer body down so that a download can be cancelled half way. An
// option given twice takes its last value.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "http_connection.hpp"
#include "site.hpp"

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

    int port = 0;
    const int listener = release_server::listen_on_loopback(options.port, port);
    if (listener < 0) {
        fail("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }

    const auto site = std::make_shared<const release_server::Site>(
        release_server::make_site(options.version, port, read_file(options.installer),
                                  read_file(options.signature), options.rate));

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

    release_server::serve_forever(
        listener, [&site] { return site; }, log);
}
