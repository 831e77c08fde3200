#pragma once

#include <chrono>

namespace velto {

using namespace std::chrono_literals;

// The longest wait for the loopback connection of one quit-link folder.
inline constexpr std::chrono::milliseconds QUIT_CONNECT_TIMEOUT = 500ms;
// Bounds each single receive of the quit answer.
inline constexpr std::chrono::milliseconds QUIT_READ_TIMEOUT = 2000ms;
// One deadline for all acknowledged copies to exit, from the acknowledgement.
inline constexpr std::chrono::milliseconds QUIT_EXIT_WAIT = 10000ms;
// The wait after ending one copy.
inline constexpr std::chrono::milliseconds END_WAIT = 5000ms;

// The waits of closing running copies; tests shorten them.
struct ClosingWaits {
    std::chrono::milliseconds connect = QUIT_CONNECT_TIMEOUT;
    std::chrono::milliseconds read = QUIT_READ_TIMEOUT;
    std::chrono::milliseconds exit = QUIT_EXIT_WAIT;
    std::chrono::milliseconds end = END_WAIT;
};

}  // namespace velto
