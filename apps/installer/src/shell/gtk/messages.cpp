/*
 * Takes the page's "velto" script messages and hands each one to handle_page_message, together
 * with a reply channel and the window's actions as closures. A reply may be sent from any thread.
 * ScriptReplyChannel holds its own references on the WebKit reply and script context, and releases
 * them in a task posted to the main thread. A message that nobody answers is rejected when the
 * last holder of the channel lets it go.
 */
#include "shell/gtk/core.hpp"
#include "shell/page_messages.hpp"

namespace velto::shell {

namespace {

// Answers one script message on the main thread. The reply and its script
// context are touched on the main thread only, whichever thread answers.
class ScriptReplyChannel final : public ReplyChannel {
  public:
    // Both references keep the reply and the context alive until the posted answer task runs, well
    // after on_message has returned.
    ScriptReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context)
        : pending_(new Pending{webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(context))}) {}

    // A channel dropped without send() rejects the call, so the page is not left waiting.
    ~ScriptReplyChannel() override {
        if (pending_ != nullptr) {
            answer(pending_, false, R"("the command gave no answer")");
        }
    }

    void send(bool ok, std::string json) override {
        // Clearing pending_ before answering hands the Pending to the posted task and keeps the
        // destructor from answering a second time.
        Pending* pending = pending_;
        pending_ = nullptr;
        answer(pending, ok, std::move(json));
    }

  private:
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };

    static void answer(Pending* pending, bool ok, std::string json) {
        // The envelope is built on the calling thread. Only the JavaScript value and the WebKit
        // calls happen on the main thread, where the task then drops both references and frees the
        // Pending.
        post_to_main([pending, envelope = reply_envelope(ok, std::move(json))] {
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

void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(GtkWindow* window) {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                    WebKitScriptMessageReply* script_reply, gpointer data) {
    auto& core = *static_cast<Core*>(data);
    Reply reply(std::make_shared<ScriptReplyChannel>(script_reply, jsc_value_get_context(value)));

    auto* window = GTK_WINDOW(core.window);
    const WindowActions actions{
        [window] { gtk_window_iconify(window); },
        [window] { gtk_window_close(window); },
        [window] { start_dragging(window); },
        [window] { toggle_maximize(window); },
    };
    // After the window is destroyed the view is null. The source is then empty and no window
    // settings are passed, so granted refuses every shell operation.
    const char* uri = core.view != nullptr ? webkit_web_view_get_uri(core.view) : nullptr;
    const MessageTargets targets{core.settings,
                                 core.view != nullptr ? core.window_settings : nullptr,
                                 uri != nullptr ? uri : "",
                                 core.commands,
                                 core.handler,
                                 core.handle,
                                 core.state,
                                 core.runtime,
                                 actions};
    char* raw = jsc_value_to_string(value);
    handle_page_message(raw != nullptr ? raw : "", targets, reply);
    g_free(raw);
    // TRUE tells WebKit the reply is taken; it is answered later through the channel.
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
