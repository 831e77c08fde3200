#pragma once

// The shell's internals shared by its WebView2 files; not for callers.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_settings.hpp"
#include "shell/commands.hpp"
#include "shell/renderer_failures.hpp"
#include "shell/runtime.hpp"
#include "shell/win32/com.hpp"

namespace velto::shell {

// The channel the page's global object sends its commands to: the web view
// hands its requests to the shell, so nothing listens there.
inline constexpr std::string_view CHANNEL_ORIGIN = "http://ipc.localhost";

struct Core {
    AppSettings settings;
    std::vector<CommandSpec> commands;
    CommandHandler handler;
    std::shared_ptr<const StateMap> state;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<const AppHandle> handle;

    // Set once on the window thread before any other thread can post.
    std::atomic<HWND> window{nullptr};

    // Window thread only.
    const WindowSettings* window_settings = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    bool view_shown = false;             // what the web view was last told of its visibility
    bool colour_from_options = false;    // the controller was made on the background
    bool page_asked = false;             // the page has been loaded once
    RendererFailures renderer_failures;  // what the runtime reported of the page's renderer
    std::optional<std::string> failure;  // why the window could not be made
};

// Runs `task` on the window thread, whichever thread asks: the one way in.
void post_to_window(const Core& core, std::function<void()> task);

// Makes the window from the settings and shows it; fails with the system's
// text.
Expected<void, std::string> create_window(Core& core, const WindowSettings& settings);

// Starts the web view in the window; it arrives later on the window thread.
// A web view that cannot be made ends the event loop through fail_window.
void start_web_view(const std::shared_ptr<Core>& core);

// Answers the web view's requests: the page files and the command channel.
void serve_requests_of(Core& core, ICoreWebView2& view);

// Loads the window's page into the web view.
void load_page(Core& core);

// Shows or hides the web view, which gets no window messages of its own when
// the window is minimised or restored.
void show_web_view(Core& core, bool shown);

// Answers the failures of the web view's processes that the runtime leaves to
// the program: the page again after its renderer is lost or long stuck, the
// box once the renderer keeps ending or the browser is gone.
void recover_from_process_failures(Core& core, ICoreWebView2& view);

// Records why the window cannot be shown, closes it and ends the event loop.
void fail_window(Core& core, std::string text);

// The system's text for a failed COM call.
std::string hresult_text(HRESULT result);

// Ends the process at once with `code`, whatever still runs on other threads.
[[noreturn]] void end_process(int code);

}  // namespace velto::shell
