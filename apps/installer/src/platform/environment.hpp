#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::platform {

// The value of the environment variable `name`; nothing when it is absent.
// A variable that is set but empty is present.
std::optional<std::string> environment_variable(std::string_view name);

// Takes the variable `name` out of this process's environment, so that the
// programs it starts no longer see it either. Only at start, before any other
// thread runs: nothing guards the environment against a reader meanwhile.
void remove_environment_variable(std::string_view name);

}  // namespace velto::platform
