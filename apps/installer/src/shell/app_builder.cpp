// Gathering what the application is made of; building it is the window
// system's part (gtk/app.cpp with GTK, win32/app.cpp with WebView2).
#include "shell/app.hpp"

namespace velto::shell {

std::optional<std::string> settings_fault(const AppSettings& settings) {
    if (settings.windows.size() != 1) {
        return "the shell opens exactly one window";
    }
    if (settings.icon.rgba.size() !=
        static_cast<std::size_t>(settings.icon.width) * settings.icon.height * 4) {
        return "the window icon has the wrong size";
    }
    return std::nullopt;
}

AppBuilder::AppBuilder() : state_(std::make_shared<StateMap>()) {}

AppBuilder& AppBuilder::commands(std::vector<CommandSpec> commands) {
    commands_ = std::move(commands);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

}  // namespace velto::shell
