// The options a controller is made with, from the environment's
// CreateCoreWebView2ControllerOptions: what the program sets on them is
// recorded, and the controller starts from them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "com.hpp"

namespace standin {

struct ControllerStart {
    std::wstring profile_name;
    bool in_private = false;
    std::wstring script_locale;
    // The real runtime's default: opaque white.
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};
};

Ref<ICoreWebView2ControllerOptions> make_controller_options();
// What options of the stand-in's own hold; none for any other object.
std::optional<ControllerStart> controller_start(ICoreWebView2ControllerOptions* options);
nlohmann::json json_of(const ControllerStart& start);
nlohmann::json json_of(const COREWEBVIEW2_COLOR& colour);

}  // namespace standin
