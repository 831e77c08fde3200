// The core web view: what the program sets on it is recorded; the events it
// raises come from the control server (and from the program's own
// navigations), always on the window thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "com.hpp"
#include "web_resource.hpp"

namespace standin {

// A new web view; it becomes the one the events below are raised on.
Ref<ICoreWebView2> make_web_view();

using Answered = std::function<void(nlohmann::json)>;

// Each answers {"error": ...} while the program has made no web view.
// A request: whether a filter took it and, if so, the response the program
// made, once it has answered.
void raise_web_resource_requested(AskedRequest asked, Answered answered);
// A navigation: whether the program cancelled it. One that goes on changes
// the source and asks for its document through the request path.
void raise_navigation_starting(std::wstring uri, bool user_initiated, Answered answered);
// A new window: whether the program handled it and gave a window.
void raise_new_window_requested(std::wstring uri, Answered answered);
// The source becomes `uri` as if a page there had loaded without the
// program being asked (no NavigationStarting); answers {"source": uri}.
void set_source(std::wstring uri, Answered answered);
// A process of the web view failed; a browser that exited has closed the
// controller first, as the real one is closed by then.
void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, Answered answered);

}  // namespace standin
