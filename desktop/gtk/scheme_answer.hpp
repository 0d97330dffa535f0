#pragma once

// Answering a request of one of the web view's URI schemes: what both the
// scheme handlers and the command bridge (commands POSTed to the app scheme)
// need of a request.

#include <webkit2/webkit2.h>

#include "schemes.hpp"

namespace veltro::shell {

// Finishes `request` with `response` (main thread).
void finish_scheme_request(WebKitURISchemeRequest* request, const desktop::SchemeResponse& response);
// Answers from any thread: the request is finished on the main thread, then
// the reference taken for the answer is released.
void finish_scheme_request_on_main(WebKitURISchemeRequest* request, desktop::SchemeResponse response);

// The request's HTTP headers in their order.
desktop::HeaderList request_headers(WebKitURISchemeRequest* request);

}  // namespace veltro::shell
