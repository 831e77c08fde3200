// libcurl on Schannel (the Windows build).
#include "release/tls_backend.hpp"

namespace velto {

bool set_tls_backend_options(CURL* curl) {
    // With the built-in roots handed over as a blob, libcurl checks the chain
    // against them alone; it would still ask revocation servers, which a
    // network that blocks them turns into a failure of every request. No
    // CURLSSLOPT_NATIVE_CA: the Windows store stays out.
    return curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NO_REVOKE}) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, long{CURLSSLOPT_NO_REVOKE}) ==
               CURLE_OK;
}

// libcurl on Schannel keeps no key log: the environment stays as it is.
void prepare_tls_backend() {}

}  // namespace velto
