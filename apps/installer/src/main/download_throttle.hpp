#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace velto {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Least time between two download events, apart from the first one and the one
// that reaches the total.
inline constexpr std::chrono::nanoseconds DOWNLOAD_EVENT_INTERVAL{80'000'000};

// Whether the download step for `received` of `total` goes out at `now`; when
// it does, `last_sent` becomes `now`. A clock that reads earlier than
// `last_sent` counts as no time passed.
bool download_event_due(std::optional<MonotonicTime>& last_sent, MonotonicTime now,
                        std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace velto
