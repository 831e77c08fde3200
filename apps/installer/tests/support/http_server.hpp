#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::test {

// One request as the server read it (no request bodies).
struct HttpRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// The connection a handler answers on; it writes the exact bytes it wants.
class HttpConnection {
  public:
    virtual ~HttpConnection() = default;
    // Writes all of `bytes`; a peer that has gone is ignored.
    virtual void send(std::string_view bytes) = 0;
    // Ends the connection once the handler returns (no further requests).
    virtual void close() = 0;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpConnection&)>;

// PEM files of a server certificate and its key.
struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A scripted HTTP/1.1 server on 127.0.0.1 at a free port: each request on
// each connection goes to the handler, on that connection's own thread.
// With TLS files it speaks HTTPS. The destructor ends every connection, so a
// handler that waits must be released by the test first.
class ScriptedHttpServer {
  public:
    explicit ScriptedHttpServer(HttpHandler handler, std::optional<TlsFiles> tls = std::nullopt);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT" (or https) followed by `path`.
    std::string url(std::string_view path = "") const;
    // Every request received so far, in order.
    std::vector<HttpRequest> requests() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "HTTP/1.1 <status> <reason>", the extra header lines, Content-Length and the body.
std::string http_response(int status, std::string_view body,
                          const std::vector<std::string>& headers = {});

// The head of a chunked response, and one chunk of it ("0\r\n\r\n" ends it).
std::string chunked_head(int status, const std::vector<std::string>& headers = {});
std::string chunk(std::string_view data);

// A port on 127.0.0.1 that refuses connections (it was free a moment ago).
std::uint16_t refused_port();

}  // namespace velto::test
