// The few pieces of Microsoft's C++ run time that the WebView2 SDK's static
// loader expects from its linker: allocation, the guard of function-local
// statics, and (in loader_runtime.S) the stack cookie and the indirect-call
// check. mingw-w64 offers none of them under these names.
#include <windows.h>

#include <cstdlib>

// operator new(size_t, const std::nothrow_t&) and operator delete(void*,
// size_t), by their Microsoft names.
extern "C" void* loader_new_nothrow(std::size_t size,
                                    const void*) asm("\"??2@YAPEAX_KAEBUnothrow_t@std@@@Z\"");
extern "C" void loader_delete_sized(void* block, std::size_t) asm("\"??3@YAXPEAX_K@Z\"");

extern "C" void* loader_new_nothrow(std::size_t size, const void*) {
    return std::malloc(size != 0 ? size : 1);
}

extern "C" void loader_delete_sized(void* block, std::size_t) {
    std::free(block);
}

namespace {

// A guard is 0 before its static is made, -1 while one thread makes it, and
// positive once made. The calling thread's epoch stays at its lowest, so
// every use of a made static passes through the header once more: slower
// than Microsoft's, and the loader makes its statics once.
SRWLOCK guard_lock = SRWLOCK_INIT;
CONDITION_VARIABLE guard_done = CONDITION_VARIABLE_INIT;
int guard_epoch = 0;

}  // namespace

extern "C" void _Init_thread_header(int* guard) {
    AcquireSRWLockExclusive(&guard_lock);
    while (*guard == -1) {
        SleepConditionVariableSRW(&guard_done, &guard_lock, INFINITE, 0);
    }
    if (*guard == 0) {
        *guard = -1;  // this thread makes it
    }
    ReleaseSRWLockExclusive(&guard_lock);
}

extern "C" void _Init_thread_footer(int* guard) {
    AcquireSRWLockExclusive(&guard_lock);
    *guard = ++guard_epoch;
    ReleaseSRWLockExclusive(&guard_lock);
    WakeAllConditionVariable(&guard_done);
}

extern "C" void _Init_thread_abort(int* guard) {
    AcquireSRWLockExclusive(&guard_lock);
    *guard = 0;
    ReleaseSRWLockExclusive(&guard_lock);
    WakeAllConditionVariable(&guard_done);
}
