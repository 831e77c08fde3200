#pragma once

#include <vector>

#include "shell/commands.hpp"

namespace velto {

// The four commands and their boolean argument keys, for the shell to check
// before the handler runs.
std::vector<shell::CommandSpec> host_command_specs();

// The shell's command handler; returns false for any name it does not take.
bool dispatch_command(shell::Invocation& invocation);

}  // namespace velto
