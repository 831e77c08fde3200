/*
 * Runs closures on one chosen thread through a message-only window. Tasks are posted or sent to it
 * as heap-allocated std::function objects in a private message. become_window_thread must run
 * first; until it does, post silently drops tasks and run_on_window_thread returns false. Tasks
 * the test holds are queued by name, oldest first, instead of being posted.
 */
#include "window_thread.hpp"

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "switches.hpp"

namespace standin {

namespace {

constexpr UINT RUN_TASK = WM_APP + 1;
// Long enough for any slow start of Wine, short enough to end a stuck test.
constexpr UINT SEND_TIMEOUT_MS = 30000;

DWORD window_thread = 0;
HWND messages = nullptr;
// What waits for the control port, by what the test holds, oldest first
// (window thread only).
std::map<std::wstring, std::deque<std::function<void()>>, std::less<>> held_tasks;

LRESULT CALLBACK message_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == RUN_TASK) {
        // Takes ownership of the task that post or run_on_window_thread allocated, and frees it
        // after it runs.
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void become_window_thread() {
    // Later calls are ignored, and the first caller stays the window thread.
    if (messages != nullptr) {
        return;
    }
    HINSTANCE module = nullptr;
    // Takes the module that contains message_proc, so the window class belongs to this code's
    // module rather than the process's executable.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&message_proc), &module);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = message_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = L"VeltoWebView2StandInMessages";
    RegisterClassW(&window_class);
    // HWND_MESSAGE creates a message-only window that is never shown.
    messages = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, module, nullptr);
    window_thread = GetCurrentThreadId();
}

bool on_window_thread() {
    return GetCurrentThreadId() == window_thread;
}

void post(std::function<void()> task) {
    if (messages == nullptr) {
        return;
    }
    auto* owned = new std::function<void()>(std::move(task));
    // If posting fails, nobody will ever free the task, so it is freed here.
    if (!PostMessageW(messages, RUN_TASK, 0, reinterpret_cast<LPARAM>(owned))) {
        delete owned;
    }
}

void post_unless_held(std::wstring_view what, std::function<void()> task) {
    if (held(what)) {
        held_tasks[std::wstring(what)].push_back(std::move(task));
    } else {
        post(std::move(task));
    }
}

bool release_held(std::wstring_view what) {
    const auto waiting = held_tasks.find(what);
    if (waiting == held_tasks.end() || waiting->second.empty()) {
        return false;
    }
    // The task is moved out and popped before it runs, so the queue is already updated if the task
    // holds or releases more.
    const auto task = std::move(waiting->second.front());
    waiting->second.pop_front();
    task();
    return true;
}

bool run_on_window_thread(std::function<void()> task) {
    if (messages == nullptr) {
        return false;
    }
    // The task stays alive until the window thread has run it, even when the
    // wait gives up first.
    auto* owned = new std::function<void()>(std::move(task));
    DWORD_PTR result = 0;
    // Returns true only if the window procedure handled the message within the timeout. The
    // LRESULT it gives back is ignored.
    return SendMessageTimeoutW(messages, RUN_TASK, 0, reinterpret_cast<LPARAM>(owned), SMTO_NORMAL,
                               SEND_TIMEOUT_MS, &result) != 0;
}

}  // namespace standin
