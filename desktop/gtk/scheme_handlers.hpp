#pragma once

// The URI schemes' side of the web view: the app scheme (the embedded front
// end, and command POSTs handed to the bridge) and the file schemes vxfile,
// vxthumb and vxasset, answered from the blocking pool.

#include <string_view>

#include <webkit2/webkit2.h>

namespace veltro::shell {

class GtkShell;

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
