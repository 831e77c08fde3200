#include "main/host_commands.hpp"

namespace velto {

std::vector<shell::CommandSpec> host_command_specs() {
    return {
        {"release_info", {}},
        {"start_install", {"desktopShortcut"}},
        {"cancel_install", {}},
        {"open_velto", {"startWithComputer"}},
    };
}

// Placeholder until the host commands land: takes nothing, so the shell
// rejects every call with its own error.
bool dispatch_command(shell::Invocation&) {
    return false;
}

}  // namespace velto
