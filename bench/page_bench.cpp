// The embedded page: how much the program carries against what it serves,
// and what one page request costs, decoding included (nothing is cached).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "main/build_app_settings.hpp"
#include "main/page_files.hpp"
#include "shell/page_request.hpp"

int main() {
    using namespace velto;
    using Clock = std::chrono::steady_clock;
    // Each path is requested this many times and only the fastest run is kept, so the figure is a
    // best case.
    constexpr int RUNS = 2000;

    // Settings that fail to build end the bench with their error text and exit code 1.
    const auto built = build_app_settings();
    if (!built) {
        std::fprintf(stderr, "page_bench: %s\n", built.error().c_str());
        return 1;
    }
    const auto& settings = built.value();

    std::printf("%-40s %8s %8s %12s\n", "path", "stored", "served", "request µs");
    std::size_t stored_total = 0;
    std::size_t served_total = 0;
    // Every embedded asset is requested through the full page origin, as the program's web view
    // would ask for it.
    for (const auto& row : PAGE_ASSETS.assets) {
        const std::string uri = std::string(shell::PAGE_ORIGIN) + std::string(row.path);
        double best = 1e9;
        std::size_t served = 0;
        for (int i = 0; i < RUNS; ++i) {
            const auto start = Clock::now();
            const auto response = shell::answer_page_request(settings, uri);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            // The served size is taken from the last response; each run answers the same request.
            served = response.body.size();
        }
        stored_total += row.stored.size();
        served_total += served;
        // The path is a string view without a terminator, so its length is passed to the precision
        // field; `best` is in seconds, times 1e6 gives microseconds.
        std::printf("%-40.*s %8zu %8zu %12.1f\n", static_cast<int>(row.path.size()),
                    row.path.data(), row.stored.size(), served, best * 1e6);
    }
    // Totals of stored and served bytes over all assets.
    std::printf("%-40s %8zu %8zu\n", "all", stored_total, served_total);
    return 0;
}
