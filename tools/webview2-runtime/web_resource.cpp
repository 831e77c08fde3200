#include "web_resource.hpp"

#include <shlwapi.h>

#include "deferral.hpp"
#include "reads.hpp"
#include "record.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// The request as the program sees it; uri, method and content may each be replaced through their
// put slots.
struct Request : Object<Request, ICoreWebView2WebResourceRequest> {
    static constexpr const char* NAME = "request";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2WebResourceRequest};

    std::wstring uri;
    std::wstring method;
    Ref<IStream> content;
    std::shared_ptr<HeaderList> headers;

    // Takes the request by reference and moves its uri, method and headers out, so the caller's
    // AskedRequest is left without them.
    explicit Request(AskedRequest& asked)
        : uri(std::move(asked.uri)),
          method(std::move(asked.method)),
          headers(std::make_shared<HeaderList>(std::move(asked.headers))) {
        // An empty body leaves content unset instead of making a zero-length stream.
        if (!asked.body.empty()) {
            content = Ref<IStream>::adopt(
                SHCreateMemStream(reinterpret_cast<const BYTE*>(asked.body.data()),
                                  static_cast<UINT>(asked.body.size())));
        }
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
                return give_text("request.get_Uri", out, of(self)->uri);
            };
            v.put_Uri = [](ICoreWebView2WebResourceRequest* self, LPCWSTR value) -> HRESULT {
                if (const HRESULT refused = enter("request.put_Uri", utf8(value));
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->uri = value;
                return S_OK;
            };
            v.get_Method = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
                return give_text("request.get_Method", out, of(self)->method);
            };
            v.put_Method = [](ICoreWebView2WebResourceRequest* self, LPCWSTR value) -> HRESULT {
                if (const HRESULT refused = enter("request.put_Method", utf8(value));
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->method = value;
                return S_OK;
            };
            v.get_Content = [](ICoreWebView2WebResourceRequest* self, IStream** out) -> HRESULT {
                return give("request.get_Content", out, of(self)->content);
            };
            v.put_Content = [](ICoreWebView2WebResourceRequest* self, IStream* value) -> HRESULT {
                // Only the fact of the call is recorded, not the stream.
                if (const HRESULT refused = enter("request.put_Content"); FAILED(refused)) {
                    return refused;
                }
                of(self)->content = Ref<IStream>(value);
                return S_OK;
            };
            // Each call is made over the request's shared header list, so headers the program sets
            // here stay with the request.
            v.get_Headers = [](ICoreWebView2WebResourceRequest* self,
                               ICoreWebView2HttpRequestHeaders** out) -> HRESULT {
                if (const HRESULT refused = read("request.get_Headers", out); FAILED(refused)) {
                    return refused;
                }
                *out = make_request_headers(of(self)->headers);
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

// A response, either made empty by get_Response or built from the program's arguments by
// make_response.
struct Response : Object<Response, ICoreWebView2WebResourceResponse> {
    static constexpr const char* NAME = "response";
    static constexpr const IID* IIDS[] = {&IID_IUnknown, &IID_ICoreWebView2WebResourceResponse};

    Ref<IStream> content;
    int status;
    std::wstring reason;
    std::shared_ptr<HeaderList> headers;

    // The body stream is held through a Ref, and the headers go into a shared list that each
    // headers object handed out is made over.
    Response(IStream* body, int code, std::wstring phrase, HeaderList list)
        : content(body),
          status(code),
          reason(std::move(phrase)),
          headers(std::make_shared<HeaderList>(std::move(list))) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_Content = [](ICoreWebView2WebResourceResponse* self, IStream** out) -> HRESULT {
                return give("response.get_Content", out, of(self)->content);
            };
            v.put_Content = [](ICoreWebView2WebResourceResponse* self, IStream* value) -> HRESULT {
                if (const HRESULT refused = enter("response.put_Content"); FAILED(refused)) {
                    return refused;
                }
                of(self)->content = Ref<IStream>(value);
                return S_OK;
            };
            v.get_Headers = [](ICoreWebView2WebResourceResponse* self,
                               ICoreWebView2HttpResponseHeaders** out) -> HRESULT {
                if (const HRESULT refused = read("response.get_Headers", out); FAILED(refused)) {
                    return refused;
                }
                *out = make_response_headers(of(self)->headers);
                return S_OK;
            };
            v.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) -> HRESULT {
                return give("response.get_StatusCode", out, of(self)->status);
            };
            v.put_StatusCode = [](ICoreWebView2WebResourceResponse* self, int value) -> HRESULT {
                // The status is recorded as its number; no range is checked.
                if (const HRESULT refused = enter("response.put_StatusCode", value);
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->status = value;
                return S_OK;
            };
            v.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self,
                                    LPWSTR* out) -> HRESULT {
                return give_text("response.get_ReasonPhrase", out, of(self)->reason);
            };
            v.put_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self,
                                    LPCWSTR value) -> HRESULT {
                if (const HRESULT refused = enter("response.put_ReasonPhrase", utf8(value));
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->reason = value;
                return S_OK;
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

// Arguments of one request event: the request, the response the program fills in or puts, and the
// Answer that reports it.
struct RequestedArgs : Object<RequestedArgs, ICoreWebView2WebResourceRequestedEventArgs> {
    static constexpr const char* NAME = "web resource requested arguments";
    static constexpr const IID* IIDS[] = {&IID_IUnknown,
                                          &IID_ICoreWebView2WebResourceRequestedEventArgs};

    Ref<ICoreWebView2WebResourceRequest> request;
    Ref<ICoreWebView2WebResourceResponse> response;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    // Copied from AskedRequest; when set, GetDeferral fails.
    bool deferral_fails;
    std::shared_ptr<Answer> answer;

    explicit RequestedArgs(AskedRequest& asked)
        : request(Ref<ICoreWebView2WebResourceRequest>::adopt(new Request(asked))),
          context(asked.context),
          deferral_fails(asked.deferral_fails) {
        static Vtbl vtbl = [] {
            Vtbl v = unknown_vtable();
            v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                               ICoreWebView2WebResourceRequest** out) -> HRESULT {
                return give("web_resource_requested.get_Request", out, of(self)->request);
            };
            v.get_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                ICoreWebView2WebResourceResponse** out) -> HRESULT {
                if (const HRESULT refused = read("web_resource_requested.get_Response", out);
                    FAILED(refused)) {
                    return refused;
                }
                // The real runtime hands out an empty response to fill in.
                RequestedArgs* args = of(self);
                // Made on the first read only and then kept, so later reads return the same
                // response and a program that only fills it in has its changes seen by the Answer.
                if (!args->response) {
                    args->response = Ref<ICoreWebView2WebResourceResponse>::adopt(
                        new Response(nullptr, 200, L"OK", {}));
                }
                *out = args->response.share();
                return S_OK;
            };
            // Replaces any response get_Response made; the last one put is what the Answer
            // reports.
            v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                ICoreWebView2WebResourceResponse* value) -> HRESULT {
                if (const HRESULT refused = enter("web_resource_requested.put_Response");
                    FAILED(refused)) {
                    return refused;
                }
                of(self)->response = Ref<ICoreWebView2WebResourceResponse>(value);
                return S_OK;
            };
            v.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                               ICoreWebView2Deferral** out) -> HRESULT {
                if (const HRESULT refused = read("web_resource_requested.GetDeferral", out);
                    FAILED(refused)) {
                    return refused;
                }
                // Logged as a "failed" line rather than a "refused" one, so this asked-for failure
                // does not fail the test; the out-pointer is cleared.
                if (of(self)->deferral_fails) {
                    record({{"failed", "GetDeferral"}});
                    *out = nullptr;
                    return E_FAIL;
                }
                *out = of(self)->answer->defer();
                return S_OK;
            };
            v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
                return give("web_resource_requested.get_ResourceContext", out, of(self)->context);
            };
            return v;
        }();
        lpVtbl = &vtbl;
    }
};

// Base64 with padding, four characters for every three bytes: "M" gives "TQ==", "Ma" gives "TWE=",
// and an empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Runs while at least three bytes remain from i; afterwards i starts the zero, one or two
    // trailing bytes handled below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {ALPHABET[n >> 18], ALPHABET[n >> 12 & 63], ALPHABET[n >> 6 & 63], ALPHABET[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {ALPHABET[n >> 18], ALPHABET[n >> 12 & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {ALPHABET[n >> 18], ALPHABET[n >> 12 & 63], ALPHABET[n >> 6 & 63], '='};
    }
    return out;
}

// Collects a stream's bytes in 16 KiB reads until Read fails or returns nothing; a null stream
// gives no bytes.
std::string read_all(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) {
        return bytes;
    }
    char chunk[16384];
    ULONG got = 0;
    while (SUCCEEDED(stream->lpVtbl->Read(stream, chunk, sizeof(chunk), &got)) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

}  // namespace

// A null reason or header text counts as empty; the caller receives the new object as a raw
// pointer.
ICoreWebView2WebResourceResponse* make_response(IStream* content, int status, LPCWSTR reason,
                                                LPCWSTR headers) {
    return new Response(content, status, reason != nullptr ? reason : L"",
                        parse_headers(headers != nullptr ? headers : L""));
}

// The callback reads the response at the moment the answer is given, which is null if the program
// neither read nor put one.
RequestEvent make_request_event(AskedRequest asked,
                                std::function<void(ICoreWebView2WebResourceResponse*)> answered) {
    auto* args = new RequestedArgs(asked);
    auto event = RequestEvent{Ref<ICoreWebView2WebResourceRequestedEventArgs>::adopt(args), {}};
    // The answer keeps the arguments until it is given.
    event.answer = std::make_shared<Answer>([held = event.args, answered = std::move(answered)] {
        answered(RequestedArgs::of(held.get())->response.get());
    });
    args->answer = event.answer;
    return event;
}

// Builds status, reason, headers, has_content and body_base64: a 404 "Not Found" with no headers
// and no stream gives headers [], has_content false and an empty body_base64.
nlohmann::json describe_response(ICoreWebView2WebResourceResponse* response) {
    int status = 0;
    response->lpVtbl->get_StatusCode(response, &status);
    LPWSTR reason = nullptr;
    response->lpVtbl->get_ReasonPhrase(response, &reason);
    nlohmann::json out = {{"status", status}, {"reason", utf8(reason ? reason : L"")}};
    CoTaskMemFree(reason);

    nlohmann::json headers = nlohmann::json::array();
    Ref<ICoreWebView2HttpResponseHeaders> collection;
    Ref<ICoreWebView2HttpHeadersCollectionIterator> it;
    // If either the headers or their iterator cannot be had, headers stays an empty array.
    if (SUCCEEDED(response->lpVtbl->get_Headers(response, collection.put())) &&
        SUCCEEDED(collection->lpVtbl->GetIterator(collection.get(), it.put()))) {
        BOOL has = FALSE;
        // Walks the iterator from its first header; each header becomes a two-element [name,
        // value] array, and both strings are freed once copied.
        for (it->lpVtbl->get_HasCurrentHeader(it.get(), &has); has;
             it->lpVtbl->MoveNext(it.get(), &has)) {
            LPWSTR name = nullptr;
            LPWSTR value = nullptr;
            it->lpVtbl->GetCurrentHeader(it.get(), &name, &value);
            headers.push_back({utf8(name), utf8(value)});
            CoTaskMemFree(name);
            CoTaskMemFree(value);
        }
    }
    out["headers"] = std::move(headers);

    Ref<IStream> content;
    response->lpVtbl->get_Content(response, content.put());
    out["has_content"] = static_cast<bool>(content);
    out["body_base64"] = base64(read_all(content.get()));
    return out;
}

}  // namespace standin
