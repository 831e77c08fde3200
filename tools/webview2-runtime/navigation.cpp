/*
 * Builds the COM argument objects that the navigation-starting and new-window events hand to the
 * program. Each argument type fills its function table once, on its first construction, with
 * lambdas that send every read and write through give, give_text, enter or read, so each call is
 * checked against the window thread and recorded before a value moves. The new-window arguments
 * share an Answer with the event that make_new_window_event returns, and a deferral the program
 * takes goes through that Answer.
 */
#include "navigation.hpp"

#include "deferral.hpp"
#include "headers.hpp"
#include "reads.hpp"
#include "record.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// Holds what one navigation-starting event reports; only the cancel flag changes after
// construction, through put_Cancel.
struct NavigationStartingArgs
    : Object<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
    static constexpr const char* NAME = "navigation starting arguments";
    static constexpr const IID* IIDS[] = {&IID_IUnknown,
                                          &IID_ICoreWebView2NavigationStartingEventArgs};

    std::wstring uri;
    bool user_initiated;
    UINT64 id;
    BOOL cancel = FALSE;

    NavigationStartingArgs(std::wstring target, bool by_user, UINT64 navigation)
        : uri(std::move(target)), user_initiated(by_user), id(navigation) {
        // Static, so every instance shares one table built on the first construction; the lambdas
        // capture nothing, which lets them convert to the plain function pointers the table holds.
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) -> HRESULT {
                return give_text("navigation_starting.get_Uri", out, of(self)->uri);
            };
            v.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self,
                                       BOOL* out) -> HRESULT {
                return give("navigation_starting.get_IsUserInitiated", out,
                            BOOL{of(self)->user_initiated});
            };
            // FALSE for every navigation.
            v.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*,
                                    BOOL* out) -> HRESULT {
                return give("navigation_starting.get_IsRedirected", out, FALSE);
            };
            // Each call hands out headers over a new, empty list, so a header set through one is
            // not seen through the next.
            v.get_RequestHeaders = [](ICoreWebView2NavigationStartingEventArgs*,
                                      ICoreWebView2HttpRequestHeaders** out) -> HRESULT {
                if (const HRESULT refused = read("navigation_starting.get_RequestHeaders", out);
                    FAILED(refused)) {
                    return refused;
                }
                *out = make_request_headers(std::make_shared<HeaderList>());
                return S_OK;
            };
            v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self,
                              BOOL* out) -> HRESULT {
                return give("navigation_starting.get_Cancel", out, of(self)->cancel);
            };
            // The record carries the flag as a JSON boolean, so put_Cancel(TRUE) logs true; the
            // stored BOOL is kept exactly as the program passed it.
            v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self,
                              BOOL value) -> HRESULT {
                if (const HRESULT refused = enter("navigation_starting.put_Cancel", value != FALSE);
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->cancel = value;
                return S_OK;
            };
            v.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self,
                                    UINT64* out) -> HRESULT {
                return give("navigation_starting.get_NavigationId", out, of(self)->id);
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

// Holds what one new-window event reports, plus what the program answers: the web view it supplies
// and whether it handled the request.
struct NewWindowArgs : Object<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs> {
    static constexpr const char* NAME = "new window requested arguments";
    static constexpr const IID* IIDS[] = {&IID_IUnknown,
                                          &IID_ICoreWebView2NewWindowRequestedEventArgs};

    std::wstring uri;
    Ref<ICoreWebView2> new_window;
    BOOL handled = FALSE;
    // Shared with the NewWindowEvent; set by make_new_window_event right after construction.
    std::shared_ptr<Answer> answer;

    explicit NewWindowArgs(std::wstring target) : uri(std::move(target)) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
                return give_text("new_window_requested.get_Uri", out, of(self)->uri);
            };
            // The record shows only whether a web view was given, not which one; a null value is
            // recorded as false and still stored.
            v.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                                 ICoreWebView2* value) -> HRESULT {
                if (const HRESULT refused =
                        enter("new_window_requested.put_NewWindow", value != nullptr);
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->new_window = Ref<ICoreWebView2>(value);
                return S_OK;
            };
            v.get_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                                 ICoreWebView2** out) -> HRESULT {
                return give("new_window_requested.get_NewWindow", out, of(self)->new_window);
            };
            v.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                               BOOL value) -> HRESULT {
                if (const HRESULT refused =
                        enter("new_window_requested.put_Handled", value != FALSE);
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->handled = value;
                return S_OK;
            };
            v.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                               BOOL* out) -> HRESULT {
                return give("new_window_requested.get_Handled", out, of(self)->handled);
            };
            // Every new-window request is reported as user-initiated.
            v.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs*,
                                       BOOL* out) -> HRESULT {
                return give("new_window_requested.get_IsUserInitiated", out, TRUE);
            };
            // The deferral comes from the shared Answer, so completing it is what leads to the
            // callback passed to make_new_window_event.
            v.GetDeferral = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                               ICoreWebView2Deferral** out) -> HRESULT {
                if (const HRESULT refused = read("new_window_requested.GetDeferral", out);
                    FAILED(refused)) {
                    return refused;
                }
                *out = of(self)->answer->defer();
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

}  // namespace

Ref<ICoreWebView2NavigationStartingEventArgs> make_navigation_starting_args(std::wstring uri,
                                                                            bool user_initiated,
                                                                            UINT64 id) {
    return Ref<ICoreWebView2NavigationStartingEventArgs>::adopt(
        new NavigationStartingArgs(std::move(uri), user_initiated, id));
}

// Creates the arguments, wraps the callback in an Answer, then gives the arguments that same
// Answer, so the event and the arguments hold one Answer between them.
NewWindowEvent make_new_window_event(std::wstring uri, std::function<void()> answered) {
    auto* args = new NewWindowArgs(std::move(uri));
    NewWindowEvent event{Ref<ICoreWebView2NewWindowRequestedEventArgs>::adopt(args),
                         std::make_shared<Answer>(std::move(answered))};
    // GetDeferral reads this Answer, so it is set here, before the event is returned.
    args->answer = event.answer;
    return event;
}

}  // namespace standin
