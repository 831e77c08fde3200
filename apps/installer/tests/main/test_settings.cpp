// Linked into each test program in place of the build's own settings, which
// then stay out of the link: the loopback server's address is known only once
// the program runs.
#include "loopback_release.hpp"
#include "release/settings.hpp"

namespace velto {

// The test program's built-in settings, in place of the build's own: the
// loopback server and the tests' key. No root certificates: only http is served.
const std::string_view RELEASE_SERVER_URL = test::LoopbackRelease::instance().base_url();
const std::string_view SIGNING_PUBLIC_KEY = test::test_public_key();
std::string_view built_in_root_certificates() {
    return {};
}

}  // namespace velto
