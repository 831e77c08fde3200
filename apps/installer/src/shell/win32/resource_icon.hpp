#pragma once

#include <string>

#include "platform/expected.hpp"
#include "shell/app_settings.hpp"

namespace velto::shell {

// The window icon from the program file's icon group 32512 at the system's
// large-icon size, as RGBA pixels. Fails when the icon cannot be loaded or
// read, or is monochrome ("monochrome icons are not supported"). Windows only.
Expected<WindowIcon, std::string> load_resource_icon();

}  // namespace velto::shell
