#pragma once

#include <cstddef>
#include <functional>

namespace velto::platform {

// Runs `task` on a new thread with a stack of `stack_size` bytes and waits
// for it to end. False when the thread cannot be created (`task` not run).
bool run_on_thread_with_stack(std::size_t stack_size, std::function<void()> task);

}  // namespace velto::platform
