/*
 * Converts text between UTF-16 and UTF-8 with the Win32 conversion calls, copies text into
 * COM-allocated memory for out-parameters, and renders an interface id as UTF-8 text.
 */
#include "com.hpp"

#include <objbase.h>

namespace standin {

std::string utf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // The first call passes no buffer and returns the byte count needed. Because the length is
    // given explicitly, no terminating null is counted, so `out` holds exactly the converted text.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

std::string iid_text(REFIID iid) {
    wchar_t text[40] = {};
    // Braced GUID text is 38 characters plus a null, so 40 is enough.
    StringFromGUID2(iid, text, 40);
    return utf8(text);
}

}  // namespace standin
