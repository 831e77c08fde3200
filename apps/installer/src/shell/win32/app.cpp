// The WebView2 shell: building the application and running its window thread.
#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/system_error.hpp"
#include "platform/win32/wide.hpp"
#include "shell/win32/core.hpp"
#include "shell/window_handle.hpp"

namespace velto::shell {

namespace {

// The web view runs an event's script; none is made before it exists.
void run_script(const std::weak_ptr<Core>& core, const std::string& script) {
    const auto live = core.lock();
    if (live == nullptr || live->view == nullptr) {
        return;
    }
    const std::wstring text = platform::win32::to_wide(script);
    live->view->ExecuteScript(
        text.c_str(),
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; })
            .Get());
}

}  // namespace

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

std::string hresult_text(HRESULT result) {
    // Errors of Windows itself carry their own code inside the HRESULT.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
        return platform::system_error_text(HRESULT_CODE(result));
    }
    return platform::system_error_text(static_cast<std::int32_t>(result));
}

void fail_window(Core& core, std::string text) {
    if (core.failure) {
        return;
    }
    core.failure = std::move(text);
    core.view = nullptr;
    // Out of the core before it closes: closing moves the focus, and the
    // window asks nothing more of a closed controller.
    if (const auto controller = std::exchange(core.controller, nullptr)) {
        controller->Close();
    }
    if (const HWND window = core.window.load(); window != nullptr) {
        DestroyWindow(window);
    }
    PostQuitMessage(0);
}

App::App(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::shared_ptr<const AppHandle> App::handle() const {
    return core_->handle;
}

std::string App::run() {
    // The web view lives in a single-threaded apartment on this thread.
    if (const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(result)) {
        return hresult_text(result);
    }
    const WindowSettings& settings = core_->settings.windows.front();
    if (auto made = create_window(*core_, settings); !made) {
        return made.error();
    }
    start_web_view(core_);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return core_->failure.value_or("the window closed before it could be shown");
}

Expected<App, std::string> AppBuilder::build(AppSettings settings) {
    if (auto fault = settings_fault(settings)) {
        return *fault;
    }
    auto core = std::make_shared<Core>();
    core->settings = std::move(settings);
    core->commands = std::move(commands_);
    core->handler = std::move(handler_);
    core->state = state_;
    core->runtime = std::make_shared<Runtime>();
    const std::weak_ptr<Core> weak = core;
    core->handle = std::make_shared<WindowHandle>(WindowThread{
        [weak](std::function<void()> task) {
            if (const auto live = weak.lock()) {
                post_to_window(*live, std::move(task));
            }
        },
        [weak](const std::string& script) { run_script(weak, script); },
        [](int exit_code) { end_process(exit_code); },
    });
    return App(std::move(core));
}

}  // namespace velto::shell
