// The window icon where the program file carries no icon resource: the
// embedded 32-pixel image.
#include "main/build_app_settings.hpp"
#include "shell/gtk/window_icon.hpp"

namespace velto {

// Embedded from resources/ at build time.
extern const std::string_view ICON_32_PNG;

Expected<shell::WindowIcon, std::string> load_window_icon(std::span<const std::uint8_t> png) {
    auto icon = shell::decode_window_icon(png);
    if (icon && (icon.value().width != LARGE_ICON_SIZE || icon.value().height != LARGE_ICON_SIZE)) {
        return std::string("the window icon is not 32 x 32 pixels");
    }
    return icon;
}

Expected<shell::WindowIcon, std::string> load_program_icon() {
    return load_window_icon(
        {reinterpret_cast<const std::uint8_t*>(ICON_32_PNG.data()), ICON_32_PNG.size()});
}

}  // namespace velto
