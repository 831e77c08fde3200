// The information message box on Windows: MessageBoxW with no owner window.
#include "platform/message_box.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace velto::platform {

void show_message(std::string_view text) {
    const std::wstring wide_text = win32::to_wide(text);
    // The result, a failure included, is of no use: there is only OK.
    MessageBoxW(nullptr, wide_text.c_str(), L"Velto Setup", MB_ICONINFORMATION | MB_OK);
}

}  // namespace velto::platform
