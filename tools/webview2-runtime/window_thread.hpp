// The window thread: the thread that created the environment. As with the
// real runtime, the program's handlers run there only, completions arrive
// there through its message loop, and calls from other threads are refused.
#pragma once

#include <functional>
#include <string_view>

namespace standin {

// Makes the calling thread the window thread (once).
void become_window_thread();
bool on_window_thread();
// Runs `task` later on the window thread, from its message loop.
void post(std::function<void()> task);
// post(), unless the test holds `what` (switches.hpp): then `task` waits
// for release_held.
void post_unless_held(std::wstring_view what, std::function<void()> task);
// Runs the oldest task held as `what` at once, on the window thread, so that
// what the program does on it is done when the control port answers; false
// when none waits.
bool release_held(std::wstring_view what);
// Runs `task` on the window thread and waits for it; false when the window
// thread did not take it in time.
bool run_on_window_thread(std::function<void()> task);

}  // namespace standin
