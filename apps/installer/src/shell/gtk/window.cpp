/*
 * Builds the one window: a WebKit view with its own profile folder, the page scheme, the page's
 * scripts and the message handler, then a GTK window sized and styled from the window settings.
 * open_window records the window, the view and the settings in the core, where on_message reads
 * them. on_destroy clears them and quits the loop. Navigation away from the page origin is
 * refused.
 */
#include <filesystem>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/path_text.hpp"
#include "shell/gtk/core.hpp"
#include "shell/page_request.hpp"
#include "shell/scripts.hpp"

namespace velto::shell {

namespace {

// Lets unique_ptr drop a GObject reference, so each local object is released when the function
// returns.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

void add_script(WebKitUserContentManager* manager, std::string_view source) {
    const std::string text(source);
    // The script is injected into the top frame only, before the page's own scripts run.
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    // An empty pixel list leaves the window without an icon.
    if (icon.rgba.empty()) {
        return;
    }
    // The rows are packed at width*4 bytes, as decode_window_icon lays them out. The pixbuf wraps
    // icon.rgba without copying it, so those pixels must last as long as the window's icon.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB,
                                                          TRUE, 8, icon.width, icon.height,
                                                          icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window, pixbuf.get());  // GTK keeps its own reference
}

void set_background(GtkWidget* window, WebKitWebView* view, const Rgba& colour) {
    // Channels run from 0 to 255 but WebKit takes 0 to 1, so 255 becomes 1.0 and 128 about 0.502.
    const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                       colour.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
    char css[96];
    // Colours stay integers and only alpha is a fraction, e.g. rgba(255,255,255,0.502) for alpha
    // 128; the longest such text fits the 96-byte buffer.
    std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", colour.red,
                  colour.green, colour.blue, colour.alpha / 255.0);
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Only the program's own page is shown: a link, or a file dropped onto the
// page (which the web view would open), never takes the window elsewhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Other decisions, such as responses, are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string local_prefix = std::string(PAGE_ORIGIN) + "/";
    // New-window actions are always ignored, even for the page's own origin. The trailing slash
    // keeps an origin that merely begins with the same text from matching.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
        std::string_view(uri).starts_with(local_prefix)) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& core = *static_cast<Core*>(data);
    // Clearing these first makes later messages see no window, so their operations are refused;
    // then the loop ends with the recorded exit code.
    core.window = nullptr;
    core.view = nullptr;
    quit(core, core.exit_code);
}

}  // namespace

Expected<void, std::string> open_window(const std::shared_ptr<Core>& core,
                                        const WindowSettings& settings) {
    // The web view keeps its profile in <local application data>/<identifier>.
    const auto profile =
        platform::local_app_data_folder() / platform::path_from_utf8(core->settings.identifier);
    std::error_code error;
    // With an error code this does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(profile, error);
    const std::string profile_text = platform::path_to_utf8(profile);
    if (error) {
        return "the profile folder " + profile_text + " cannot be made: " + error.message();
    }
    GObjectPtr<WebKitWebsiteDataManager> data(
        webkit_website_data_manager_new("base-data-directory", profile_text.c_str(),
                                        "base-cache-directory", profile_text.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> context(
        webkit_web_context_new_with_website_data_manager(data.get()));
    // The scheme is registered on the new context before any view loads a page from it.
    register_page_scheme(core, context.get());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // Both scripts come only with the global script object; the message handler is connected
    // either way.
    if (core->settings.global_script_object) {
        add_script(content.get(), core->settings.global_api_script);
        add_script(content.get(), DRAG_SCRIPT);
    }
    connect_messages(core, content.get());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), nullptr));
    WebKitSettings* view_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(view_settings, TRUE);
    webkit_settings_set_enable_webgl(view_settings, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    // A window that cannot be resized takes its content's size.
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.width, settings.height);
    if (settings.centred) {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    gtk_window_set_deletable(GTK_WINDOW(window), settings.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(window), settings.focus);
    set_icon(GTK_WINDOW(window), core->settings.icon);
    set_background(window, view, settings.background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), core.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    // The core keeps a pointer to `settings`, so the caller must keep it alive while the window
    // exists.
    core->window_settings = &settings;
    core->window = window;
    core->view = view;

    // For the page "index.html" the address is PAGE_ORIGIN followed by "/index.html", which passes
    // on_decide_policy.
    const std::string uri = std::string(PAGE_ORIGIN) + "/" + settings.page;
    webkit_web_view_load_uri(view, uri.c_str());
    if (settings.visible) {
        gtk_widget_show_all(window);
    }
    return {};
}

}  // namespace velto::shell
