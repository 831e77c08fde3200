#pragma once

#include <windows.h>

#include <string>

namespace velto::platform::win32 {

// Text that a Windows call copies into a buffer of ours, however long. The
// call returns the units it copied, or the size it needs (terminator
// included) when they do not fit, or 0 for none. The first call asks for the
// size; the text may grow before the next, so it is asked for again until it
// fits. The last error stays the call's own.
template <typename Call>
std::wstring read_text(Call call) {
    std::wstring text;
    DWORD units = 0;
    while ((units = call(text.data(), static_cast<DWORD>(text.size()))) > text.size()) {
        text.resize(units);
    }
    text.resize(units);
    return text;
}

}  // namespace velto::platform::win32
