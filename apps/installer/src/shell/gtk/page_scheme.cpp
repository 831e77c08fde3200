/*
 * Serves requests for the page scheme from answer_page_request, turning its status, headers and
 * body into a WebKit scheme response.
 */
#include <libsoup/soup.h>

#include "shell/gtk/core.hpp"
#include "shell/page_request.hpp"

namespace velto::shell {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& core = *static_cast<Core*>(data);
    PageResponse response =
        answer_page_request(core.settings, webkit_uri_scheme_request_get_uri(request));

    // The body moves into a heap string owned by the GBytes, and the free function deletes it when
    // the last reference to the bytes goes.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, response.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // Content-Type is also set as the response's content type, besides being sent among the
        // headers.
        if (name == "Content-Type") {
            webkit_uri_scheme_response_set_content_type(reply, value.c_str());
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    // After finishing, the function drops only its own references on the response, the stream and
    // the bytes.
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(const std::shared_ptr<Core>& core, WebKitWebContext* context) {
    const std::string scheme(PAGE_SCHEME);
    // The core lives as long as the process, like the context.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, core.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marks the scheme as secure and as CORS-enabled for the whole context the view uses.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velto::shell
