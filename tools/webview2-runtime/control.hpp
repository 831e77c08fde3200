// The tests' way in: a server on 127.0.0.1 (its port in the record as
// {"control_port": N}) that takes one JSON command a line and answers each
// with one JSON line, raising the web view's events on the window thread.
// Each connection is served on a thread of its own and its lines in turn, so
// requests in flight at once take a connection each.
//   {"op":"request","uri":U,"method":"GET"|"POST","headers":{N:V},"body":TEXT,
//    "context":"document"|"fetch"|...,"deferral_fails":B}
//       -> {"intercepted":false} when no filter takes it; otherwise
//          {"intercepted":true,"answered":B,"status":N,"reason":T,
//           "headers":[[N,V],...],"has_content":B,"body_base64":T}
//          once the program has answered (after its deferral, if it took one);
//          with "deferral_fails", the request's GetDeferral fails (E_FAIL)
//   {"op":"navigate","uri":U}   -> {"cancelled":B}
//   {"op":"new_window","uri":U} -> {"handled":B,"window_given":B}
//   {"op":"set_source","uri":U} -> {"source":U}: U becomes the source as if a
//       page there had loaded past the program (no NavigationStarting)
//   {"op":"host_window","icon_group":N} -> what host_window.hpp describes
//   {"op":"release","what":"script"|"controller"|"paint"} -> {"released":B}
//       what waits under VELTO_WEBVIEW2_STAND_IN_HOLD (switches.hpp): the
//       oldest added script completes, the oldest controller asked for
//       arrives, or the web view's window shows; false when nothing of it
//       waits
//   {"op":"process_failed","kind":K} -> {"raised":true}
//       the web view's ProcessFailed, K one of browser_exited, render_exited,
//       render_unresponsive, frame_render_exited, utility_exited,
//       sandbox_helper_exited, gpu_exited, ppapi_plugin_exited,
//       ppapi_broker_exited, unknown_exited; browser_exited closes the
//       controller first
// Anything else, or a program that does not answer in time: {"error":T}.
#pragma once

namespace standin {

// Starts the server on a thread of its own, once.
void start_control_server();

}  // namespace standin
