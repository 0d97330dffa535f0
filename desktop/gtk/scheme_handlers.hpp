#pragma once

// The URI schemes' side of the web view: answering a scheme request, the app
// scheme (the embedded front end, and command POSTs handed to the bridge) and
// the file schemes vxfile, vxthumb and vxasset, answered from the blocking
// pool.

#include <string_view>

#include <webkit2/webkit2.h>

#include "schemes.hpp"

namespace veltro::shell {

class GtkShell;

// Finishes `request` with `response` (main thread).
void finish_scheme_request(WebKitURISchemeRequest* request, const desktop::SchemeResponse& response);
// Answers from any thread: the request is finished on the main thread, then
// the reference taken for the answer is released.
void finish_scheme_request_on_main(WebKitURISchemeRequest* request, desktop::SchemeResponse response);

// The request's HTTP headers in their order.
desktop::HeaderList request_headers(WebKitURISchemeRequest* request);

// What a file scheme's handler is registered with.
struct FileSchemeBinding {
  GtkShell* shell;
  std::string_view scheme;
};

// The handler of vxfile, vxthumb and vxasset; `data` is a FileSchemeBinding.
void on_file_scheme_request(WebKitURISchemeRequest* request, gpointer data);
// The handler of the app scheme; `data` is the GtkShell.
void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace veltro::shell
