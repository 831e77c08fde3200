#pragma once

#include <string>

#include "shell/win32/com.hpp"

namespace velto::shell {

// What the shell asks of the web view's browser when it starts.
struct BrowserOptions {
    std::wstring arguments;  // extra browser arguments
    std::wstring target_version;
    bool extensions = false;
};

// The options object the runtime reads when the environment is made.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(BrowserOptions options);

}  // namespace velto::shell
