#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/expected.hpp"
#include "records/app_handle.hpp"
#include "shell/app_settings.hpp"
#include "shell/commands.hpp"
#include "shell/runtime.hpp"

namespace velto::shell {

struct Core;

// The built application: the window is made when run() starts the event loop.
class App {
  public:
    explicit App(std::shared_ptr<Core> core);

    // The handle commands and tasks use to send events and end the application.
    std::shared_ptr<const AppHandle> handle() const;

    // Opens the window and runs the event loop on the calling thread for the
    // rest of the process: closing the window or AppHandle::exit ends the
    // process at once with the exit code (0 for a closed window), whatever
    // still runs on other threads. Returns only when the window or its web
    // view cannot be made, with the text why, for the caller to show (the
    // GTK shell reports that itself and never returns).
    std::string run();

  private:
    std::shared_ptr<Core> core_;
};

// Gathers what the application is made of, then builds it.
// What makes settings unusable for the shell, or none.
std::optional<std::string> settings_fault(const AppSettings& settings);

class AppBuilder {
  public:
    AppBuilder();

    // Registers one value per type; commands find it through Invocation::state.
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        state_->manage(std::move(value));
        return *this;
    }

    // The commands the page may invoke, with their declared boolean arguments;
    // any other name is rejected before the handler runs.
    AppBuilder& commands(std::vector<CommandSpec> commands);

    // The one handler of every command; it runs on the main thread.
    AppBuilder& invoke_handler(CommandHandler handler);

    // Connects to the display and checks the settings; fails with a display
    // text when the application cannot be made.
    Expected<App, std::string> build(AppSettings settings);

  private:
    std::shared_ptr<StateMap> state_;
    std::vector<CommandSpec> commands_;
    CommandHandler handler_;
};

}  // namespace velto::shell
