#pragma once

// When a renderer that failed is worth the page again, judged from the times
// its failures were reported alone, so that it is tested without a window.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace velto::shell {

using MonotonicTime = std::chrono::steady_clock::time_point;

// A renderer that does not answer is reported every few seconds until it does,
// also on a machine that is only busy: the page is loaded again only once the
// reports have kept coming this long, so a slow machine keeps its install on
// screen.
inline constexpr std::chrono::seconds HANG_BEFORE_RELOAD{30};
// No report for this long, well past the few seconds between reports: the
// renderer answered again, and the next report starts a new hang.
inline constexpr std::chrono::seconds HANG_OVER_AFTER{15};
// A renderer that ends this many times within RENDERER_EXITS_WITHIN ends on
// every load: loading the page again would never end.
inline constexpr std::size_t RENDERER_EXITS_LIMIT = 3;
inline constexpr std::chrono::seconds RENDERER_EXITS_WITHIN{60};

struct Hang {
    MonotonicTime first;  // the hang's first report
    MonotonicTime last;   // its latest
    bool reloaded = false;
};

// What the reports so far leave to judge the next one by.
struct RendererFailures {
    std::optional<Hang> hang;
    std::vector<MonotonicTime> exits;  // those within RENDERER_EXITS_WITHIN of the latest
};

// Takes a report that the renderer does not answer, at `now`: true when the
// page is to be loaded again, at most once a hang. A clock that reads earlier
// than an earlier report counts as no time passed.
bool reload_for_unresponsive(RendererFailures& failures, MonotonicTime now);

enum class AfterRendererExit { reload, give_up };

// Takes a report that the renderer ended, at `now`: its successor starts with
// no hang. Gives up once the renderer has ended RENDERER_EXITS_LIMIT times
// within RENDERER_EXITS_WITHIN.
AfterRendererExit after_renderer_exit(RendererFailures& failures, MonotonicTime now);

}  // namespace velto::shell
