#pragma once

#include <string>
#include <string_view>

namespace velto::platform::win32 {

// UTF-8 to UTF-16 for a call into Windows; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 from Windows to UTF-8; unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

}  // namespace velto::platform::win32
