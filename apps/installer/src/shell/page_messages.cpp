/*
 * Reads a page message as JSON. It either routes a command through route_invocation or performs a
 * granted shell operation through the window actions it is given, and answers through the Reply.
 * It holds no state: the caller supplies the window settings, the page address and the actions in
 * MessageTargets, and the text helpers build reply envelopes and event scripts.
 */
#include "shell/page_messages.hpp"

#include <nlohmann/json.hpp>

#include "shell/page_request.hpp"

namespace velto::shell {

namespace {

// The text under `key`, or empty when the message has no such text.
std::string text_field(const nlohmann::json& message, const char* key) {
    const auto it = message.is_object() ? message.find(key) : message.end();
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool granted(const MessageTargets& targets, const std::string& operation) {
    if (targets.window == nullptr) {
        return false;
    }
    // Only the program's own content may use the shell's operations.
    const std::string local_prefix = std::string(PAGE_ORIGIN) + "/";
    // A local_only grant needs the page address to begin with PAGE_ORIGIN and a slash; an empty
    // source never does.
    const bool local = targets.source.starts_with(local_prefix);
    for (const auto& entry : targets.settings.command_grant) {
        if (entry.operation == operation && entry.window == targets.window->label &&
            (local || !entry.local_only)) {
            return true;
        }
    }
    return false;
}

// The shell's own operations; none on success, else the error text.
std::optional<std::string> perform(const MessageTargets& targets, const std::string& operation) {
    if (!granted(targets, operation)) {
        return operation + " not allowed";
    }
    const auto& actions = targets.actions;
    if (operation == "window:minimize") {
        actions.minimize();
    } else if (operation == "window:close") {
        actions.close();
    } else if (operation == "window:start_dragging") {
        actions.start_dragging();
    } else if (operation == "window:toggle_maximize") {
        // A window that cannot be maximized or resized ignores the toggle but still succeeds.
        if (targets.window->maximizable && targets.window->resizable) {
            actions.toggle_maximize();
        }
    } else if (operation != "event:listen" && operation != "event:unlisten") {
        return operation + " not found";
    }
    return std::nullopt;
}

}  // namespace

std::string reply_envelope(bool ok, std::string json) {
    // For "abc" the result is {"ok":false,"value":"the command's answer is not JSON"}; for "42"
    // with ok true it is {"ok":true,"value":42}.
    if (!nlohmann::json::accept(json)) {
        ok = false;
        json = R"("the command's answer is not JSON")";
    }
    return std::string(R"({"ok":)") + (ok ? "true" : "false") + R"(,"value":)" + json + "}";
}

std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> event_script(std::string_view event, std::string_view json_payload) {
    if (!nlohmann::json::accept(json_payload)) {
        return std::nullopt;
    }
    // The payload is passed as a JSON string, not as an object: event "progress" with {"p":1}
    // gives the call ("progress","{\"p\":1}"). The script does nothing when the emitter global is
    // absent.
    return "window.__VELTO_SHELL_EMIT__ && window.__VELTO_SHELL_EMIT__(" + json_string(event) +
           "," + json_string(json_payload) + ")";
}

void handle_page_message(std::string_view text, const MessageTargets& targets, const Reply& reply) {
    // Bad text parses to a discarded value, so every field reads as empty and the message is
    // rejected.
    const auto message = nlohmann::json::parse(text, nullptr, false);
    const std::string kind = text_field(message, "kind");
    // A command with an empty cmd is rejected, and missing args become an empty object.
    if (kind == "command" && !text_field(message, "cmd").empty()) {
        const auto args = message.find("args");
        Invocation invocation{text_field(message, "cmd"),
                              args != message.end() ? *args : nlohmann::json::object(),
                              targets.app,
                              reply,
                              targets.state,
                              targets.runtime};
        route_invocation(targets.commands, targets.handler, invocation);
    } else if (kind == "operation") {
        const auto error = perform(targets, text_field(message, "op"));
        error ? reply.reject(json_string(*error)) : reply.resolve("null");
    } else {
        reply.reject(json_string("the shell cannot read this message"));
    }
}

}  // namespace velto::shell
