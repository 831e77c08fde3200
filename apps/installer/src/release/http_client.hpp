#pragma once

#include <memory>

namespace velto {

// One configured HTTP client with its pool of open connections. The task that
// builds it owns it and lends it to each of its requests, one at a time;
// releasing it closes the connections.
class HttpClient {
  public:
    struct State;

    explicit HttpClient(std::unique_ptr<State> state);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    State& state() { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

// A client with the built-in settings and the proxy variables of the
// environment as they are now. When that client cannot be built, a client
// without a user agent and connect time-out of its own; when not even that
// can be built, a client whose every request fails to be sent.
HttpClient build_client();

// Readies the process for the clients it builds later. Call it once at start,
// before any other thread runs: it may change the environment.
void prepare_http_clients();

}  // namespace velto
