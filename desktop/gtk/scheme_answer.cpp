/*
 * Translates between the program's plain scheme types and WebKit's objects, in both directions.
 * The answer is built and handed over on the main thread; a caller on another thread goes through
 * the main queue, which ends in the same function.
 */
#include "gtk/scheme_answer.hpp"

#include <utility>

#include "gtk/main_queue.hpp"

namespace veltro::shell {

void finish_scheme_request(WebKitURISchemeRequest* request, const desktop::SchemeResponse& response) {
  // g_bytes_new copies the body, so WebKit can go on reading the stream after `response` is gone.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status),
                                        response.status == 200 ? "OK" : "Not Found");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The type is set on the answer itself and also stays among the headers below.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // Only the local references end here; the answer holds the stream, and the stream holds the
  // bytes.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_scheme_request_on_main(WebKitURISchemeRequest* request, desktop::SchemeResponse response) {
  // The task owns the response but holds a bare request pointer, so the caller must already have
  // taken the reference that is released after finishing.
  post_to_main([request, response = std::move(response)] {
    finish_scheme_request(request, response);
    g_object_unref(request);
  });
}

desktop::HeaderList request_headers(WebKitURISchemeRequest* request) {
  desktop::HeaderList list;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return list;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<desktop::HeaderList*>(data)->emplace_back(name, value);
      },
      &list);
  return list;
}

}  // namespace veltro::shell
