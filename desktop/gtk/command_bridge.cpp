#include "gtk/command_bridge.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "dispatcher.hpp"
#include "gtk/bridge_text.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/main_queue.hpp"
#include "gtk/scheme_answer.hpp"
#include "permissions.hpp"

#ifdef VELTRO_E2E
#include "gtk/automation.hpp"
#endif

namespace veltro::shell {

namespace {

// --- Replies --------------------------------------------------------------------

// Answers a command exactly once through `send` (called with the envelope
// text). A call dropped without an answer must not leave the page's promise
// open, so the destructor answers what nobody answered.
template <class Send>
class OnceResponder final : public Responder {
 public:
  explicit OnceResponder(Send send) : send_(std::move(send)) {}
  ~OnceResponder() override {
    if (!answered_.exchange(true)) {
      send_(error_envelope(serialize_app_error(new_internal_error("Befehl ohne Antwort beendet"))));
    }
  }
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;

  void resolve(std::string value_json) override {
    if (!answered_.exchange(true)) send_(ok_envelope(value_json));
  }
  void reject(std::string error_json) override {
    if (!answered_.exchange(true)) send_(error_envelope(error_json));
  }

 private:
  Send send_;
  std::atomic<bool> answered_{false};
};

// Returns the envelope text as the value of one posted command message. The
// reply and the JavaScript value live on the main thread, so the answer hops
// there; the reply and the context are released with it (OnceResponder sends
// exactly once).
struct ScriptReplySend {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  void operator()(std::string envelope) const {
    post_to_main([reply = reply, context = context, envelope = std::move(envelope)] {
      JSCValue* value = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
};

std::shared_ptr<Responder> script_reply_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  return std::make_shared<OnceResponder<ScriptReplySend>>(
      ScriptReplySend{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
}

// Answers a command POSTed by the page with the envelope as the body; the
// request reference is released with the answer (OnceResponder sends exactly
// once).
struct SchemeReplySend {
  WebKitURISchemeRequest* request;

  void operator()(std::string envelope) const {
    desktop::SchemeResponse response;
    response.status = 200;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"},
                        {"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"}};
    response.body = std::move(envelope);
    finish_scheme_request_on_main(request, std::move(response));
  }
};

std::shared_ptr<Responder> scheme_reply_responder(WebKitURISchemeRequest* request) {
  return std::make_shared<OnceResponder<SchemeReplySend>>(
      SchemeReplySend{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))});
}

// --- Calls ------------------------------------------------------------------------

// Hands a call from the page to the dispatcher; before there is one (the
// state is not managed yet) the call is refused.
void dispatch_call(GtkShell& shell, CommandCall call) {
  if (shell.dispatcher() == nullptr) {
    call.responder->reject(json_string(state_not_managed_text(call.name)));
    return;
  }
  shell.dispatcher()->handle(kMainWindowLabel, shell.page_is_local(), std::move(call));
}

std::string read_request_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[64 * 1024];
  while (true) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n <= 0) {
      if (error != nullptr) {
        spdlog::warn("Anfrageinhalt nicht lesbar: {}", error->message);
        g_error_free(error);
      }
      break;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

}  // namespace

void handle_command_post(GtkShell& shell, WebKitURISchemeRequest* request, std::string_view name) {
  auto responder = scheme_reply_responder(request);
  if (name != kExportSaveImageCommand) {
    responder->reject(json_string(command_not_found_text(name)));
    return;
  }
  CommandCall call;
  call.name = std::string(name);
  call.args_json = "{}";
  call.body = read_request_body(request);
  for (auto& [key, value] : request_headers(request)) {
    std::string lower(key);
    for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    call.headers[lower] = value;
  }
  // Meta text that a header cannot carry arrives percent-encoded.
  if (auto enc = call.headers.find(std::string(kExportMetaEncodingHeader)); enc != call.headers.end()) {
    const bool uri = enc->second == "uri";
    call.headers.erase(enc);
    if (uri) {
      auto& meta = call.headers[std::string(kExportMetaHeader)];
      auto decoded = percent_decode(meta);
      if (!decoded) {
        responder->reject(json_string("invalid args `meta` for command `export_save_image`: " + decoded.error()));
        return;
      }
      meta = std::move(*decoded);
    }
  }
  call.responder = responder;
  dispatch_call(shell, std::move(call));
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // The reply value is made in the message's own context: a JavaScript
  // context of our own in this process keeps the web view from loading.
  auto responder = script_reply_responder(reply, jsc_value_get_context(value));
  char* text = jsc_value_to_json(value, 0);
  const std::string message_json = text != nullptr ? text : "";
  g_free(text);
  // Nesting beyond the reader's limit is refused here; the page's bridge
  // refuses such arguments before sending (MAX_ARGS_DEPTH in bridge.ts).
  auto message = parse_invoke_message(message_json);
  if (!message) {
    responder->reject(json_string(message.error()));
    return TRUE;
  }
#ifdef VELTRO_E2E
  if (shell->automation() && message->cmd == kE2eHoldJobMessage) {  // TEST HOOK, see automation.hpp
    start_e2e_hold_job(*shell, *responder);
    return TRUE;
  }
  if (shell->automation() && message->cmd == kE2eDropFilesMessage) {  // TEST HOOK, see automation.hpp
    e2e_drop_files(*shell, message->args_json, *responder);
    return TRUE;
  }
#endif
  CommandCall call;
  call.name = std::move(message->cmd);
  call.args_json = std::move(message->args_json);
  call.responder = std::move(responder);
  dispatch_call(*shell, std::move(call));
  return TRUE;
}

}  // namespace veltro::shell
