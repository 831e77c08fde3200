#pragma once

#include <string_view>

namespace velto::shell {

// The shell's scripts for the page, embedded from scripts/*.js at build time.
extern const std::string_view GLOBAL_API_SCRIPT;
extern const std::string_view DRAG_SCRIPT;

}  // namespace velto::shell
