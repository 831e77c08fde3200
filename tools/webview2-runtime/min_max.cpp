#include "min_max.hpp"

#include <windows.h>

#include "record.hpp"

namespace standin {

namespace {

LRESULT CALLBACK on_cbt(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_MINMAX) {
        record({{"min_max", LOWORD(lparam)}});
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void record_min_max() {
    // For the life of the process, as the window thread's.
    static const HHOOK hook = SetWindowsHookExW(WH_CBT, on_cbt, nullptr, GetCurrentThreadId());
    if (hook == nullptr) {
        record({{"min_max_error", GetLastError()}});
    }
}

}  // namespace standin
