/*
 * Implements the core web view object and the events the test side raises on it. The most recently
 * made view is kept in `current`, and each raise_ function finds it there and answers with an
 * error when it is absent. A resource request raises WebResourceRequested only when one of the
 * view's filters matches its browser-form address. A navigation that no handler cancels updates
 * the source and then posts a DOCUMENT request through that same filter path. Each of the view's
 * events keeps its own ordered handler list, keyed by a per-list token.
 */
#include "web_view.hpp"

#include <utility>
#include <vector>

#include "controller.hpp"
#include "deferral.hpp"
#include "navigation.hpp"
#include "process_failed.hpp"
#include "reads.hpp"
#include "record.hpp"
#include "settings.hpp"
#include "switches.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// The handlers added for one event, by token.
template <class Handler>
class Handlers {
  public:
    // A refusal from enter is returned unchanged and nothing is stored. Tokens start at 1 and only
    // grow, so a removed handler's token is never handed out again.
    HRESULT add(const char* method, Handler* handler, EventRegistrationToken* token) {
        if (const HRESULT refused = enter(method); FAILED(refused)) {
            return refused;
        }
        token->value = ++last_token_;
        list_.emplace_back(token->value, Ref<Handler>(handler));
        return S_OK;
    }
    // Removing a token that is unknown or already removed still returns S_OK and changes nothing.
    HRESULT remove(const char* method, EventRegistrationToken token) {
        if (const HRESULT refused = enter(method); FAILED(refused)) {
            return refused;
        }
        std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    // Invokes every handler in the order they were added.
    template <class Sender, class Args>
    void raise(const char* event, Sender* sender, Args* args) const {
        // Because the loop runs over a copy, a handler removed during this raise is still invoked
        // this time, and a handler added during it is not.
        const auto handlers = list_;  // a handler may remove itself
        for (const auto& [token, handler] : handlers) {
            const HRESULT result = handler->lpVtbl->Invoke(handler.get(), sender, args);
            // A failing handler is only recorded; the remaining handlers still run.
            if (FAILED(result)) {
                record(
                    {{"handler_failed", event}, {"hresult", static_cast<unsigned long>(result)}});
            }
        }
    }

  private:
    std::vector<std::pair<INT64, Ref<Handler>>> list_;
    INT64 last_token_ = 0;
};

// The address as a browser asks for it: without its fragment, and with the
// "/" of an empty path.
std::wstring browser_form(std::wstring uri) {
    // When there is no '#', find returns npos and substr keeps the whole string.
    uri = uri.substr(0, uri.find(L'#'));
    // An address without "://", such as "about:blank", only loses its fragment.
    const std::size_t authority = uri.find(L"://");
    if (authority == std::wstring::npos) {
        return uri;
    }
    const std::size_t query = std::min(uri.find(L'?', authority + 3), uri.size());
    if (uri.find(L'/', authority + 3) >= query) {
        uri.insert(query, L"/");
    }
    return uri;
}

// A filter pattern: "*" stands for any run of characters.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern.front() == L'*') {
        // The star first tries to cover nothing, then one character more each time, up to the
        // whole rest of the text.
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() &&
           matches(pattern.substr(1), text.substr(1));
}

// This relies on the contexts lying in one continuous enum range from ALL to OTHER. The filter
// calls pass the result to enter along with their arguments.
bool known_context(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    return context >= COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL &&
           context <= COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

struct WebView : Object<WebView, ICoreWebView2> {
    static constexpr const char* NAME = "web view";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2};

    // Each view has its own settings object, handed out by get_Settings.
    Ref<ICoreWebView2Settings4> settings = make_settings();
    std::wstring source = L"about:blank";
    // Counts the AddScriptToExecuteOnDocumentCreated calls that enter accepted. The count is the
    // id of each script, and it drives the configured failure on the second call.
    int scripts_added = 0;
    // Stores patterns exactly as the program gave them, duplicates included. Only the requested
    // address is converted to browser form.
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
    Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed;
    // Raised by one for each navigation, cancelled or not, so navigation ids start at 1.
    UINT64 last_navigation = 0;

    WebView();

    // A filter registered with context ALL matches any context; otherwise the contexts must be
    // equal.
    bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
        const std::wstring asked = browser_form(uri);
        for (const auto& [pattern, wanted] : filters) {
            if ((wanted == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || wanted == context) &&
                matches(pattern, asked)) {
                return true;
            }
        }
        return false;
    }
};

// The web view the events are raised on (window thread only).
Ref<ICoreWebView2> current;

// Returns null until make_web_view has run.
WebView* current_web_view() {
    return current ? WebView::of(current.get()) : nullptr;
}

nlohmann::json no_web_view() {
    return {{"error", "the program has made no web view"}};
}

// Loads a navigation's document the way the page would get it.
void load_document(std::wstring uri) {
    // The request is a GET with no headers and an empty body, so the program answers it like a
    // page load.
    AskedRequest asked{uri, L"GET", {}, {}, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT};
    raise_web_resource_requested(std::move(asked), [uri](const nlohmann::json& answer) {
        nlohmann::json line = {{"loaded", utf8(uri)}};
        // update overwrites keys, so keys from the answer replace those already in the line.
        line.update(answer);
        // The body is removed so the recorded line carries only status, headers and the other
        // answer fields.
        line.erase("body_base64");
        record(line);
    });
}

WebView::WebView() {
    static Vtbl vtbl = [] {
        Vtbl v = unknown_vtable();
        v.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** out) -> HRESULT {
            return give("web_view.get_Settings", out, of(self)->settings);
        };
        v.get_Source = [](ICoreWebView2* self, LPWSTR* out) -> HRESULT {
            return give_text("web_view.get_Source", out, of(self)->source);
        };
        // The view pointer is unused because the navigation is raised on `current`. The program's
        // navigation counts as not user-initiated, and its answer is discarded.
        v.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
            if (const HRESULT refused = enter("web_view.Navigate", utf8(uri)); FAILED(refused)) {
                return refused;
            }
            // The real runtime starts the navigation after the call has returned.
            post([target = std::wstring(uri)] {
                raise_navigation_starting(target, false, [](const nlohmann::json&) {});
            });
            return S_OK;
        };
        v.AddScriptToExecuteOnDocumentCreated =
            [](ICoreWebView2* self, LPCWSTR script,
               ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
            -> HRESULT {
            if (const HRESULT refused =
                    enter("web_view.AddScriptToExecuteOnDocumentCreated", utf8(script));
                FAILED(refused)) {
                return refused;
            }
            // The count is raised before the failure checks, so a call that fails still uses up
            // its number.
            const int added = ++of(self)->scripts_added;
            const Failure failure = configured_failure();
            // The "script_call" failure makes the second call itself return the configured code,
            // and no completion is posted.
            if (failure.stage == L"script_call" && added == 2) {
                record({{"failed", "script_call"}});
                return failure.code;
            }
            // The "script" failure lets the second call succeed but completes it with the failure
            // code and a null id. Any other completion gets the decimal count, such as "1".
            const bool fails = failure.stage == L"script" && added == 2;
            auto complete = [done = Ref(handler), added, fails, failure] {
                if (fails) {
                    record({{"failed", "script"}});
                }
                const std::wstring id = std::to_wstring(added);
                // A null completion handler is allowed. The failure is recorded even then.
                if (done) {
                    done->lpVtbl->Invoke(done.get(), fails ? failure.code : S_OK,
                                         fails ? nullptr : id.c_str());
                }
            };
            // Held as "script", the completion waits for release_held instead of the message loop.
            post_unless_held(L"script", std::move(complete));
            return S_OK;
        };
        v.ExecuteScript = [](ICoreWebView2*, LPCWSTR script,
                             ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
            if (const HRESULT refused = enter("web_view.ExecuteScript", utf8(script));
                FAILED(refused)) {
                return refused;
            }
            // Every script completes with S_OK and the JSON text "null", whatever it contains.
            post([held = Ref(handler)] {
                if (held) {
                    held->lpVtbl->Invoke(held.get(), S_OK, L"null");
                }
            });
            return S_OK;
        };
        v.add_NavigationStarting = [](ICoreWebView2* self,
                                      ICoreWebView2NavigationStartingEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            return of(self)->navigation_starting.add("web_view.add_NavigationStarting", handler,
                                                     token);
        };
        v.remove_NavigationStarting = [](ICoreWebView2* self,
                                         EventRegistrationToken token) -> HRESULT {
            return of(self)->navigation_starting.remove("web_view.remove_NavigationStarting",
                                                        token);
        };
        v.add_NewWindowRequested = [](ICoreWebView2* self,
                                      ICoreWebView2NewWindowRequestedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            return of(self)->new_window_requested.add("web_view.add_NewWindowRequested", handler,
                                                      token);
        };
        v.remove_NewWindowRequested = [](ICoreWebView2* self,
                                         EventRegistrationToken token) -> HRESULT {
            return of(self)->new_window_requested.remove("web_view.remove_NewWindowRequested",
                                                         token);
        };
        v.add_ProcessFailed = [](ICoreWebView2* self,
                                 ICoreWebView2ProcessFailedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
            return of(self)->process_failed.add("web_view.add_ProcessFailed", handler, token);
        };
        v.remove_ProcessFailed = [](ICoreWebView2* self, EventRegistrationToken token) -> HRESULT {
            return of(self)->process_failed.remove("web_view.remove_ProcessFailed", token);
        };
        v.add_WebResourceRequested = [](ICoreWebView2* self,
                                        ICoreWebView2WebResourceRequestedEventHandler* handler,
                                        EventRegistrationToken* token) -> HRESULT {
            return of(self)->resource_requested.add("web_view.add_WebResourceRequested", handler,
                                                    token);
        };
        v.remove_WebResourceRequested = [](ICoreWebView2* self,
                                           EventRegistrationToken token) -> HRESULT {
            return of(self)->resource_requested.remove("web_view.remove_WebResourceRequested",
                                                       token);
        };
        v.AddWebResourceRequestedFilter = [](ICoreWebView2* self, LPCWSTR uri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
            if (const HRESULT refused =
                    enter("web_view.AddWebResourceRequestedFilter",
                          {{"uri", utf8(uri)}, {"context", static_cast<int>(context)}},
                          known_context(context));
                FAILED(refused)) {
                return refused;
            }
            // Adding the same pattern and context twice stores two entries.
            of(self)->filters.emplace_back(uri, context);
            return S_OK;
        };
        v.RemoveWebResourceRequestedFilter =
            [](ICoreWebView2* self, LPCWSTR uri,
               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
            if (const HRESULT refused =
                    enter("web_view.RemoveWebResourceRequestedFilter",
                          {{"uri", utf8(uri)}, {"context", static_cast<int>(context)}},
                          known_context(context));
                FAILED(refused)) {
                return refused;
            }
            // Only exact pairs are removed, and every duplicate of the pair goes at once. Removing
            // with ALL does not remove filters added for a specific context.
            std::erase(of(self)->filters, std::pair{std::wstring(uri), context});
            return S_OK;
        };
        return v;
    }();
    lpVtbl = &vtbl;
}

}  // namespace

Ref<ICoreWebView2> make_web_view() {
    // Replaces any earlier view as the target of the events.
    current = Ref<ICoreWebView2>::adopt(new WebView());
    return current;
}

void raise_web_resource_requested(AskedRequest asked, Answered answered) {
    WebView* web_view = current_web_view();
    if (web_view == nullptr) {
        return answered(no_web_view());
    }
    // An unmatched request raises no event and is answered at once.
    if (!web_view->filtered(asked.uri, asked.context)) {
        return answered({{"intercepted", false}});
    }
    RequestEvent event = make_request_event(
        std::move(asked), [answered](ICoreWebView2WebResourceResponse* response) {
            // "answered" is false when the program set no response. Otherwise the response's
            // status, reason, headers and body are merged in.
            nlohmann::json answer = {{"intercepted", true}, {"answered", response != nullptr}};
            if (response != nullptr) {
                answer.update(describe_response(response));
            }
            answered(answer);
        });
    web_view->resource_requested.raise("WebResourceRequested", current.get(), event.args.get());
    // Called only after raise has run every handler.
    event.answer->handlers_returned();
}

void raise_navigation_starting(std::wstring uri, bool user_initiated, Answered answered) {
    WebView* web_view = current_web_view();
    if (web_view == nullptr) {
        return answered(no_web_view());
    }
    const auto args =
        make_navigation_starting_args(uri, user_initiated, ++web_view->last_navigation);
    web_view->navigation_starting.raise("NavigationStarting", current.get(), args.get());
    BOOL cancelled = FALSE;
    // The Cancel flag is read once, after every handler has run, so the last value any handler set
    // decides.
    args->lpVtbl->get_Cancel(args.get(), &cancelled);
    record({{"navigation", utf8(uri)}, {"cancelled", cancelled != FALSE}});
    if (!cancelled) {
        web_view->source = uri;
        // The document load is posted, so it runs after this call has answered.
        post([uri] { load_document(uri); });
    }
    answered({{"cancelled", cancelled != FALSE}});
}

void raise_new_window_requested(std::wstring uri, Answered answered) {
    WebView* web_view = current_web_view();
    if (web_view == nullptr) {
        return answered(no_web_view());
    }
    // The completion reads the args through this holder, because they exist only once
    // make_new_window_event has returned.
    auto holder = std::make_shared<Ref<ICoreWebView2NewWindowRequestedEventArgs>>();
    NewWindowEvent event = make_new_window_event(std::move(uri), [holder, answered] {
        ICoreWebView2NewWindowRequestedEventArgs* args = holder->get();
        BOOL handled = FALSE;
        args->lpVtbl->get_Handled(args, &handled);
        Ref<ICoreWebView2> new_window;
        args->lpVtbl->get_NewWindow(args, new_window.put());
        record({{"new_window", true},
                {"handled", handled != FALSE},
                {"window_given", static_cast<bool>(new_window)}});
        answered({{"handled", handled != FALSE}, {"window_given", static_cast<bool>(new_window)}});
        *holder = {};
    });
    *holder = event.args;
    web_view->new_window_requested.raise("NewWindowRequested", current.get(), event.args.get());
    event.answer->handlers_returned();
}

void set_source(std::wstring uri, Answered answered) {
    WebView* web_view = current_web_view();
    if (web_view == nullptr) {
        return answered(no_web_view());
    }
    // No NavigationStarting event is raised and no document is requested.
    web_view->source = std::move(uri);
    record({{"source", utf8(web_view->source)}});
    answered({{"source", utf8(web_view->source)}});
}

void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, Answered answered) {
    WebView* web_view = current_web_view();
    if (web_view == nullptr) {
        return answered(no_web_view());
    }
    // The browser takes the web view with it before anyone hears of it.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        close_for_browser_exit();
    }
    record({{"process_failed", static_cast<int>(kind)}});
    const auto args = make_process_failed_args(kind);
    web_view->process_failed.raise("ProcessFailed", current.get(), args.get());
    // Answers "raised" whatever the handlers return; their failures are only recorded.
    answered({{"raised", true}});
}

}  // namespace standin
