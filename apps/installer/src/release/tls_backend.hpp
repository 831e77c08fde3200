#pragma once

#include <curl/curl.h>

namespace velto {

// The options the TLS library under libcurl needs beyond the common ones, so
// that trust rests on the built-in roots alone, no revocation server is asked
// and no TLS secret leaves the process. One implementation per library.
bool set_tls_backend_options(CURL* curl);

// What the process must do before libcurl starts its TLS library, so that
// the library opens no file of its own. Once, at start, before other threads.
void prepare_tls_backend();

}  // namespace velto
