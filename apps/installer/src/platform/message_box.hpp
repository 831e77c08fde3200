#pragma once

#include <string_view>

namespace velto::platform {

// Shows `text` in a modal information box with the caption "Velto Setup"
// and one OK button; returns when the user has closed it. Failures are
// ignored. Without a display the text goes to standard error.
void show_message(std::string_view text);

}  // namespace velto::platform
