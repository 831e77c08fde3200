// HTTP header collections of requests and responses, and their iterator.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com.hpp"

namespace standin {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// "Name: value" lines joined by CR LF, as CreateWebResourceResponse takes
// them. A line without a colon is recorded and left out.
HeaderList parse_headers(std::wstring_view text);

// The collections share their list with the request or response they
// belong to, so changes through either are seen by both.
ICoreWebView2HttpRequestHeaders* make_request_headers(std::shared_ptr<HeaderList> list);
ICoreWebView2HttpResponseHeaders* make_response_headers(std::shared_ptr<HeaderList> list);

}  // namespace standin
