/*
 * Receives the page's "velto" script messages and parses them as JSON. A command goes to
 * route_invocation; a granted window operation is performed here on the GTK window held in the
 * core. Replies go through ScriptReplyChannel, which may be used from any thread and posts the
 * WebKit answer to the main thread. Each answer reaches the page as a JSON envelope with ok and
 * value.
 */
#include <optional>

#include "shell/core.hpp"
#include "shell/page_request.hpp"

namespace velto::shell {

namespace {

// Answers one script message on the main thread. The reply and its script
// context are touched on the main thread only, whichever thread answers.
class ScriptReplyChannel final : public ReplyChannel {
  public:
    // The references keep the reply and the context alive until the posted task answers.
    ScriptReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context)
        : pending_(new Pending{webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(context))}) {}

    // A channel dropped unanswered rejects the call.
    ~ScriptReplyChannel() override {
        if (pending_ != nullptr) {
            answer(pending_, false, R"("the command gave no answer")");
        }
    }

    void send(bool ok, std::string json) override {
        Pending* pending = pending_;
        pending_ = nullptr;
        // An answer that is not JSON would break the envelope, so it is replaced by an error text
        // and marked as failed.
        if (!nlohmann::json::accept(json)) {
            ok = false;
            json = R"("the command's answer is not JSON")";
        }
        answer(pending, ok, std::move(json));
    }

  private:
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };

    static void answer(Pending* pending, bool ok, std::string json) {
        // The envelope the global object opens: {"ok":..,"value":..}.
        std::string envelope =
            std::string(R"({"ok":)") + (ok ? "true" : "false") + R"(,"value":)" + json + "}";
        post_to_main([pending, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(pending->context, envelope.c_str());
            webkit_script_message_reply_return_value(pending->reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(pending->reply);
            g_object_unref(pending->context);
            delete pending;
        });
    }

    Pending* pending_;
};

bool granted(const Core& core, const std::string& operation) {
    // With no window settings or no view, as after the window is destroyed, no operation is
    // granted.
    if (core.window_settings == nullptr || core.view == nullptr) {
        return false;
    }
    // Only the program's own content may use the shell's operations.
    const char* uri = webkit_web_view_get_uri(core.view);
    const std::string local_prefix = std::string(PAGE_ORIGIN) + "/";
    const bool local = uri != nullptr && std::string_view(uri).starts_with(local_prefix);
    for (const auto& entry : core.settings.command_grant) {
        // An entry grants the operation to the window with its label. A local_only entry also
        // needs the page address to start with PAGE_ORIGIN and a slash.
        if (entry.operation == operation && entry.window == core.window_settings->label &&
            (local || !entry.local_only)) {
            return true;
        }
    }
    return false;
}

void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// The shell's own operations; a null answer, or an error text.
std::optional<std::string> perform(Core& core, const std::string& operation) {
    if (!granted(core, operation)) {
        return operation + " not allowed";
    }
    auto* window = GTK_WINDOW(core.window);
    if (operation == "window:minimize") {
        gtk_window_iconify(window);
    } else if (operation == "window:close") {
        gtk_window_close(window);
    } else if (operation == "window:start_dragging") {
        start_dragging(window);
    } else if (operation == "window:toggle_maximize") {
        // On a window that cannot be maximized or resized this does nothing, yet the operation
        // still succeeds.
        if (core.window_settings->maximizable && core.window_settings->resizable) {
            gtk_window_is_maximized(window) ? gtk_window_unmaximize(window)
                                            : gtk_window_maximize(window);
        }
    } else if (operation != "event:listen" && operation != "event:unlisten") {
        return operation + " not found";
    }
    return std::nullopt;
}

std::string json_text(const std::string& text) {
    // The replace handler turns invalid UTF-8 into replacement characters instead of throwing.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The text under `key`, or empty when the message has no such text.
std::string text_field(const nlohmann::json& message, const char* key) {
    const auto it = message.is_object() ? message.find(key) : message.end();
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                    WebKitScriptMessageReply* script_reply, gpointer data) {
    auto& core = *static_cast<Core*>(data);
    Reply reply(std::make_shared<ScriptReplyChannel>(script_reply, jsc_value_get_context(value)));

    char* raw = jsc_value_to_string(value);
    // Parsing without exceptions yields a discarded value on bad text. text_field reads that as
    // empty, so the message ends in the final rejection.
    const auto message = nlohmann::json::parse(raw != nullptr ? raw : "", nullptr, false);
    g_free(raw);
    const std::string kind = text_field(message, "kind");
    // A command needs a non-empty cmd, and missing args become an empty object.
    if (kind == "command" && !text_field(message, "cmd").empty()) {
        const auto args = message.find("args");
        Invocation invocation{text_field(message, "cmd"),
                              args != message.end() ? *args : nlohmann::json::object(),
                              core.handle,
                              reply,
                              core.state,
                              core.runtime};
        route_invocation(core.commands, core.handler, invocation);
    } else if (kind == "operation") {
        const auto error = perform(core, text_field(message, "op"));
        // An error text is sent as a JSON string; success resolves with JSON null.
        error ? reply.reject(json_text(*error)) : reply.resolve("null");
    } else {
        reply.reject(json_text("the shell cannot read this message"));
    }
    return TRUE;
}

}  // namespace

void connect_messages(const std::shared_ptr<Core>& core, WebKitUserContentManager* manager) {
    g_signal_connect(manager, "script-message-with-reply-received::velto", G_CALLBACK(on_message),
                     core.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velto",
                                                                           nullptr);
}

}  // namespace velto::shell
