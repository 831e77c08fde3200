// The web view's processes failing after start. A renderer that ended or
// stopped answering leaves an error page, or a page that no longer moves, in
// a frameless window whose only keys are on the page: the page is loaded
// again. A browser that ended has closed the web view for good: the window
// says so in the start-up failure's box and the program ends. The runtime
// brings the other processes (frames, GPU, utilities) back by itself.
#include "shell/win32/core.hpp"

namespace velto::shell {

namespace {

// What every call on the web view answers once its browser has gone.
constexpr HRESULT CLOSED_WEB_VIEW = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

void lose_web_view(Core& core) {
    // Closed already: nothing more is asked of it, not even to close.
    core.view = nullptr;
    core.controller = nullptr;
    // The runtime is still raising the event; the window goes after it.
    post_to_window(core, [&core] { fail_window(core, hresult_text(CLOSED_WEB_VIEW)); });
}

}  // namespace

void recover_from_process_failures(Core& core, ICoreWebView2& view) {
    EventRegistrationToken token;
    view.add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [&core](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                if (core.failure || FAILED(args->get_ProcessFailedKind(&kind))) {
                    return S_OK;
                }
                switch (kind) {
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                        lose_web_view(core);
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                        // The page's own address, not Reload: whatever the
                        // renderer left as the source, the program's page
                        // comes back from its start. Before the scripts are
                        // in, their completion loads it.
                        if (core.page_asked) {
                            load_page(core);
                        }
                        break;
                    default:
                        break;
                }
                return S_OK;
            })
            .Get(),
        &token);
}

}  // namespace velto::shell
