// The release code as a whole process of its own, so that bench/run can time
// it and take its peak memory side by side with curl and minisign:
//
//   release_bench download URL
//       the installer at URL into memory, as the program downloads it
//   release_bench verify URL SIGNATURE PUBLIC_KEY
//       the installer at URL downloaded as above, then its minisign signature
//       checked; prints the seconds of the check alone, as the program checks
//       bytes it already holds
//   release_bench fresh-memory MIB
//       MIB MiB written into fresh memory the way a download fills its
//       buffer, once in small pages and once asking for huge pages as the
//       download does, then the same writes again into the now backed pages;
//       prints the milliseconds of each
//   release_bench whole-run SERVER PUBLIC_KEY
//       the release from SERVER's manifest, its size, its download and its
//       signature check: everything the program does before saving it
//
// SIGNATURE and PUBLIC_KEY are the Base64 of the minisign files, as the
// manifest and the program carry them.
// Ends with 0 when the step succeeded, 1 with a line on standard error when not.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.hpp"
#include "release/download.hpp"
#include "release/fetch_release.hpp"
#include "release/http_client.hpp"
#include "release/signature.hpp"
#include "release/size_probe.hpp"

namespace {

using namespace velto;

int failed(const std::string& what) {
    std::fprintf(stderr, "release_bench: %s failed\n", what.c_str());
    return 1;
}

Result<std::vector<std::uint8_t>> download(HttpClient& client, const Release& release) {
    const std::atomic<bool> never_cancelled{false};
    return download_installer(client, release, never_cancelled,
                              [](std::uint64_t, std::optional<std::uint64_t>) {});
}

int download_only(const std::string& url) {
    auto client = build_client();
    return download(client, Release{"1", url, ""}) ? 0 : failed("download_installer");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int verify_download(const std::string& url, const std::string& signature, const std::string& key) {
    auto client = build_client();
    const auto bytes = download(client, Release{"1", url, signature});
    if (!bytes) {
        return failed("download_installer");
    }
    const auto start = std::chrono::steady_clock::now();
    const auto checked = verify_signature_with_key(bytes.value(), signature, key);
    const double seconds = seconds_since(start);
    if (!checked) {
        return failed("verify_signature");
    }
    std::printf("%.6f\n", seconds);
    return 0;
}

// Appends `total` bytes to `buffer` in the receive buffer's chunks, each
// backed before the copy, as download_installer appends what libcurl hands it.
void fill_as_downloaded(std::vector<std::uint8_t>& buffer, std::size_t total) {
    const std::vector<std::uint8_t> chunk(std::size_t{512} << 10, 0x5a);
    while (buffer.size() < total) {
        const std::size_t n = std::min(chunk.size(), total - buffer.size());
        platform::prepare_for_writing(buffer.data() + buffer.size(), n);
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

// The host's price of fresh memory, the floor under any download held in
// memory, in small pages and in the huge pages the download asks for; the
// last pass writes the same bytes without backing a page.
int fresh_memory(const std::string& mib_text) {
    std::size_t mib = 0;
    const auto [end, error] =
        std::from_chars(mib_text.data(), mib_text.data() + mib_text.size(), mib);
    if (error != std::errc{} || end != mib_text.data() + mib_text.size() || mib == 0 ||
        mib > (std::size_t{1} << 20)) {
        return failed("reading the size " + mib_text);
    }
    const std::size_t total = mib << 20;
    // Both buffers are kept, so that the second cannot reuse the first's pages.
    std::vector<std::uint8_t> small;
    std::vector<std::uint8_t> huge;
    small.reserve(total);
    huge.reserve(total);
    platform::prefer_large_pages(huge.data(), huge.capacity());
    const auto milliseconds_to_fill = [&](std::vector<std::uint8_t>& buffer) {
        const auto start = std::chrono::steady_clock::now();
        fill_as_downloaded(buffer, total);
        return seconds_since(start) * 1000;
    };
    const double fresh_small = milliseconds_to_fill(small);
    const double fresh_huge = milliseconds_to_fill(huge);
    huge.clear();
    const double backed = milliseconds_to_fill(huge);
    std::printf("%.3f %.3f %.3f\n", fresh_small, fresh_huge, backed);
    return 0;
}

int whole_run(const std::string& server, const std::string& key) {
    auto client = build_client();
    const auto release = fetch_release_from(client, server);
    if (!release) {
        return failed("fetch_release");
    }
    if (!fetch_installer_size(client, release.value().url)) {
        return failed("fetch_installer_size");
    }
    const auto bytes = download(client, release.value());
    if (!bytes) {
        return failed("download_installer");
    }
    return verify_signature_with_key(bytes.value(), release.value().signature, key)
               ? 0
               : failed("verify_signature");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "download") {
        return download_only(args[1]);
    }
    if (args.size() == 4 && args[0] == "verify") {
        return verify_download(args[1], args[2], args[3]);
    }
    if (args.size() == 2 && args[0] == "fresh-memory") {
        return fresh_memory(args[1]);
    }
    if (args.size() == 3 && args[0] == "whole-run") {
        return whole_run(args[1], args[2]);
    }
    std::fprintf(stderr,
                 "usage: release_bench download URL\n"
                 "       release_bench verify URL SIGNATURE PUBLIC_KEY\n"
                 "       release_bench fresh-memory MIB\n"
                 "       release_bench whole-run SERVER PUBLIC_KEY\n");
    return 2;
}
