// The few pieces of Microsoft's C++ run time that the WebView2 SDK's static
// loader expects from its linker: allocation, the guard of function-local
// statics, the program's entry that makes the stack cookie random, and (in
// loader_runtime.S) the cookie itself and the indirect-call check. mingw-w64
// offers none of them under these names.
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <cstdint>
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

// The loader's stack cookie (loader_runtime.S) and mingw-w64's own start of a
// GUI program.
extern "C" std::uint64_t security_cookie asm("__security_cookie");
extern "C" int WinMainCRTStartup();

namespace {

// As Microsoft's run time keeps it: the top 16 bits zero.
constexpr std::uint64_t COOKIE_BITS = 0x0000FFFFFFFFFFFF;

[[noreturn]] void fail_fast(unsigned int code) {
    asm volatile("int $0x29" : : "c"(code));
    __builtin_unreachable();
}

void set_random_security_cookie() {
    const std::uint64_t fixed = security_cookie;  // the value every copy of the file holds
    std::uint64_t cookie = 0;
    do {
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&cookie),
                                            sizeof cookie, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            // A program that cannot draw a cookie ends as one whose cookie failed.
            fail_fast(FAST_FAIL_GS_COOKIE_INIT);
        }
        cookie &= COOKIE_BITS;
    } while (cookie == 0 || cookie == fixed);
    security_cookie = cookie;
}

}  // namespace

// The program's entry (the link names it). The cookie is drawn first, as
// Microsoft's own start-up does: the process runs one thread of ours and the
// C run time has not started, so no function that checks the cookie is on a
// stack yet.
extern "C" int velto_program_start() {
    set_random_security_cookie();
    return WinMainCRTStartup();
}
