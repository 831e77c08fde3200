#pragma once

#include <string>
#include <string_view>

#include "platform/unicode.hpp"

// UTF-16 text at the border of a Windows call; wchar_t is 16 bits there.
namespace velto::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// UTF-8 to UTF-16 for a call into Windows; invalid bytes become U+FFFD.
inline std::wstring to_wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

// UTF-16 from Windows to UTF-8; unpaired surrogates become U+FFFD.
inline std::string from_wide(std::wstring_view text) {
    return utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace velto::platform::win32
