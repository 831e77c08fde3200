// The web view's processes failing after start. A renderer that ended leaves
// an error page, and one that stopped answering for long a page that no
// longer moves, in a frameless window whose only keys are on the page: the
// page is loaded again, until a renderer ends on every load. A browser that
// ended has closed the web view for good. Either way the window says so in
// the start-up failure's box and the program ends. The runtime brings the
// other processes (frames, GPU, utilities) back by itself.
#include <chrono>
#include <string>

#include "shell/renderer_failures.hpp"
#include "shell/win32/core.hpp"

namespace velto::shell {

namespace {

// What every call on the web view answers once its browser has gone.
constexpr HRESULT CLOSED_WEB_VIEW = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The runtime is still raising the event: the window goes after it.
void fail_after_event(Core& core, std::string text) {
    post_to_window(core, [&core, text = std::move(text)] { fail_window(core, text); });
}

void lose_web_view(Core& core) {
    // Closed already: nothing more is asked of it, not even to close.
    core.view = nullptr;
    core.controller = nullptr;
    fail_after_event(core, hresult_text(CLOSED_WEB_VIEW));
}

void give_up_renderer(Core& core) {
    // Nothing loads the page again before the window goes.
    core.view = nullptr;
    fail_after_event(core, "the web view's renderer ended " + std::to_string(RENDERER_EXITS_LIMIT) +
                               " times within " + std::to_string(RENDERER_EXITS_WITHIN.count()) +
                               " seconds");
}

// The page's own address, not Reload: whatever the renderer left as the
// source, the program's page comes back from its start. Before the scripts
// are in, their completion loads it.
void load_page_again(Core& core) {
    if (core.page_asked) {
        load_page(core);
    }
}

}  // namespace

void recover_from_process_failures(Core& core, ICoreWebView2& view) {
    EventRegistrationToken token;
    view.add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [&core](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                if (core.failure || core.view == nullptr ||
                    FAILED(args->get_ProcessFailedKind(&kind))) {
                    return S_OK;
                }
                const auto now = std::chrono::steady_clock::now();
                switch (kind) {
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                        lose_web_view(core);
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                        if (after_renderer_exit(core.renderer_failures, now) ==
                            AfterRendererExit::give_up) {
                            give_up_renderer(core);
                        } else {
                            load_page_again(core);
                        }
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                        if (reload_for_unresponsive(core.renderer_failures, now)) {
                            load_page_again(core);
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
