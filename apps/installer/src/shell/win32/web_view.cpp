// Starting the web view in the window: its environment in the profile
// folder, then its controller, settings, scripts and navigation rules.
#include <shlobj.h>

#include <memory>
#include <vector>

#include "platform/folders.hpp"
#include "platform/path_text.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/wide.hpp"
#include "shell/page_request.hpp"
#include "shell/scripts.hpp"
#include "shell/win32/core.hpp"
#include "shell/win32/environment_options.hpp"

namespace velto::shell {

namespace {

// The shell's own browser arguments; the window sets none of its own.
constexpr wchar_t BROWSER_ARGUMENTS[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// <local application data>\<identifier>, made with any missing parent.
Expected<std::wstring, std::string> profile_folder(const AppSettings& settings) {
    const auto base = platform::local_app_data_folder();
    if (base.empty()) {
        return std::string("the local application-data folder is unknown");
    }
    const std::wstring folder = (base / platform::path_from_utf8(settings.identifier)).wstring();
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        return "the profile folder " + platform::win32::from_wide(folder) +
               " cannot be made: " + platform::system_error_text(made);
    }
    return folder;
}

// A script is in the page only once its completion has run, so the page is
// loaded after the last one; one that fails leaves the page without its
// global object, which is as good as no window.
void add_scripts_then_load(Core& core, const std::vector<std::string_view>& sources) {
    if (sources.empty()) {
        load_page(core);
        return;
    }
    auto waiting = std::make_shared<std::size_t>(sources.size());
    for (const std::string_view source : sources) {
        const std::wstring text = platform::win32::to_wide(source);
        const HRESULT asked = core.view->AddScriptToExecuteOnDocumentCreated(
            text.c_str(),
            make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [&core, waiting](HRESULT result, LPCWSTR) {
                    if (core.failure) {
                        return S_OK;
                    }
                    if (FAILED(result)) {
                        fail_window(core, hresult_text(result));
                    } else if (--*waiting == 0) {
                        load_page(core);
                    }
                    return S_OK;
                })
                .Get());
        if (FAILED(asked)) {
            fail_window(core, hresult_text(asked));
            return;
        }
    }
}

bool is_page_address(std::wstring_view uri) {
    return platform::win32::from_wide(uri).starts_with(std::string(PAGE_ORIGIN) + "/");
}

// Only the program's own page is shown: a link, or a file dropped onto the
// page (which the web view would open), never takes the window elsewhere,
// and no page opens a window of its own.
void keep_to_the_page(ICoreWebView2& view) {
    EventRegistrationToken token;
    view.add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                CoString uri;
                if (FAILED(args->get_Uri(uri.put())) || !is_page_address(uri.view())) {
                    args->put_Cancel(TRUE);
                }
                return S_OK;
            })
            .Get(),
        &token);
    view.add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Handled without a new web view: the page gets no window.
                args->put_Handled(TRUE);
                return S_OK;
            })
            .Get(),
        &token);
}

COREWEBVIEW2_COLOR background_of(const WindowSettings& window) {
    const auto& colour = window.background;
    return COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue};
}

void apply_settings(ICoreWebView2& view, const WindowSettings& window) {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view.get_Settings(&settings))) {
        return;
    }
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsZoomControlEnabled(window.zoom_hotkeys ? TRUE : FALSE);
    if (const auto autofill = query<ICoreWebView2Settings4>(settings, IID_ICoreWebView2Settings4)) {
        autofill->put_IsGeneralAutofillEnabled(TRUE);
    }
}

// The controller has arrived: the web view takes the window's inner area,
// gets its settings and scripts and loads the page.
void show_page(Core& core, ComPtr<ICoreWebView2Controller> controller) {
    const WindowSettings& window = *core.window_settings;
    ComPtr<ICoreWebView2> view;
    if (const HRESULT result = controller->get_CoreWebView2(&view); FAILED(result)) {
        fail_window(core, hresult_text(result));
        return;
    }
    core.controller = controller;
    core.view = view;

    if (const auto coloured =
            query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2);
        coloured != nullptr && !core.colour_from_options) {
        coloured->put_DefaultBackgroundColor(background_of(window));
    }
    if (const auto drops =
            query<ICoreWebView2Controller4>(controller, IID_ICoreWebView2Controller4)) {
        drops->put_AllowExternalDrop(window.drag_and_drop ? TRUE : FALSE);
    }
    RECT bounds;
    GetClientRect(core.window.load(), &bounds);
    controller->put_Bounds(bounds);

    apply_settings(*view.Get(), window);
    keep_to_the_page(*view.Get());
    serve_requests_of(core, *view.Get());
    recover_from_process_failures(core, *view.Get());

    // A window minimised before its web view arrived keeps it hidden.
    core.view_shown = window.visible && IsIconic(core.window.load()) == FALSE;
    controller->put_IsVisible(core.view_shown ? TRUE : FALSE);
    if (window.focus) {
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    // Last, so that everything the page needs is in place when it loads.
    std::vector<std::string_view> scripts;
    if (core.settings.global_script_object) {
        scripts = {core.settings.global_api_script, DRAG_SCRIPT};
    }
    add_scripts_then_load(core, scripts);
}

// Where the runtime takes controller options, the web view starts on the
// window's background, so it shows no other colour before the page paints;
// otherwise the colour follows once the controller has arrived.
HRESULT create_controller(
    Core& core, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* on_controller) {
    const HWND window = core.window.load();
    const auto with_options =
        query<ICoreWebView2Environment10>(core.environment, IID_ICoreWebView2Environment10);
    if (with_options == nullptr) {
        return core.environment->CreateCoreWebView2Controller(window, on_controller);
    }
    ComPtr<ICoreWebView2ControllerOptions> options;
    if (const HRESULT made = with_options->CreateCoreWebView2ControllerOptions(&options);
        FAILED(made)) {
        return made;
    }
    if (const auto coloured =
            query<ICoreWebView2ControllerOptions3>(options, IID_ICoreWebView2ControllerOptions3)) {
        core.colour_from_options =
            SUCCEEDED(coloured->put_DefaultBackgroundColor(background_of(*core.window_settings)));
    }
    return with_options->CreateCoreWebView2ControllerWithOptions(window, options.Get(),
                                                                 on_controller);
}

}  // namespace

void load_page(Core& core) {
    if (core.view == nullptr) {
        return;
    }
    const std::wstring page =
        platform::win32::to_wide(std::string(PAGE_ORIGIN) + "/" + core.window_settings->page);
    core.page_asked = true;
    core.view->Navigate(page.c_str());
}

void show_web_view(Core& core, bool shown) {
    if (core.controller == nullptr || core.view_shown == shown) {
        return;
    }
    core.view_shown = shown;
    core.controller->put_IsVisible(shown ? TRUE : FALSE);
}

void start_web_view(const std::shared_ptr<Core>& core) {
    auto folder = profile_folder(core->settings);
    if (!folder) {
        fail_window(*core, folder.error());
        return;
    }
    const auto options = make_environment_options(
        {BROWSER_ARGUMENTS, VELTO_WEBVIEW2_TARGET_VERSION, /*extensions=*/false});
    // The core outlives the event loop, so the handlers may keep it.
    Core* shell = core.get();
    const auto on_controller =
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [shell](HRESULT result, ICoreWebView2Controller* controller) {
                if (FAILED(result) || controller == nullptr) {
                    fail_window(*shell, hresult_text(FAILED(result) ? result : E_FAIL));
                } else if (!shell->failure) {
                    show_page(*shell, controller);
                }
                return S_OK;
            });
    const auto on_environment =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [shell, on_controller](HRESULT result, ICoreWebView2Environment* environment) {
                if (FAILED(result) || environment == nullptr) {
                    fail_window(*shell, hresult_text(FAILED(result) ? result : E_FAIL));
                    return S_OK;
                }
                shell->environment = environment;
                if (const HRESULT asked = create_controller(*shell, on_controller.Get());
                    FAILED(asked)) {
                    fail_window(*shell, hresult_text(asked));
                }
                return S_OK;
            });
    if (const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
            nullptr, folder.value().c_str(), options.Get(), on_environment.Get());
        FAILED(result)) {
        fail_window(*core, hresult_text(result));
    }
}

}  // namespace velto::shell
