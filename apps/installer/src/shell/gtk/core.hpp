#pragma once

// The shell's internals shared by its GTK/WebKit files; not for callers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "shell/app_settings.hpp"
#include "shell/commands.hpp"
#include "shell/runtime.hpp"

namespace velto::shell {

struct Core {
    AppSettings settings;
    std::vector<CommandSpec> commands;
    CommandHandler handler;
    std::shared_ptr<const StateMap> state;
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<const AppHandle> handle;

    // Main thread only.
    const WindowSettings* window_settings = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int exit_code = 0;
};

// Runs `task` on the main thread from the event loop, whichever thread asks.
void post_to_main(std::function<void()> task);

// Makes the window and its web view from the settings and loads the page.
// Fails with a text when the profile folder cannot be made.
Expected<void, std::string> open_window(const std::shared_ptr<Core>& core,
                                        const WindowSettings& window);

// The page's messages: commands and shell operations.
void connect_messages(const std::shared_ptr<Core>& core, WebKitUserContentManager* manager);

// Serves PAGE_ASSETS under the page scheme.
void register_page_scheme(const std::shared_ptr<Core>& core, WebKitWebContext* context);

// Ends the event loop; run() then ends the process with `code`.
void quit(Core& core, int code);

}  // namespace velto::shell
