// The web view's requests under the page origin, answered from the embedded
// page files, and under the channel origin, which carries the page's
// commands and shell operations.
#include <shlwapi.h>

#include "platform/win32/wide.hpp"
#include "shell/page_messages.hpp"
#include "shell/page_request.hpp"
#include "shell/win32/core.hpp"

namespace velto::shell {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every channel answer, refusals too: without the page origin allowed, the
// browser hides the answer and the page sees a bare network failure.
Headers channel_headers(std::string content_type) {
    // Both the JSON replies and the plain-text refusals go through here, so each answer carries
    // the same origin permission.
    return {{"Content-Type", std::move(content_type)},
            {"Access-Control-Allow-Origin", std::string(PAGE_ORIGIN)}};
}

// Only the statuses this file sends are named; anything else, the 500 refusal included, reads as
// "Internal Server Error".
const char* reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 403:
            return "Forbidden";
        case 405:
            return "Method Not Allowed";
        default:
            return "Internal Server Error";
    }
}

// A response of the web view's own kind; on the window thread only.
ComPtr<ICoreWebView2WebResourceResponse> make_response(Core& core, int status,
                                                       const Headers& headers,
                                                       const std::string& body) {
    // The headers become "Name: value" lines joined by CRLF with no separator after the last one,
    // the single string CreateWebResourceResponse takes.
    std::string lines;
    for (const auto& [name, value] : headers) {
        lines += (lines.empty() ? "" : "\r\n") + name + ": " + value;
    }
    ComPtr<IStream> stream;
    // SHCreateMemStream copies the body into its own stream, so `body` need not outlive the
    // response; Attach takes the returned reference without adding another.
    stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                    static_cast<UINT>(body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    // Without an environment, or when the stream could not be made, the response stays null and
    // respond sets nothing on the request.
    if (core.environment != nullptr && stream != nullptr) {
        core.environment->CreateWebResourceResponse(
            stream.Get(), status, platform::win32::to_wide(reason_phrase(status)).c_str(),
            platform::win32::to_wide(lines).c_str(), &response);
    }
    return response;
}

void respond(Core& core, ICoreWebView2WebResourceRequestedEventArgs& args, int status,
             const Headers& headers, const std::string& body) {
    if (const auto response = make_response(core, status, headers, body)) {
        args.put_Response(response.Get());
    }
}

// The stream is read in 16 KiB pieces until a read fails or returns no bytes; a null stream, a
// request without content, gives an empty body.
std::string read_all(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) {
        return bytes;
    }
    char buffer[16384];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// A header collection that cannot be read, an absent name and a failed read all give nullopt;
// answer_channel lets a request with no Origin header through on the source check alone.
std::optional<std::string> header(ICoreWebView2WebResourceRequest& request, const wchar_t* name) {
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    BOOL present = FALSE;
    if (FAILED(request.get_Headers(&headers)) || FAILED(headers->Contains(name, &present)) ||
        !present) {
        return std::nullopt;
    }
    CoString value;
    if (FAILED(headers->GetHeader(name, value.put()))) {
        return std::nullopt;
    }
    return platform::win32::from_wide(value.view());
}

// No view, or a source that cannot be read, gives an empty string, which never starts with the
// page origin, so the channel refuses.
std::string source_of(const Core& core) {
    CoString source;
    if (core.view == nullptr || FAILED(core.view->get_Source(source.put()))) {
        return {};
    }
    return platform::win32::from_wide(source.view());
}

// Answers one channel request once, on the window thread, whichever thread
// answers; the request waits on its deferral until then.
class ChannelReply final : public ReplyChannel {
  public:
    // Pending lives on the heap behind a raw pointer so it can be handed to the posted task, which
    // takes ownership on the window thread.
    ChannelReply(Core& core, ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
                 ComPtr<ICoreWebView2Deferral> deferral)
        : core_(core), pending_(new Pending{std::move(args), std::move(deferral)}) {}

    // A reply dropped without send still answers, with a failure, so the deferral is completed and
    // the page's request does not hang.
    ~ChannelReply() override {
        if (pending_ != nullptr) {
            answer(core_, pending_, false, R"("the command gave no answer")");
        }
    }

    // pending_ is cleared before answering so the destructor does not answer a second time.
    void send(bool ok, std::string json) override {
        Pending* pending = pending_;
        pending_ = nullptr;
        answer(core_, pending, ok, std::move(json));
    }

  private:
    // Touched and released on the window thread only.
    struct Pending {
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
    };

    // The envelope is built on the calling thread; the HTTP status is 200 whether or not `ok`
    // holds, since the envelope carries the outcome. The deferral is completed only after the
    // response has been set.
    static void answer(Core& core, Pending* pending, bool ok, std::string json) {
        post_to_window(core, [&core, pending, body = reply_envelope(ok, std::move(json))] {
            std::unique_ptr<Pending> owned(pending);
            respond(core, *owned->args.Get(), 200, channel_headers("application/json"), body);
            owned->deferral->Complete();
        });
    }

    Core& core_;
    Pending* pending_;
};

void refuse(Core& core, ICoreWebView2WebResourceRequestedEventArgs& args, int status,
            const std::string& text) {
    respond(core, args, status, channel_headers("text/plain"), text);
}

void answer_channel(Core& core, ICoreWebView2WebResourceRequestedEventArgs* args,
                    ICoreWebView2WebResourceRequest& request) {
    CoString method;
    if (FAILED(request.get_Method(method.put())) || method.view() != L"POST") {
        refuse(core, *args, 405, "the channel takes POST only");
        return;
    }
    // Only the program's own page speaks to the host.
    const std::string source = source_of(core);
    const auto origin = header(request, L"Origin");
    // Refused when an Origin header is present and differs from the page origin, or when the view
    // is not showing a page under that origin.
    if ((origin && *origin != PAGE_ORIGIN) || !source.starts_with(std::string(PAGE_ORIGIN) + "/")) {
        refuse(core, *args, 403, "the channel answers only the program's own page");
        return;
    }
    ComPtr<IStream> content;
    request.get_Content(&content);
    const std::string body = read_all(content.Get());

    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral is taken before the reply is built; without one the request gets an immediate
    // 500.
    if (FAILED(args->GetDeferral(&deferral))) {
        refuse(core, *args, 500, "the request cannot wait for its answer");
        return;
    }
    // The handler may keep copies of the reply; once the last copy goes, ChannelReply's destructor
    // answers any request still unanswered.
    Reply reply(std::make_shared<ChannelReply>(core, args, std::move(deferral)));
    // The window is read once; if it is already gone, the message handlers get no window settings.
    const HWND window = core.window.load();
    // Each action only posts its work, so it runs on the window thread whatever thread calls it;
    // close goes through WM_CLOSE, the window's usual closing path.
    const WindowActions actions{
        [&core] { post_to_window(core, [&core] { ShowWindow(core.window.load(), SW_MINIMIZE); }); },
        [&core] {
            post_to_window(core, [&core] { PostMessageW(core.window.load(), WM_CLOSE, 0, 0); });
        },
        [&core] {
            // The move loop runs after this request's handler has returned.
            post_to_window(core, [&core] {
                // Releasing the capture and then sending a caption click starts the system's move
                // loop, as if the title bar were dragged.
                ReleaseCapture();
                SendMessageW(core.window.load(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
            });
        },
        [&core] {
            post_to_window(core, [&core] {
                const HWND w = core.window.load();
                // A maximised window is restored and any other is maximised.
                ShowWindow(w, IsZoomed(w) ? SW_RESTORE : SW_MAXIMIZE);
            });
        },
    };
    const MessageTargets targets{core.settings, window != nullptr ? core.window_settings : nullptr,
                                 source,        core.commands,
                                 core.handler,  core.handle,
                                 core.state,    core.runtime,
                                 actions};
    handle_page_message(body, targets, reply);
}

void answer_page(Core& core, ICoreWebView2WebResourceRequestedEventArgs* args,
                 const std::string& uri) {
    // The page files answer with their own status and headers, without the channel's origin
    // header.
    const PageResponse response = answer_page_request(core.settings, uri);
    respond(core, *args, response.status, response.headers, response.body);
}

bool under(std::string_view uri, std::string_view origin) {
    return uri.starts_with(origin) &&
           (uri.size() == origin.size() ||
            std::string_view("/?#").find(uri[origin.size()]) != std::string_view::npos);
}

}  // namespace

void serve_requests_of(Core& core, ICoreWebView2& view) {
    // One filter for each origin, covering every path under it and every kind of resource.
    for (const std::string_view origin : {PAGE_ORIGIN, CHANNEL_ORIGIN}) {
        const std::wstring filter = platform::win32::to_wide(std::string(origin) + "/*");
        view.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    EventRegistrationToken token;
    view.add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [&core](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                CoString uri;
                // A request whose URI cannot be read gets no response from this handler.
                if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(uri.put()))) {
                    return S_OK;
                }
                const std::string address = platform::win32::from_wide(uri.view());
                // The channel origin is tested first; a request under neither origin gets no
                // response here.
                if (under(address, CHANNEL_ORIGIN)) {
                    answer_channel(core, args, *request.Get());
                } else if (under(address, PAGE_ORIGIN)) {
                    answer_page(core, args, address);
                }
                return S_OK;
            })
            .Get(),
        &token);
}

}  // namespace velto::shell
