#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_settings.hpp"
#include "shell/commands.hpp"

namespace velto::shell {

// The window actions the page may ask the shell for; each runs on the
// window thread.
struct WindowActions {
    std::function<void()> minimize;
    std::function<void()> close;
    std::function<void()> start_dragging;
    std::function<void()> toggle_maximize;
};

// What a message of the page may reach: the commands and their handler, the
// shell's own operations on the one window, and what commands are lent.
struct MessageTargets {
    const AppSettings& settings;
    const WindowSettings* window;  // null until the window exists
    std::string_view source;       // the address the web view shows
    const std::vector<CommandSpec>& commands;
    const CommandHandler& handler;
    std::shared_ptr<const AppHandle> app;
    std::shared_ptr<const StateMap> state;
    std::shared_ptr<Runtime> runtime;
    const WindowActions& actions;
};

// The envelope the global object opens: {"ok":..,"value":..}. An answer that
// is not JSON becomes the shell's own rejection.
std::string reply_envelope(bool ok, std::string json);

// Text as a JSON string; invalid UTF-8 is replaced.
std::string json_string(std::string_view text);

// The script that hands one event to the page's listeners; none when the
// payload is not JSON. Both values reach the script as JSON strings, so
// nothing in them can become script.
std::optional<std::string> event_script(std::string_view event, std::string_view json_payload);

// Reads one message of the page's global object and answers it exactly once
// through `reply`: {"kind":"command","cmd":..,"args":{..}} goes to the
// command handler, {"kind":"operation","op":..} to the shell's operations
// under the grant; anything else is rejected.
void handle_page_message(std::string_view text, const MessageTargets& targets, const Reply& reply);

}  // namespace velto::shell
