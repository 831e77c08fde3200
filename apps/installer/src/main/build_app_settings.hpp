#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/expected.hpp"
#include "shell/app_settings.hpp"

namespace velto {

inline constexpr std::string_view PRODUCT_NAME = "Velto Setup";
inline constexpr std::string_view PRODUCT_VERSION = "0.1.0";
inline constexpr std::string_view APP_IDENTIFIER = "chat.velto.setup";
inline constexpr std::string_view PACKAGE_NAME = "velto-installer";
inline constexpr std::string_view PACKAGE_DESCRIPTION =
    "The small Velto setup window that downloads, checks and installs the Velto desktop app";
inline constexpr std::string_view MAIN_WINDOW = "main";

// connect-src names the shell's command and event channel and nothing else.
// With WebKit the channel is a script message handler, which the policy does
// not govern, and nothing answers under these names; with WebView2 the global
// script POSTs to "http://ipc.localhost", which only the shell answers.
inline constexpr std::string_view PAGE_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src velto-ipc: http://ipc.localhost; object-src 'none'; "
    "base-uri 'self'; form-action 'none'";

// The shell's operations the page may ask for, each only for the window
// `main` and only while it shows the program's own content.
inline constexpr std::array<std::string_view, 6> COMMAND_GRANT = {
    "event:listen", "event:unlisten",        "window:minimize",
    "window:close", "window:start_dragging", "window:toggle_maximize",
};

// The icon sizes the program carries, and the one the window takes (the
// system's large-icon size).
inline constexpr std::array<int, 6> ICON_SIZES = {16, 24, 32, 48, 64, 256};
inline constexpr int LARGE_ICON_SIZE = 32;

// The one window: frameless, 640 x 400, centred, on #090A0E.
shell::WindowSettings main_window_settings();

// The window icon from a PNG of the program's icon; fails with the text of
// what is wrong with it.
Expected<shell::WindowIcon, std::string> load_window_icon(std::span<const std::uint8_t> png);

// The window icon from the program's own icon: on Windows its icon group
// at the system's large-icon size, elsewhere the embedded 32-pixel image.
Expected<shell::WindowIcon, std::string> load_program_icon();

// The whole configuration. Fails only when the window icon cannot be loaded.
Expected<shell::AppSettings, std::string> build_app_settings();

}  // namespace velto
