// The window icon on Windows: the program file's own icon group.
#include "main/build_app_settings.hpp"
#include "shell/win32/resource_icon.hpp"

namespace velto {

Expected<shell::WindowIcon, std::string> load_program_icon() {
    return shell::load_resource_icon();
}

}  // namespace velto
