#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "release/http_client.hpp"

namespace velto {

enum class Method { Get, Head };

// The head of the final response, after every redirect.
struct ResponseHead {
    int status = 0;
    std::optional<std::uint64_t> content_length;       // the exactly announced body length
    std::optional<std::string> content_length_header;  // the first raw value, untrimmed
};

// What a caller does with the final response; false from either stops the transfer.
struct ResponseHandler {
    std::function<bool(const ResponseHead&)> on_head;
    std::function<bool(std::span<const std::uint8_t>)> on_body;
};

enum class Outcome {
    Complete,    // the whole response was handed over
    NoResponse,  // failed before a final head: address, connection, TLS, proxy, redirects
    BodyFailed,  // failed while reading the body
    Stopped,     // a handler asked to stop
};

inline constexpr int MAX_REDIRECTS = 10;

inline bool is_success(int status) {
    return status >= 200 && status <= 299;
}

// Sends one request over `client`, following up to MAX_REDIRECTS redirects
// to http and https addresses, and hands the final response to `handler`.
Outcome send_request(HttpClient& client, Method method, std::string_view url,
                     const ResponseHandler& handler);

}  // namespace velto
