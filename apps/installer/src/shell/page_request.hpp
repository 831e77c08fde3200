#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app_settings.hpp"

namespace velto::shell {

#ifdef _WIN32
// WebView2 hands the shell every request under an http origin on a local
// host name, so nothing listens there.
inline constexpr std::string_view PAGE_ORIGIN = "http://velto.localhost";
#else
// WebKitGTK cannot serve embedded files under http, so the page lives under
// a scheme of the shell's own.
inline constexpr std::string_view PAGE_SCHEME = "velto";
inline constexpr std::string_view PAGE_ORIGIN = "velto://localhost";
#endif

struct PageResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The Content-Type of a served file: by the path's extension, the font by its
// "wOF2" signature.
std::string page_content_type(std::string_view path, std::string_view bytes);

// `policy` with the script digests added to script-src after its 'self'.
std::string policy_with_script_digests(std::string_view policy,
                                       const std::vector<std::string>& digests);

// The answer to one request of the page for `uri`: the file itself, else the
// path + ".html", the path + "/index.html", then index.html; status 500 with
// the error text when nothing can be served.
PageResponse answer_page_request(const AppSettings& settings, std::string_view uri);

}  // namespace velto::shell
