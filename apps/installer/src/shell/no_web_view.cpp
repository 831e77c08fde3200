// The shell where no web view can be built in: the Windows build, whose web
// view needs an SDK these build machines cannot obtain. Building the
// application fails with a text that says so; nothing else is different.
#include <cstdlib>

#include "shell/app.hpp"

namespace velto::shell {

struct Core {};

namespace {

constexpr const char* NO_WEB_VIEW_TEXT =
    "this Windows build of Velto Setup has no web view, so it cannot show its window";

}  // namespace

App::App(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::shared_ptr<const AppHandle> App::handle() const {
    return nullptr;
}

void App::run() {
    // Never reached: build() makes no App.
    std::abort();
}

Expected<App, std::string> AppBuilder::build(AppSettings /*settings*/) {
    return std::string(NO_WEB_VIEW_TEXT);
}

}  // namespace velto::shell
