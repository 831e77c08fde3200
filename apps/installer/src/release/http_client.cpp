#include "release/http_client.hpp"

#include <limits>

#include "platform/environment.hpp"
#include "release/client_state.hpp"
#include "release/settings.hpp"
#include "release/tls_backend.hpp"

namespace velto {

namespace {

constexpr long KEEPALIVE_SECONDS = 15;
// Large receive buffers: an installer of hundreds of MiB arrives in fewer,
// larger chunks (libcurl's own tool reads 100 KiB at a time).
constexpr long RECEIVE_BUFFER_BYTES = 512 * 1024;

// A CA folder option that the TLS backend lacks (Schannel has none) is off already.
bool ca_path_off(CURL* curl, CURLoption option) {
    const CURLcode result = curl_easy_setopt(curl, option, nullptr);
    return result == CURLE_OK || result == CURLE_NOT_BUILT_IN;
}

// libcurl cannot switch its connect time-out off: 0 means its default of
// 300 s. No limit is therefore the longest it takes, LONG_MAX ms, which it
// holds as UINT_MAX ms (49 days) where long has 64 bits and as 24 days where
// it has 32 (Windows).
constexpr long NO_CONNECT_TIMEOUT_MS = std::numeric_limits<long>::max();

// The connect time-out handed to libcurl, in milliseconds.
long connect_timeout_ms(bool own_settings) {
    if (!own_settings) {
        return NO_CONNECT_TIMEOUT_MS;
    }
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(HTTP_CONNECT_TIMEOUT).count());
}

bool set_all(CURL* curl, const ClientSettings& settings, bool own_settings, long connect_timeout) {
    curl_blob roots{const_cast<char*>(settings.root_certificates.data()),
                    settings.root_certificates.size(), CURL_BLOB_COPY};
    // Redirects are followed by our own code, so that every hop gets the
    // proxy our rules choose; curl never reads proxy variables itself (an
    // empty proxy and no-proxy list stop that).
    bool ok =
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, KEEPALIVE_SECONDS) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, KEEPALIVE_SECONDS) == CURLE_OK &&
        // Only the built-in roots: the system bundle and folder are switched off.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
        ca_path_off(curl, CURLOPT_CAPATH) &&
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, nullptr) == CURLE_OK &&
        ca_path_off(curl, CURLOPT_PROXY_CAPATH) &&
        curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &roots) == CURLE_OK &&
        set_tls_backend_options(curl) && curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "") == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES) == CURLE_OK;
    if (ok && own_settings) {
        const std::string agent(SETUP_USER_AGENT);
        ok = curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
    }
    return ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout) == CURLE_OK;
}

// Gives `state` a handle configured with or without our own settings, and
// the connect time-out that handle got; false when it cannot be configured.
bool configure(HttpClient::State& state, const ClientSettings& settings, bool own_settings) {
    const long connect_timeout = connect_timeout_ms(own_settings);
    CurlHandle curl(curl_easy_init());
    if (!curl || !set_all(curl.get(), settings, own_settings, connect_timeout)) {
        return false;
    }
    state.curl = std::move(curl);
    state.connect_timeout_ms = connect_timeout;
    return true;
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

ClientSettings built_in_client_settings() {
    return {std::string(built_in_root_certificates()),
            read_proxy_settings(platform::environment_variable), true};
}

HttpClient build_client_with(const ClientSettings& settings) {
    auto state = std::make_unique<HttpClient::State>();
    state->proxies = settings.proxies;
    if (!settings.own_settings || !configure(*state, settings, true)) {
        configure(*state, settings, false);
    }
    return HttpClient(std::move(state));
}

HttpClient build_client() {
    return build_client_with(built_in_client_settings());
}

void prepare_http_clients() {
    prepare_tls_backend();
}

}  // namespace velto
