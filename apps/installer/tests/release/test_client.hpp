#pragma once

#include <string>

#include "release/client_state.hpp"
#include "release/settings.hpp"

namespace velto::test {

// A client with the built-in settings but no proxy, whatever the environment says.
inline HttpClient direct_client() {
    return build_client_with({std::string(built_in_root_certificates()), {}, true});
}

}  // namespace velto::test
