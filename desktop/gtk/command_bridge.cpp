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
#include "gtk/page_calls.hpp"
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

// Sends the envelope text to the page as the answer to one of its calls. No
// script value or context of the message is kept: the web view retires the
// context its messages come in some seconds after the last one, and a context
// held past that and released later by the shell tears down a script engine
// the view still counts on. The call is ended on the main thread, where the
// view reports new pages, so an answer for a page that has gone is dropped.
struct ScriptReplySend {
  GtkShell* shell;
  PageCalls::Call call;

  void operator()(std::string envelope) const {
    post_to_main([shell = shell, call = call, envelope = std::move(envelope)]() mutable {
      if (!shell->page_calls().close(call)) return;
#ifdef VELTRO_E2E
      if (shell->e2e_replies_as_source) {  // TEST HOOK, see automation.hpp
        e2e_deliver_as_source(*shell, reply_delivery(call.id, std::move(envelope)));
        return;
      }
#endif
      shell->deliver_now(reply_delivery(call.id, std::move(envelope)));
    });
  }
};

std::shared_ptr<Responder> script_reply_responder(GtkShell& shell, PageCalls::Call call) {
  return std::make_shared<OnceResponder<ScriptReplySend>>(ScriptReplySend{&shell, std::move(call)});
}

// Answers the posted message itself, before the handler returns: the value
// is made in the message's own context (a JavaScript context of our own in
// this process keeps the web view from loading) and released at once.
void answer_message(JSCValue* message, WebKitScriptMessageReply* reply, std::string_view text) {
  const std::string owned(text);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), owned.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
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
  char* text = jsc_value_to_json(value, 0);
  const std::string message_json = text != nullptr ? text : "";
  g_free(text);
  // Nesting beyond the reader's limit is refused here; the page's bridge
  // refuses such arguments before sending (MAX_ARGS_DEPTH in bridge.ts).
  auto message = parse_invoke_message(message_json);
  if (!message) {
    answer_message(value, reply, error_envelope(json_string(message.error())));
    return TRUE;
  }
  auto taken = shell->page_calls().open(message->call);
  if (!taken) {
    answer_message(value, reply, error_envelope(json_string("Aufrufkennung schon vergeben: " + message->call)));
    return TRUE;
  }
  answer_message(value, reply, kCallTaken);
  const std::uint64_t page = taken->page;
  auto responder = script_reply_responder(*shell, std::move(*taken));
#ifdef VELTRO_E2E
  if (shell->automation() && message->cmd == kE2eHoldJobMessage) {  // TEST HOOK, see automation.hpp
    start_e2e_hold_job(*shell, *responder);
    return TRUE;
  }
  if (shell->automation() && message->cmd == kE2eDropFilesMessage) {  // TEST HOOK, see automation.hpp
    e2e_drop_files(*shell, message->args_json, *responder);
    return TRUE;
  }
  if (shell->automation() && message->cmd == kE2eRepliesAsSourceMessage) {  // TEST HOOK, see automation.hpp
    shell->e2e_replies_as_source = true;
    responder->resolve("true");
    return TRUE;
  }
#endif
  CommandCall call;
  call.name = std::move(message->cmd);
  call.args_json = std::move(message->args_json);
  call.page = page;
  call.responder = std::move(responder);
  dispatch_call(*shell, std::move(call));
  return TRUE;
}

}  // namespace veltro::shell
