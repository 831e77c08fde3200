// A page request as the web view hands it to the program, and the response
// the program makes for it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "com.hpp"
#include "headers.hpp"

namespace standin {

struct AskedRequest {
    std::wstring uri;
    std::wstring method;
    HeaderList headers;
    std::string body;  // none for an empty body, as for a GET
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
    bool deferral_fails = false;  // a test's way to a request that cannot wait
};

// CreateWebResourceResponse of the environment.
ICoreWebView2WebResourceResponse* make_response(IStream* content, int status, LPCWSTR reason,
                                                LPCWSTR headers);

class Answer;

// The event's arguments, and when the program has answered: `answered` then
// gets the response the program set (none when it set none).
struct RequestEvent {
    Ref<ICoreWebView2WebResourceRequestedEventArgs> args;
    std::shared_ptr<Answer> answer;
};
RequestEvent make_request_event(AskedRequest asked,
                                std::function<void(ICoreWebView2WebResourceResponse*)> answered);

// What a response holds, read through its interface: status, reason,
// headers (pairs in order) and the body from the stream's position on.
nlohmann::json describe_response(ICoreWebView2WebResourceResponse* response);

}  // namespace standin
