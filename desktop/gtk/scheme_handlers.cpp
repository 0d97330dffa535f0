/*
 * Answers the web view's requests along two paths. A file request is copied into plain data on the
 * main thread, served on the blocking pool and finished back on the main thread through the main
 * queue. An app request is decided within its handler: a command path goes to the bridge, and any
 * other path is looked up among the embedded assets. Each refusal is an answer as well, because a
 * request left unfinished would keep the page waiting.
 */
#include "gtk/scheme_handlers.hpp"

#include <memory>
#include <string>
#include <utility>

#include "assets/assets.hpp"
#include "gtk/bridge_text.hpp"
#include "gtk/command_bridge.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/scheme_answer.hpp"
#include "schemes.hpp"

namespace veltro::shell {

namespace {

// Copies all that the pool task needs, so that the task does not read the WebKit request from
// another thread. A missing method counts as GET, a missing address as "/".
desktop::SchemeRequest scheme_request_of(WebKitURISchemeRequest* request) {
  desktop::SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  out.uri = uri != nullptr ? uri : "/";
  out.headers = request_headers(request);
  return out;
}

// One file-scheme request in flight. Whatever happens to the task (done,
// dropped at shutdown), the web view gets exactly one answer.
class PendingSchemeRequest {
 public:
  // Takes the reference that finish_scheme_request_on_main gives back. The class has no unref of
  // its own, so each object must answer exactly once.
  PendingSchemeRequest(WebKitURISchemeRequest* request, std::string origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
  // Runs when the last shared owner goes, on whichever thread that is, which is why the answer
  // travels through the main queue.
  ~PendingSchemeRequest() {
    if (!answered_) answer(desktop::not_found_response(origin_));
  }
  PendingSchemeRequest(const PendingSchemeRequest&) = delete;
  PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;

  void answer(desktop::SchemeResponse response) {
    // Set before posting, so the destructor does not answer again and release a reference that is
    // no longer held.
    answered_ = true;
    finish_scheme_request_on_main(request_, std::move(response));
  }

 private:
  WebKitURISchemeRequest* request_;
  std::string origin_;
  bool answered_ = false;
};

desktop::SchemeResponse app_not_found() {
  desktop::SchemeResponse response;
  response.status = 404;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  return response;
}

}  // namespace

// --- The file schemes ----------------------------------------------------------------

void on_file_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<FileSchemeBinding*>(data);
  desktop::SchemeRequest req = scheme_request_of(request);
  const std::string origin = desktop::allowed_origin(req);
  auto state = binding->shell->state();
  // Without a state there is nothing to serve from. The handler answers directly, with no
  // reference taken.
  if (!state) {
    finish_scheme_request(request, desktop::not_found_response(origin));
    return;
  }
  auto pending = std::make_shared<PendingSchemeRequest>(request, origin);
  // Reads block, so the whole answer is made on the blocking pool.
  (void)binding->shell->runtime().spawn_blocking(
      [app = state->app, scheme = binding->scheme, req = std::move(req), pending]() mutable {
        // If serving throws, answer() is never entered, and the destructor sends the not-found
        // response when the task is destroyed.
        pending->answer(desktop::serve_scheme_request(*app, scheme, req));
        return 0;
      });
}

// --- The app scheme ------------------------------------------------------------------

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = method_text != nullptr ? method_text : "GET";
  const char* path_text = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = path_text != nullptr ? path_text : "/";

  // Commands are sorted out before the GET and HEAD test below, which would otherwise turn every
  // command POST into a 404.
  if (path.substr(0, kCommandPathPrefix.size()) == kCommandPathPrefix) {
    if (method != "POST") {
      finish_scheme_request(request, app_not_found());
      return;
    }
    // The rest of the path is a view into the request's own string and is valid only as long as
    // the request lives.
    handle_command_post(*shell, request, path.substr(kCommandPathPrefix.size()));
    return;
  }
  if (method != "GET" && method != "HEAD") {
    finish_scheme_request(request, app_not_found());
    return;
  }
  auto asset = assets::lookup_asset(path);
  if (!asset) {
    finish_scheme_request(request, app_not_found());
    return;
  }
  desktop::SchemeResponse response;
  response.status = 200;
  response.headers.assign(asset->headers.begin(), asset->headers.end());
  for (auto& [name, value] : response.headers) {
    // Only a policy that the asset brings along is rewritten; an asset without one gets none
    // added.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Security-Policy") == 0) value = policy_with_command_endpoint(value);
  }
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Cache-Control", "no-cache");
  // HEAD gets the same status and headers as GET, with an empty body.
  if (method == "GET") response.body = std::move(asset->bytes);
  finish_scheme_request(request, response);
}

}  // namespace veltro::shell
