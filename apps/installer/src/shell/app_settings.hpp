#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_assets.hpp"

namespace velto::shell {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// The one window the shell opens when its event loop starts.
struct WindowSettings {
    std::string label;
    std::string page;  // an embedded page file, without the leading "/"
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    bool centred = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    Rgba background;
    bool zoom_hotkeys = false;
    bool drag_and_drop = true;
};

// One shell operation the page may ask for, for the windows whose label
// matches `window` and only while the page is the program's own content.
struct GrantEntry {
    std::string operation;
    std::string window;
    bool local_only = true;
};

struct WindowIcon {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    int width = 0;
    int height = 0;
};

struct PackageInfo {
    std::string name;
    std::string description;
    std::string authors;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
};

// Everything the shell needs to open the window and serve the page. Built
// once before the application exists and never changed afterwards.
struct AppSettings {
    std::string product_name;
    std::string version;
    SemanticVersion semantic_version;
    std::string identifier;
    PackageInfo package;
    std::vector<WindowSettings> windows;
    PageAssetTable page_assets;
    std::string security_policy;
    std::vector<std::string> script_digests;
    std::vector<std::pair<std::string, std::vector<std::string>>> html_digests;
    bool global_script_object = true;
    std::string_view global_api_script;
    std::vector<GrantEntry> command_grant;
    WindowIcon icon;
};

}  // namespace velto::shell
