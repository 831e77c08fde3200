#include "release/http_request.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "release/address.hpp"
#include "release/client_state.hpp"
#include "release/content_length.hpp"
#include "release/http_text.hpp"

namespace velto {

namespace {

// One request-response exchange of a possibly redirected request.
struct Hop {
    Hop(CURL* handle, const ResponseHandler& response_handler)
        : curl(handle), handler(response_handler) {}

    CURL* curl;
    const ResponseHandler& handler;
    int status = 0;
    std::optional<std::string> location;
    std::vector<std::string> content_lengths;  // every Content-Length value, as it came
    bool chunked = false;
    std::uint64_t body_bytes = 0;  // of the final response, as handed over
    bool redirect = false;         // the head asks us to go elsewhere
    bool final_head = false;       // the head went to the handler
    bool stopped = false;
    bool failed = false;  // a handler threw
};

bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool name_is(std::string_view name, std::string_view wanted) {
    return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
}

// Transfer codings are named without regard to case. libcurl decodes chunks
// when any coding of the list is "chunked", so that is what is looked for.
bool names_chunked(std::string_view codings) {
    for (;;) {
        const auto comma = codings.find(',');
        if (name_is(trim_blanks(codings.substr(0, comma)), "chunked")) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        codings.remove_prefix(comma + 1);
    }
}

int status_of(std::string_view status_line) {
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos || status_line.size() < space + 4) {
        return 0;
    }
    int status = 0;
    for (char c : status_line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        status = status * 10 + (c - '0');
    }
    return status;
}

ResponseHead head_of(const Hop& hop) {
    ResponseHead head{hop.status, std::nullopt, std::nullopt};
    if (!hop.content_lengths.empty()) {
        head.content_length_header = hop.content_lengths.front();
    }
    curl_off_t length = -1;
    if (!hop.chunked &&
        curl_easy_getinfo(hop.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
        head.content_length = static_cast<std::uint64_t>(length);
    }
    return head;
}

// The end of a head: an interim (1xx) head is skipped, a redirect noted, the
// final head handed over.
bool end_of_head(Hop& hop) {
    if (hop.status >= 100 && hop.status <= 199) {
        return true;
    }
    if (is_followed_redirect(hop.status) && hop.location) {
        hop.redirect = true;
        return true;
    }
    hop.final_head = true;
    if (!hop.handler.on_head(head_of(hop))) {
        hop.stopped = true;
        return false;
    }
    return true;
}

void header_field(Hop& hop, std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const auto name = line.substr(0, colon);
    const auto value = line.substr(colon + 1);
    if (name_is(name, "location") && !hop.location) {
        hop.location = std::string(trim_blanks(value));
    } else if (name_is(name, "content-length")) {
        hop.content_lengths.emplace_back(value);
    } else if (name_is(name, "transfer-encoding") && names_chunked(value)) {
        hop.chunked = true;
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    // After the final head only trailers come, which are not passed on.
    if (hop.final_head || hop.redirect) {
        return length;
    }
    std::string_view line(data, length);
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    try {
        if (line.starts_with("HTTP/")) {
            hop.status = status_of(line);
            hop.location.reset();
            hop.content_lengths.clear();
            hop.chunked = false;
        } else if (line.empty()) {
            return end_of_head(hop) ? length : 0;
        } else {
            header_field(hop, line);
        }
    } catch (...) {
        hop.failed = true;
        return 0;
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    if (!hop.final_head || length == 0) {
        return length;  // a redirect's own body is dropped
    }
    try {
        if (!hop.handler.on_body({reinterpret_cast<const std::uint8_t*>(data), length})) {
            hop.stopped = true;
            return 0;
        }
    } catch (...) {
        hop.failed = true;
        return 0;
    }
    hop.body_bytes += length;
    return length;
}

// A body its head does not frame: Content-Length lines that give no one valid
// length, or a body that ended before that length. libcurl takes the first
// digits of the last line and reads up to the close past a length it cannot
// hold, and calls what it got complete.
bool framing_broken(const Hop& hop, Method method) {
    if (method == Method::Head || hop.chunked || hop.status == 204 || hop.status == 304 ||
        hop.content_lengths.empty()) {
        return false;
    }
    const auto length = framed_length(hop.content_lengths);
    return !length || hop.body_bytes < *length;
}

// libcurl refuses a head itself, after its status line, over a length it
// cannot read at all ("-1", "x"): an answer came that cannot be framed.
bool head_refused(const Hop& hop, CURLcode result) {
    return result == CURLE_WEIRD_SERVER_REPLY && is_success(hop.status);
}

bool prepare(CURL* curl, Method method, const Address& address, const std::string& proxy,
             Hop& hop) {
    return curl_easy_setopt(curl, CURLOPT_URL, address.url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
           (method == Method::Head ? curl_easy_setopt(curl, CURLOPT_NOBODY, 1L)
                                   : curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop) == CURLE_OK;
}

}  // namespace

Outcome send_request(HttpClient& client, Method method, std::string_view url,
                     const ResponseHandler& handler) {
    CURL* curl = client.state().curl.get();
    auto address = parse_address(url);
    if (!curl || !address) {
        return Outcome::NoResponse;
    }
    for (int redirects = 0;; ++redirects) {
        Hop hop{curl, handler};
        const auto proxy = proxy_for(client.state().proxies, address->scheme, address->host);
        if (!prepare(curl, method, *address, proxy, hop)) {
            return Outcome::NoResponse;
        }
        const CURLcode result = curl_easy_perform(curl);
        if (hop.redirect) {
            if (result != CURLE_OK || redirects == MAX_REDIRECTS) {
                return Outcome::NoResponse;
            }
            address = resolve_redirect(*address, *hop.location);
            if (!address) {
                return Outcome::NoResponse;
            }
            continue;
        }
        if (!hop.final_head) {
            return head_refused(hop, result) ? Outcome::BodyFailed : Outcome::NoResponse;
        }
        if (hop.failed) {
            return Outcome::BodyFailed;
        }
        if (hop.stopped) {
            return Outcome::Stopped;
        }
        return result == CURLE_OK && !framing_broken(hop, method) ? Outcome::Complete
                                                                  : Outcome::BodyFailed;
    }
}

}  // namespace velto
