// velto-asset-packer: compresses the page files into the table the program
// links in, with the digests of the scripts the security policy admits.
//
//   velto-asset-packer OUT.cpp [--digest /PATH]... /PATH=FILE...
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "pack.hpp"

namespace {

// The whole file as bytes, or nullopt when it cannot be opened; also used on the output, where a
// missing file never equals the new source and so is written.
std::optional<std::string> read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns 1 so that main can return its result directly.
int fail(const std::string& message) {
    std::cerr << "velto-asset-packer: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velto::packer;
    if (argc < 2) {
        return fail("usage: velto-asset-packer OUT.cpp [--digest /PATH]... /PATH=FILE...");
    }
    const std::string out_name = argv[1];
    std::vector<std::string> digest_paths;
    std::vector<InputFile> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing --digest with no value falls through and is rejected below, since it does not
        // start with '/'.
        if (arg == "--digest" && i + 1 < argc) {
            digest_paths.push_back(argv[++i]);
            continue;
        }
        const auto eq = arg.find('=');
        // The split is at the first '=', so a page path cannot hold '=' but the file name after it
        // can.
        if (eq == std::string::npos || !arg.starts_with('/')) {
            return fail("not /PATH=FILE: " + arg);
        }
        auto bytes = read_file(arg.substr(eq + 1));
        if (!bytes) {
            return fail("cannot read " + arg.substr(eq + 1));
        }
        // The duplicate check runs after the file is read, comparing against every input taken so
        // far.
        for (const auto& input : inputs) {
            if (input.path == arg.substr(0, eq)) {
                return fail("page file named twice: " + input.path);
            }
        }
        inputs.push_back({arg.substr(0, eq), std::move(*bytes)});
    }

    std::vector<PackedFile> files;
    std::vector<std::string> paths;
    for (const auto& input : inputs) {
        // An empty compressed result is treated as failure, even for an empty input.
        auto stored = compress(input.bytes);
        if (stored.empty()) {
            return fail("cannot compress " + input.path);
        }
        // The uncompressed size is kept beside the stored bytes.
        files.push_back({input.path, std::move(stored), input.bytes.size()});
        paths.push_back(input.path);
    }
    std::vector<std::string> digests;
    for (const auto& path : digest_paths) {
        // Paths are unique by the check above, so at most one input matches; the digest is taken
        // over the uncompressed bytes, in the order the --digest options came.
        const InputFile* script = nullptr;
        for (const auto& input : inputs) {
            script = input.path == path ? &input : script;
        }
        if (script == nullptr) {
            return fail("no page file to digest at " + path);
        }
        digests.push_back(script_digest(script->bytes));
    }
    // The hash is found over the paths in the order they were given on the command line.
    const auto hash = find_perfect_hash(paths);
    if (!hash) {
        return fail("no perfect hash for these paths");
    }

    const std::string source = generate_source(files, *hash, digests);
    // Rewritten only when it changes, so an unchanged page rebuilds nothing.
    if (read_file(out_name) != source) {
        std::ofstream out(out_name, std::ios::binary | std::ios::trunc);
        out << source;
        // Flushing reports a failed open or write, since the stream is then in a failed state.
        if (!out.flush()) {
            return fail("cannot write " + out_name);
        }
    }
    return 0;
}
