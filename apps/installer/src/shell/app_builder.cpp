// Gathering what the application is made of; building it is the window
// system's part (app.cpp, or no_web_view.cpp where there is none).
#include "shell/app.hpp"

namespace velto::shell {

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
