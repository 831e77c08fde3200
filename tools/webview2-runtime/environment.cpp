// The runtime's entry point, as the SDK's loader calls it, and the
// environment it hands back.
//
// Environment (the program itself never reads these):
//   VELTO_WEBVIEW2_STAND_IN_LOG   the record (record.hpp)
//   VELTO_WEBVIEW2_STAND_IN_FAIL  "start": the entry point fails;
//                                 "controller": making the controller fails;
//                                 either may end with ":" and the HRESULT in
//                                 hexadecimal (default: access denied)
#include <windows.h>

#include <string>

#include "control.hpp"
#include "controller.hpp"
#include "record.hpp"
#include "web_resource.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

constexpr const wchar_t* BROWSER_VERSION = VELTO_STAND_IN_VERSION;

struct Failure {
    std::wstring stage;  // "start", "controller" or empty
    HRESULT code = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
};

Failure configured_failure() {
    wchar_t text[64];
    const DWORD n = GetEnvironmentVariableW(L"VELTO_WEBVIEW2_STAND_IN_FAIL", text, 64);
    Failure failure;
    if (n == 0 || n >= 64) {
        return failure;
    }
    std::wstring value(text, n);
    const std::size_t colon = value.find(L':');
    failure.stage = value.substr(0, colon);
    if (colon != std::wstring::npos) {
        failure.code = static_cast<HRESULT>(std::stoul(value.substr(colon + 1), nullptr, 16));
    }
    return failure;
}

// A text option of the options object, or null when it gives none.
nlohmann::json text_option(HRESULT (*get)(ICoreWebView2EnvironmentOptions*, LPWSTR*),
                           ICoreWebView2EnvironmentOptions* options) {
    LPWSTR value = nullptr;
    if (FAILED(get(options, &value)) || value == nullptr) {
        return nullptr;
    }
    nlohmann::json text = utf8(value);
    CoTaskMemFree(value);
    return text;
}

nlohmann::json read_options(IUnknown* object) {
    nlohmann::json out = nlohmann::json::object();
    if (object == nullptr) {
        return out;
    }
    Ref<ICoreWebView2EnvironmentOptions> options;
    if (SUCCEEDED(object->lpVtbl->QueryInterface(object, IID_ICoreWebView2EnvironmentOptions,
                                                 reinterpret_cast<void**>(options.put())))) {
        const auto* v = options->lpVtbl;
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
    const DWORD attributes = path != nullptr ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct Environment : Object<Environment, ICoreWebView2Environment> {
    static constexpr const char* NAME = "environment";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2Environment};

    Failure failure;

    explicit Environment(Failure planned) : failure(std::move(planned)) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.CreateCoreWebView2Controller =
                [](ICoreWebView2Environment* self, HWND parent,
                   ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
                if (const HRESULT refused =
                        enter("environment.CreateCoreWebView2Controller",
                              {{"parent_is_window", IsWindow(parent) != FALSE}});
                    FAILED(refused)) {
                    return refused;
                }
                const Failure failure = of(self)->failure;
                post([parent, failure, held = Ref(handler)] {
                    if (failure.stage == L"controller") {
                        record({{"failed", "controller"}});
                        held->lpVtbl->Invoke(held.get(), failure.code, nullptr);
                        return;
                    }
                    const auto controller = make_controller(parent);
                    held->lpVtbl->Invoke(
                        held.get(), S_OK,
                        reinterpret_cast<ICoreWebView2Controller*>(controller.get()));
                });
                return S_OK;
            };
            v.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content,
                                             int status, LPCWSTR reason, LPCWSTR headers,
                                             ICoreWebView2WebResourceResponse** out) -> HRESULT {
                *out = make_response(content, status, reason, headers);
                return S_OK;
            };
            v.get_BrowserVersionString = [](ICoreWebView2Environment*, LPWSTR* out) -> HRESULT {
                return copy_out(BROWSER_VERSION, out);
            };
            v.add_NewBrowserVersionAvailable =
                [](ICoreWebView2Environment*, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                   EventRegistrationToken* token) -> HRESULT {
                token->value = 1;
                return S_OK;
            };
            v.remove_NewBrowserVersionAvailable =
                [](ICoreWebView2Environment*, EventRegistrationToken) -> HRESULT { return S_OK; };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

}  // namespace

}  // namespace standin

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
        return failure.code;
    }
    // The loader lets go of this library once the call returns; the objects
    // and threads it made must stay.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&configured_failure), &self);
    become_window_thread();
    start_control_server();
    post([failure, held = Ref(handler)] {
        const auto environment = Ref<ICoreWebView2Environment>::adopt(new Environment(failure));
        held->lpVtbl->Invoke(held.get(), S_OK, environment.get());
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // The runtime stays for the life of the process.
    return S_FALSE;
}
