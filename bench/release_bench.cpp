// Release download and verification on a 256 MiB installer served from
// loopback: download throughput against curl, peak memory of a whole
// fetch-download-verify, and the signature check against minisign -V.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "release/client_state.hpp"
#include "release/download.hpp"
#include "release/fetch_release.hpp"
#include "release/settings.hpp"
#include "release/signature.hpp"
#include "release/size_probe.hpp"
#include "support/http_server.hpp"
#include "support/test_files.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr std::size_t INSTALLER_SIZE = std::size_t{256} << 20;
constexpr int RUNS = 5;

double best_seconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void must(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "release_bench: %s failed\n", what);
        std::exit(1);
    }
}

void run(const std::string& command) {
    must(std::system(command.c_str()) == 0, command.c_str());
}

HttpClient client() {
    return build_client_with({std::string(built_in_root_certificates()), {}, true});
}

// The whole road of one installation's download, as the child process of
// the memory measurement: its peak resident size in KiB.
int whole_run(const char* server, const char* public_key) {
    auto http = client();
    auto release = fetch_release_from(http, server);
    must(release.ok(), "fetch_release");
    must(fetch_installer_size(http, release.value().url).has_value(), "fetch_installer_size");
    const std::atomic<bool> cancel(false);
    auto bytes = download_installer(http, release.value(), cancel, [](auto, auto) {});
    must(bytes.ok() && bytes.value().size() == INSTALLER_SIZE, "download_installer");
    must(verify_signature_with_key(bytes.value(), release.value().signature, public_key).ok(),
         "verify_signature");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--whole-run") {
        return whole_run(argv[2], argv[3]);
    }

    test::TempDir dir;
    const auto d = dir.path().string();
    std::string installer(INSTALLER_SIZE, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= installer.size(); i += 8) {
        const auto value = random();
        std::copy_n(reinterpret_cast<const char*>(&value), 8, installer.data() + i);
    }
    test::write_file(dir / "installer.exe", installer);
    run("cd " + d +
        " && minisign -G -W -p key.pub -s key.sec >/dev/null"
        " && minisign -S -s key.sec -m installer.exe -x installer.exe.minisig >/dev/null");
    const auto public_key = test::base64(test::read_file(dir / "key.pub"));
    const auto signature = test::base64(test::read_file(dir / "installer.exe.minisig"));

    std::string manifest;
    test::ScriptedHttpServer server([&](const test::HttpRequest& request,
                                        test::HttpConnection& connection) {
        if (request.target == "/stable/latest.json") {
            connection.send(test::http_response(200, manifest));
            return;
        }
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(installer.size()) +
                        "\r\n\r\n");
        if (request.method == "GET") {
            connection.send(installer);
        }
    });
    const auto url = server.url("/installer.exe");
    manifest = R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":")" + url +
               R"(","signature":")" + signature + R"("}}})";

    const std::vector<std::uint8_t> bytes(installer.begin(), installer.end());
    const double mib = static_cast<double>(INSTALLER_SIZE) / (1 << 20);

    const double curl_seconds = best_seconds([&] { run("curl -s -o /dev/null " + url); });
    const double download_seconds = best_seconds([&] {
        auto http = client();
        const std::atomic<bool> cancel(false);
        must(download_installer(http, Release{"1", url, ""}, cancel, [](auto, auto) {}).ok(),
             "download_installer");
    });

    const auto rss_file = dir / "rss";
    run(std::string("\"") + argv[0] + "\" --whole-run " + server.url() + " " + public_key + " > " +
        rss_file.string());
    const double peak_mib = std::stod(test::read_file(rss_file)) / 1024;

    const double minisign_seconds = best_seconds([&] {
        run("minisign -Vq -p " + d + "/key.pub -m " + d + "/installer.exe -x " + d +
            "/installer.exe.minisig");
    });
    const double verify_seconds = best_seconds(
        [&] { must(verify_signature_with_key(bytes, signature, public_key).ok(), "verify"); });

    const double ratio = curl_seconds / download_seconds;
    std::printf("installer: %.0f MiB from %s (best of %d runs)\n", mib, url.c_str(), RUNS);
    std::printf(
        "download_installer   %8.0f MiB/s   curl -o /dev/null %8.0f MiB/s   ratio %.2f "
        "(goal >= 0.90) %s\n",
        mib / download_seconds, mib / curl_seconds, ratio, ratio >= 0.9 ? "ok" : "MISSED");
    std::printf("peak resident memory %8.1f MiB     file + 40 MiB     %8.1f MiB   %s\n", peak_mib,
                mib + 40, peak_mib <= mib + 40 ? "ok" : "MISSED");
    std::printf("verify_signature     %8.3f s       minisign -V       %8.3f s     %s\n",
                verify_seconds, minisign_seconds,
                verify_seconds <= minisign_seconds ? "ok" : "MISSED");
    return 0;
}
