// The controller: the web view's child window in the program's window,
// filled with the default background colour as the real web view is before
// it has painted a page (this one never paints a page). The colour of its
// first paint is recorded as {"first_paint": {"a","r","g","b"}}, and a call
// of NotifyParentWindowPositionChanged with the parent's place on the screen
// then, {"x","y"}.
#pragma once

#include "com.hpp"

namespace standin {

// A controller whose web view starts on `background`.
Ref<ICoreWebView2Controller4> make_controller(HWND parent, COREWEBVIEW2_COLOR background);

// The web view's window shows, where it waited for this; false when none
// waited (window thread only).
bool let_web_view_appear();
// The browser has gone: the controller is closed and its window with it.
void close_for_browser_exit();

// The window the program gave its newest controller (window thread only).
HWND host_window();

}  // namespace standin
