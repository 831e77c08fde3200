// Velto Setup: tests for the web view runtime, then either opens the setup
// window or, without the runtime, runs the standard installer instead.
#include <iostream>
#include <memory>
#include <string>

#include "main/build_app_settings.hpp"
#include "main/host_commands.hpp"
#include "main/standard_installer.hpp"
#include "main/startup.hpp"
#include "main/webview2.hpp"
#include "platform/message_box.hpp"
#include "records/installer.hpp"
#include "release/http_client.hpp"
#include "shell/app.hpp"

int main() {
    using namespace velto;
    prepare_http_clients();  // first: no other thread may exist yet
    if (!webview2_present()) {
        run_without_runtime(platform::show_message, run_standard_installer);
        return 0;
    }

    shell::AppBuilder builder;
    builder.manage(std::make_shared<Installer>());
    builder.commands(host_command_specs()).invoke_handler(dispatch_command);

    auto settings = build_settings_on_thread(build_app_settings, std::cerr);
    if (!settings) {
        return SETTINGS_FAILED_EXIT_CODE;
    }
    auto app = builder.build(std::move(*settings));
    if (!app) {
        platform::show_message(std::string(WINDOW_FAILURE_PREFIX) + app.error());
        return 0;
    }
    // Returns only when the window or its web view cannot be made after all.
    const std::string failure = app.value().run();
    platform::show_message(std::string(WINDOW_FAILURE_PREFIX) + failure);
    return 0;
}
