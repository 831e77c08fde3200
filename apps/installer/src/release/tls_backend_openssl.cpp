// libcurl on OpenSSL (the Linux build).
#include <openssl/ssl.h>

#include "platform/environment.hpp"
#include "release/tls_backend.hpp"

namespace velto {

namespace {

// libcurl writes the TLS secrets to the file SSLKEYLOGFILE names through
// OpenSSL's key log callback. It installs that callback before it calls this
// one, which takes it away again.
CURLcode drop_key_log(CURL*, void* ssl_ctx, void*) {
    SSL_CTX_set_keylog_callback(static_cast<SSL_CTX*>(ssl_ctx), nullptr);
    return CURLE_OK;
}

}  // namespace

bool set_tls_backend_options(CURL* curl) {
    return curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, drop_key_log) == CURLE_OK;
}

// libcurl opens the key log file for appending while it starts (at
// curl_global_init or the first easy handle), following links, before any
// option of ours can apply; a FIFO that nobody reads blocks that open for
// ever. It learns the name from the environment alone, so the name goes.
void prepare_tls_backend() {
    platform::remove_environment_variable("SSLKEYLOGFILE");
}

}  // namespace velto
