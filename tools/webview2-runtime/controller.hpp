// The controller: the web view's child window in the program's window,
// filled with the default background colour as the real web view is before
// it has painted a page (this one never paints a page).
#pragma once

#include "com.hpp"

namespace standin {

Ref<ICoreWebView2Controller4> make_controller(HWND parent);

// The window the program gave its newest controller (window thread only).
HWND host_window();

}  // namespace standin
