// A program that opens the shell's window on the test page with a handful of
// test commands. The page drives them and reports: on success the program
// prints "checks passed" and stays open until the window is closed; when a
// check failed it names it and exits with 3. With VELTO_WINDOW_HOST_EXIT set
// it ends itself with that code after the checks instead.
#include <cstdlib>
#include <iostream>

#include "main/page_files.hpp"
#include "shell/app.hpp"
#include "shell/scripts.hpp"

namespace {

using namespace velto;

const char* const CHECKS[] = {"invokeOk", "rejectOk", "badArgOk", "errorValueOk", "eventOk",
                              "fontOk",   "policyOk", "grantOk",  "stayOk"};

bool handle(shell::Invocation& invocation) {
    if (invocation.command == "echo") {
        invocation.reply.resolve(
            nlohmann::json{{"flag", invocation.args.at("flag").get<bool>()}}.dump());
    } else if (invocation.command == "fail") {
        invocation.reply.reject(nlohmann::json("it \"failed\"\non purpose").dump());
    } else if (invocation.command == "emit_ping") {
        // From a worker, as the install task sends its events.
        auto app = invocation.app;
        invocation.runtime->spawn(
            [app] { (void)app->emit("ping", R"({"n":1,"text":"</script>"})"); });
        invocation.reply.resolve("null");
    } else if (invocation.command == "report") {
        int failed = 0;
        for (const char* check : CHECKS) {
            if (!invocation.args.at(check).get<bool>()) {
                std::cerr << "window host: check failed: " << check << '\n';
                ++failed;
            }
        }
        invocation.reply.resolve("null");
        if (failed != 0) {
            invocation.app->exit(3);
            return true;
        }
        std::cout << "checks passed" << std::endl;
        // Asked for, the program ends itself from a worker with this code.
        if (const char* code = std::getenv("VELTO_WINDOW_HOST_EXIT")) {
            auto app = invocation.app;
            invocation.runtime->spawn([app, code = std::atoi(code)] { app->exit(code); });
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    shell::AppSettings settings;
    settings.product_name = "Velto Setup";
    settings.identifier = "chat.velto.setup";
    shell::WindowSettings window;
    window.label = "main";
    window.page = "index.html";
    window.title = "Velto Setup";
    window.width = 640;
    window.height = 400;
    window.centred = true;
    window.resizable = false;
    window.maximizable = false;
    window.decorations = false;
    window.background = {9, 10, 14, 255};
    settings.windows.push_back(window);
    settings.page_assets = PAGE_ASSETS;
    settings.security_policy =
        "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; "
        "object-src 'none'";
    settings.script_digests.assign(SCRIPT_DIGESTS.begin(), SCRIPT_DIGESTS.end());
    settings.global_api_script = shell::GLOBAL_API_SCRIPT;
    // Minimising is left out, so the page can see an operation refused.
    for (const char* operation :
         {"event:listen", "event:unlisten", "window:close", "window:start_dragging"}) {
        settings.command_grant.push_back({operation, "main", true});
    }

    std::vector<shell::CommandSpec> commands = {
        {"echo", {"flag"}}, {"fail", {}}, {"emit_ping", {}}, {"report", {}}};
    for (const char* check : CHECKS) {
        commands.back().boolean_args.push_back(check);
    }
    shell::AppBuilder builder;
    auto app = builder.commands(commands).invoke_handler(handle).build(std::move(settings));
    if (!app) {
        std::cerr << "window host: " << app.error() << '\n';
        return 2;
    }
    app.value().run();
}
