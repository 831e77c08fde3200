// What a test asks of the stand-in through its environment when the program
// starts (the program itself never reads these):
//   VELTO_WEBVIEW2_STAND_IN_FAIL     "start": the entry point fails;
//                                    "controller": making the controller fails;
//                                    "script": the second script added to the
//                                    page completes with the failure;
//                                    "script_call": the call that adds the
//                                    second script returns the failure;
//                                    each may end with ":" and the HRESULT in
//                                    hexadecimal (default: access denied)
//   VELTO_WEBVIEW2_STAND_IN_HOLD     a comma-separated list of what waits for
//                                    the control port's "release" (control.hpp):
//                                    "script", the completions of the added
//                                    scripts; "controller", the controllers
//                                    asked for; "paint", the web view's window
//   VELTO_WEBVIEW2_STAND_IN_WITHOUT  a comma-separated list of interfaces the
//                                    runtime does not offer, as an older one:
//                                    "ICoreWebView2Environment10",
//                                    "ICoreWebView2ControllerOptions3"
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

struct Failure {
    std::wstring stage;  // "start", "controller", "script" or empty
    HRESULT code = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
};

Failure configured_failure();
// Whether `what` waits for the control port.
bool held(std::wstring_view what);
// Whether the interface named `name` is left out.
bool without(std::wstring_view name);

}  // namespace standin
