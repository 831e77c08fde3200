// The window thread: the thread that created the environment. As with the
// real runtime, the program's handlers run there only, completions arrive
// there through its message loop, and calls from other threads are refused.
#pragma once

#include <functional>

namespace standin {

// Makes the calling thread the window thread (once).
void become_window_thread();
bool on_window_thread();
// Runs `task` later on the window thread, from its message loop.
void post(std::function<void()> task);
// Runs `task` on the window thread and waits for it; false when the window
// thread did not take it in time.
bool run_on_window_thread(std::function<void()> task);

}  // namespace standin
