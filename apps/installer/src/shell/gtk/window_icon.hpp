#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/expected.hpp"
#include "shell/app_settings.hpp"

namespace velto::shell {

// The RGBA pixels of a PNG icon image. Refuses an image that does not decode
// and a monochrome one (grey levels only: "monochrome icons are not supported").
Expected<WindowIcon, std::string> decode_window_icon(std::span<const std::uint8_t> png);

}  // namespace velto::shell
