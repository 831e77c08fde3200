#include "control.hpp"

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "controller.hpp"
#include "host_window.hpp"
#include "record.hpp"
#include "web_view.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// Long enough for any slow start of Wine, short enough to end a stuck test.
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(30);

// Maps a request's "context" name to the SDK enum. A name not listed here makes request_of throw,
// and handle turns that into an error answer.
const std::map<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, std::less<>> CONTEXTS = {
    {"document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
    {"image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
    {"script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"other", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
};

// Maps the "kind" of a process_failed command to the SDK enum. Unknown kinds are refused in handle
// before anything reaches the window thread.
const std::map<std::string, COREWEBVIEW2_PROCESS_FAILED_KIND, std::less<>> PROCESS_KINDS = {
    {"browser_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
    {"render_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
    {"render_unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
    {"frame_render_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
    {"utility_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
    {"sandbox_helper_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED},
    {"gpu_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
    {"ppapi_plugin_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED},
    {"ppapi_broker_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED},
    {"unknown_exited", COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED},
};

// Owns one socket and closes it on destruction. Copying is deleted so that only one object ever
// closes a given handle.
class Socket {
  public:
    explicit Socket(SOCKET s) : s_(s) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (s_ != INVALID_SOCKET) {
            closesocket(s_);
        }
    }
    SOCKET get() const { return s_; }

  private:
    SOCKET s_;
};

// Raises one event on the window thread and waits for the program's answer.
nlohmann::json on_window_thread(std::function<void(Answered)> raise) {
    // The promise is shared with the posted task, not held on this stack. After a timeout this
    // function returns, but the task may still run later and set the value.
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto answer = promise->get_future();
    const bool taken = run_on_window_thread([raise, promise] {
        raise([promise](nlohmann::json value) { promise->set_value(std::move(value)); });
    });
    // If the window thread did not take the task, no answer can ever come, so the function reports
    // this at once instead of waiting out the timeout.
    if (!taken) {
        return {{"error", "the window thread did not take the event"}};
    }
    if (answer.wait_for(ANSWER_TIMEOUT) != std::future_status::ready) {
        return {{"error", "the program did not answer"}};
    }
    return answer.get();
}

// "uri" is required, and `at` throws when it is missing. The other fields have defaults: method
// GET, no headers, empty body, context "other", deferral_fails false. Every header value must be a
// JSON string, or get<std::string> throws.
AskedRequest request_of(const nlohmann::json& command) {
    AskedRequest asked;
    asked.uri = wide(command.at("uri").get<std::string>());
    asked.method = wide(command.value("method", "GET"));
    const auto headers = command.value("headers", nlohmann::json::object());
    for (const auto& [name, value] : headers.items()) {
        asked.headers.emplace_back(wide(name), wide(value.get<std::string>()));
    }
    asked.body = command.value("body", "");
    const auto context = CONTEXTS.find(command.value("context", "other"));
    if (context == CONTEXTS.end()) {
        throw std::invalid_argument("unknown context");
    }
    asked.context = context->second;
    asked.deferral_fails = command.value("deferral_fails", false);
    return asked;
}

// Each branch copies its arguments into the lambda by value. The task runs on another thread and
// may outlive this call if the answer times out.
nlohmann::json handle(const std::string& line) {
    try {
        const auto command = nlohmann::json::parse(line);
        const std::string op = command.at("op");
        if (op == "request") {
            AskedRequest asked = request_of(command);
            return on_window_thread([asked](Answered answered) mutable {
                raise_web_resource_requested(std::move(asked), std::move(answered));
            });
        }
        if (op == "navigate") {
            const std::wstring uri = wide(command.at("uri").get<std::string>());
            return on_window_thread([uri](Answered answered) {
                raise_navigation_starting(uri, true, std::move(answered));
            });
        }
        if (op == "new_window") {
            const std::wstring uri = wide(command.at("uri").get<std::string>());
            return on_window_thread(
                [uri](Answered answered) { raise_new_window_requested(uri, std::move(answered)); });
        }
        if (op == "set_source") {
            const std::wstring uri = wide(command.at("uri").get<std::string>());
            return on_window_thread(
                [uri](Answered answered) { set_source(uri, std::move(answered)); });
        }
        if (op == "host_window") {
            // A non-integer or missing icon_group throws here, and the catch below answers with
            // the error.
            const int group = command.at("icon_group");
            return on_window_thread(
                [group](Answered answered) { answered(describe_host_window(group)); });
        }
        if (op == "release") {
            const std::string what = command.at("what");
            // The name is checked before posting, so an unknown one is answered without touching
            // the window thread.
            if (what != "script" && what != "controller" && what != "paint") {
                throw std::invalid_argument("nothing to release: " + what);
            }
            return on_window_thread([what](Answered answered) {
                // "paint" goes to let_web_view_appear, while "script" and "controller" go to
                // release_held under their widened names.
                answered({{"released",
                           what == "paint" ? let_web_view_appear() : release_held(wide(what))}});
            });
        }
        if (op == "process_failed") {
            const auto kind = PROCESS_KINDS.find(command.at("kind").get<std::string>());
            if (kind == PROCESS_KINDS.end()) {
                throw std::invalid_argument("unknown process kind");
            }
            return on_window_thread([kind = kind->second](Answered answered) {
                raise_process_failed(kind, std::move(answered));
            });
        }
        return {{"error", "unknown op: " + op}};
    } catch (const std::exception& error) {
        return {{"error", error.what()}};
    }
}

// `pending` keeps bytes across recv calls, because one read may end mid-line or hold several
// lines. For example, reading `{"op":"navigate","uri":"a"}\n{"op` answers the first command and
// keeps the partial second one. The function returns when the peer closes, on a receive error, or
// on a short send.
void serve_connection(SOCKET connection) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const int got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // Handles every complete line already buffered. Text after the last newline waits for the
        // next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string answer = handle(pending.substr(0, end)).dump() + "\n";
            pending.erase(0, end + 1);
            // A send that does not write the whole answer ends the connection.
            if (send(connection, answer.data(), static_cast<int>(answer.size()), 0) !=
                static_cast<int>(answer.size())) {
                return;
            }
        }
    }
}

// The listener is shared so that it lives as long as this accepting thread, which owns the last
// reference to it.
void serve(std::shared_ptr<Socket> listener) {
    for (;;) {
        // The wrapper also takes a failed accept result. Its destructor skips closing
        // INVALID_SOCKET, and the loop then ends.
        auto connection = std::make_unique<Socket>(accept(listener->get(), nullptr, nullptr));
        if (connection->get() == INVALID_SOCKET) {
            return;
        }
        // A thread for each connection: a request that waits for the
        // program's answer holds up only the commands behind it on its own
        // connection, as the web view raises requests while others wait.
        std::thread([connection = std::move(connection)] {
            // The thread owns the Socket, so the connection is closed when serve_connection
            // returns.
            serve_connection(connection->get());
        }).detach();
    }
}

}  // namespace

// Only the first call does anything. `started` is set before any step can fail, so a failed start
// is not retried.
void start_control_server() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // Winsock must be started before any socket call. Version 2.2 is requested.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        record({{"control_error", "WSAStartup failed"}});
        return;
    }
    auto listener = std::make_shared<Socket>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays zero, so bind picks a free port. getsockname then reads the chosen port back
    // into `address`.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    // Each step runs only if the previous ones succeeded. On any failure the last Winsock error is
    // recorded and the listener's destructor closes the socket.
    if (listener->get() == INVALID_SOCKET ||
        bind(listener->get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener->get(), SOMAXCONN) != 0 ||
        getsockname(listener->get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        record({{"control_error", WSAGetLastError()}});
        return;
    }
    // The port is converted from network byte order before recording; this is how tests find the
    // server.
    record({{"control_port", ntohs(address.sin_port)}});
    // Serves for the life of the process, which ends it.
    std::thread(serve, std::move(listener)).detach();
}

}  // namespace standin
