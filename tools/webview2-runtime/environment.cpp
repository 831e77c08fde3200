// The runtime's entry point, as the SDK's loader calls it, and the
// environment it hands back. What a test can ask of it: switches.hpp.
#include <windows.h>

#include <string>

#include "control.hpp"
#include "controller.hpp"
#include "controller_options.hpp"
#include "min_max.hpp"
#include "reads.hpp"
#include "record.hpp"
#include "switches.hpp"
#include "web_resource.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// The version text that get_BrowserVersionString reports, fixed when this library is built.
constexpr const wchar_t* BROWSER_VERSION = VELTO_STAND_IN_VERSION;

// A text option of the options object, or null when it gives none.
nlohmann::json text_option(HRESULT (*get)(ICoreWebView2EnvironmentOptions*, LPWSTR*),
                           ICoreWebView2EnvironmentOptions* options) {
    // The getter allocates the string, which is freed with CoTaskMemFree after it is converted; a
    // failed getter or a null string gives JSON null.
    LPWSTR value = nullptr;
    if (FAILED(get(options, &value)) || value == nullptr) {
        return nullptr;
    }
    nlohmann::json text = utf8(value);
    CoTaskMemFree(value);
    return text;
}

// Describes what the program put on its environment options as JSON for the record. A null object
// gives an empty object, and each interface the object does not answer adds no keys.
nlohmann::json read_options(IUnknown* object) {
    nlohmann::json out = nlohmann::json::object();
    if (object == nullptr) {
        return out;
    }
    Ref<ICoreWebView2EnvironmentOptions> options;
    if (SUCCEEDED(object->lpVtbl->QueryInterface(object, IID_ICoreWebView2EnvironmentOptions,
                                                 reinterpret_cast<void**>(options.put())))) {
        const auto* v = options->lpVtbl;
        // The three text options always get a key, null when unset, while the single sign-on flag
        // is written only when its getter succeeds.
        out["additional_browser_arguments"] =
            text_option(v->get_AdditionalBrowserArguments, options.get());
        out["language"] = text_option(v->get_Language, options.get());
        out["target_compatible_browser_version"] =
            text_option(v->get_TargetCompatibleBrowserVersion, options.get());
        BOOL single_sign_on = FALSE;
        if (SUCCEEDED(
                v->get_AllowSingleSignOnUsingOSPrimaryAccount(options.get(), &single_sign_on))) {
            out["allow_single_sign_on"] = single_sign_on != FALSE;
        }
    }
    // Asked for separately, so an options object without the sixth interface still has its base
    // options read; browser_extensions_enabled is then absent rather than false.
    Ref<ICoreWebView2EnvironmentOptions6> options6;
    if (SUCCEEDED(object->lpVtbl->QueryInterface(object, IID_ICoreWebView2EnvironmentOptions6,
                                                 reinterpret_cast<void**>(options6.put())))) {
        BOOL enabled = FALSE;
        if (SUCCEEDED(
                options6->lpVtbl->get_AreBrowserExtensionsEnabled(options6.get(), &enabled))) {
            out["browser_extensions_enabled"] = enabled != FALSE;
        }
    }
    return out;
}

bool folder_exists(PCWSTR path) {
    // A null path counts as missing, and an existing path that is a file, not a directory, also
    // gives false.
    const DWORD attributes = path != nullptr ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes the controller later, as the runtime does, or once the control port
// releases it, unless the test wants that to fail.
HRESULT create_controller(const Failure& failure, HWND parent, COREWEBVIEW2_COLOR background,
                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    // The handler is captured by value into the task, so it can be invoked after this call has
    // returned.
    post_unless_held(L"controller", [parent, failure, background, held = Ref(handler)] {
        // A planned controller failure is recorded, then reported through the handler with the
        // planned code and a null controller.
        if (failure.stage == L"controller") {
            record({{"failed", "controller"}});
            held->lpVtbl->Invoke(held.get(), failure.code, nullptr);
            return;
        }
        const auto controller = make_controller(parent, background);
        held->lpVtbl->Invoke(held.get(), S_OK,
                             reinterpret_cast<ICoreWebView2Controller*>(controller.get()));
    });
    // Success here only means the request was taken; a planned failure reaches the program through
    // its handler, not through this result.
    return S_OK;
}

struct Environment : Object<Environment, ICoreWebView2Environment10> {
    static constexpr const char* NAME = "environment";
    static constexpr const IID* IIDS[] = {&IID_IUnknown,
                                          &IID_ICoreWebView2Environment,
                                          &IID_ICoreWebView2Environment2,
                                          &IID_ICoreWebView2Environment3,
                                          &IID_ICoreWebView2Environment4,
                                          &IID_ICoreWebView2Environment5,
                                          &IID_ICoreWebView2Environment6,
                                          &IID_ICoreWebView2Environment7,
                                          &IID_ICoreWebView2Environment8,
                                          &IID_ICoreWebView2Environment9,
                                          &IID_ICoreWebView2Environment10};

    // True only when the tenth interface is asked for and without reports its name; every other
    // IID gives false.
    static bool left_out(REFIID iid) {
        return IsEqualIID(iid, IID_ICoreWebView2Environment10) &&
               without(L"ICoreWebView2Environment10");
    }

    // The failure plan read once at the entry point; each controller this environment creates is
    // checked against it.
    Failure failure;

    explicit Environment(Failure planned) : failure(std::move(planned)) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.CreateCoreWebView2Controller =
                [](ICoreWebView2Environment10* self, HWND parent,
                   ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
                if (const HRESULT refused =
                        enter("environment.CreateCoreWebView2Controller",
                              {{"parent_is_window", IsWindow(parent) != FALSE}});
                    FAILED(refused)) {
                    return refused;
                }
                // Without options, the controller starts from ControllerStart's default
                // background, opaque white.
                return create_controller(of(self)->failure, parent, ControllerStart{}.background,
                                         handler);
            };
            v.CreateCoreWebView2ControllerOptions =
                [](ICoreWebView2Environment10*, ICoreWebView2ControllerOptions** out) -> HRESULT {
                if (const HRESULT refused =
                        enter("environment.CreateCoreWebView2ControllerOptions");
                    FAILED(refused)) {
                    return refused;
                }
                *out = make_controller_options().share();
                return S_OK;
            };
            v.CreateCoreWebView2ControllerWithOptions =
                [](ICoreWebView2Environment10* self, HWND parent,
                   ICoreWebView2ControllerOptions* options,
                   ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
                const char* method = "environment.CreateCoreWebView2ControllerWithOptions";
                // Options are checked before enter, so options not made by make_controller_options
                // are refused with E_INVALIDARG without reaching enter.
                const auto start = controller_start(options);
                if (!start) {
                    return refuse(method, "not options of this environment", E_INVALIDARG);
                }
                if (const HRESULT refused =
                        enter(method, {{"parent_is_window", IsWindow(parent) != FALSE},
                                       {"options", json_of(*start)}});
                    FAILED(refused)) {
                    return refused;
                }
                // Here the background comes from what the program set on the options.
                return create_controller(of(self)->failure, parent, start->background, handler);
            };
            v.CreateWebResourceResponse = [](ICoreWebView2Environment10*, IStream* content,
                                             int status, LPCWSTR reason, LPCWSTR headers,
                                             ICoreWebView2WebResourceResponse** out) -> HRESULT {
                // The out pointer passes read before the response is built, so a refusal leaves no
                // response made.
                if (const HRESULT refused = read("environment.CreateWebResourceResponse", out);
                    FAILED(refused)) {
                    return refused;
                }
                *out = make_response(content, status, reason, headers);
                return S_OK;
            };
            v.get_BrowserVersionString = [](ICoreWebView2Environment10*, LPWSTR* out) -> HRESULT {
                return give_text("environment.get_BrowserVersionString", out, BROWSER_VERSION);
            };
            v.add_NewBrowserVersionAvailable =
                [](ICoreWebView2Environment10*,
                   ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                   EventRegistrationToken* token) -> HRESULT {
                // The handler is not kept, and every registration receives token 1.
                return give("environment.add_NewBrowserVersionAvailable", token,
                            EventRegistrationToken{1});
            };
            v.remove_NewBrowserVersionAvailable = [](ICoreWebView2Environment10*,
                                                     EventRegistrationToken) -> HRESULT {
                // Any token is accepted, since nothing was registered.
                return check("environment.remove_NewBrowserVersionAvailable");
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

}  // namespace

}  // namespace standin

// The order matters: the failure plan is read and the call recorded first, so even a planned start
// failure leaves its record. Pinning, the window thread, the control server and the environment
// come only after that.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    using namespace standin;
    const Failure failure = configured_failure();
    nlohmann::json call = {
        {"check_running_instance", check_running_instance},
        {"runtime_type", runtime_type},
        {"user_data_folder", user_data_folder != nullptr ? nlohmann::json(utf8(user_data_folder))
                                                         : nlohmann::json(nullptr)},
        {"user_data_folder_exists", folder_exists(user_data_folder)},
        {"options", read_options(options)},
    };
    record_call("CreateWebViewEnvironmentWithOptionsInternal", call);
    if (failure.stage == L"start") {
        record({{"failed", "start"}});
        // A start failure returns before the module is pinned or any thread is set up.
        return failure.code;
    }
    // The loader lets go of this library once the call returns; the objects
    // and threads it made must stay.
    HMODULE self = nullptr;
    // Pinning keeps the module loaded until the process ends; the address of configured_failure
    // serves only to name this module.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&configured_failure), &self);
    // The calling thread becomes the window thread, which must be a
    // single-threaded apartment.
    become_window_thread();
    // Checked after become_window_thread, so a refusal here comes once the calling thread has
    // already been made the window thread.
    if (const HRESULT refused = check("CreateWebViewEnvironmentWithOptionsInternal");
        FAILED(refused)) {
        return refused;
    }
    start_control_server();
    record_min_max();
    // The environment reaches the program later, through the posted task, so the S_OK returned
    // below only says the request was accepted. The failure plan is copied into the task and then
    // into the environment.
    post([failure, held = Ref(handler)] {
        const auto environment = Ref<ICoreWebView2Environment10>::adopt(new Environment(failure));
        held->lpVtbl->Invoke(held.get(), S_OK,
                             reinterpret_cast<ICoreWebView2Environment*>(environment.get()));
    });
    return S_OK;
}

// S_FALSE answers COM's unload query with no, matching the pin taken at the entry point.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // The runtime stays for the life of the process.
    return S_FALSE;
}
