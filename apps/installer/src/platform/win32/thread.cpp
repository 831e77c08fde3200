// A thread with a stack of a chosen size on Windows: CreateThread, which
// std::thread cannot be told the size for.
#include "platform/thread.hpp"

#include <windows.h>

#include "platform/win32/handle.hpp"

namespace velto::platform {

namespace {

DWORD WINAPI run_task(void* task) {
    (*static_cast<std::function<void()>*>(task))();
    return 0;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_size, std::function<void()> task) {
    win32::UniqueHandle thread(CreateThread(nullptr, stack_size, run_task, &task,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) {
        return false;
    }
    WaitForSingleObject(thread.get(), INFINITE);
    return true;
}

}  // namespace velto::platform
