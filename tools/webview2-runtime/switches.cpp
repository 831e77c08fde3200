/*
 * Reads the test's environment switches anew on every call: a failure stage with an optional code,
 * and two comma-separated lists.
 */
#include "switches.hpp"

namespace standin {

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t text[256];
    const DWORD n = GetEnvironmentVariableW(name, text, 256);
    // A variable that is unset, or 256 characters or longer, reads as empty.
    return n == 0 || n >= 256 ? std::wstring() : std::wstring(text, n);
}

bool listed(const wchar_t* list_variable, std::wstring_view item) {
    const std::wstring list = variable(list_variable);
    // No spaces are trimmed: "script,paint" holds "paint", but "script, paint" does not.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(L',', start), list.size());
        if (std::wstring_view(list).substr(start, end - start) == item) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

Failure configured_failure() {
    const std::wstring value = variable(L"VELTO_WEBVIEW2_STAND_IN_FAIL");
    Failure failure;
    // For "controller:80004005" the stage is "controller" and the code is read as hexadecimal;
    // with no colon the whole value is the stage and the default code stays.
    const std::size_t colon = value.find(L':');
    failure.stage = value.substr(0, colon);
    if (colon != std::wstring::npos) {
        failure.code = static_cast<HRESULT>(std::stoul(value.substr(colon + 1), nullptr, 16));
    }
    return failure;
}

bool held(std::wstring_view what) {
    return listed(L"VELTO_WEBVIEW2_STAND_IN_HOLD", what);
}

bool without(std::wstring_view name) {
    return listed(L"VELTO_WEBVIEW2_STAND_IN_WITHOUT", name);
}

}  // namespace standin
