// A property read of the program: checked as every call (record.hpp), and
// only then the value handed out.
#pragma once

#include <string_view>

#include "com.hpp"
#include "record.hpp"

namespace standin {

template <class T, class V>
HRESULT give(const char* method, T* out, const V& value) {
    if (const HRESULT refused = read(method, out); FAILED(refused)) {
        return refused;
    }
    *out = value;
    return S_OK;
}

// A new reference for the caller. Newer versions of an interface share the
// layout of the older ones, so `I` may be an older version than `T`.
template <class I, class T>
HRESULT give(const char* method, I** out, const Ref<T>& object) {
    if (const HRESULT refused = read(method, out); FAILED(refused)) {
        return refused;
    }
    *out = reinterpret_cast<I*>(object.share());
    return S_OK;
}

// A copy of `text` for the caller to free with CoTaskMemFree.
inline HRESULT give_text(const char* method, LPWSTR* out, std::wstring_view text) {
    if (const HRESULT refused = read(method, out); FAILED(refused)) {
        return refused;
    }
    return copy_out(text, out);
}

}  // namespace standin
