#include "gtk/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>
#include <atomic>
#include <map>
#include <utility>

#include <spdlog/spdlog.h>

#include "assets/assets.hpp"
#include "events.hpp"
#include "files/handles.hpp"
#include "gtk/bridge_text.hpp"
#include "gtk/drop_uris.hpp"
#include "gtk/main_queue.hpp"
#include "jobs/registry.hpp"
#include "permissions.hpp"
#include "schemes.hpp"

#ifdef VELTRO_E2E
#include <chrono>
#include <thread>
#endif

namespace veltro::shell {

namespace {

constexpr const char* kWindowTitle = "Veltro Studio";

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

// --- Scheme answers ------------------------------------------------------------------

void finish_scheme_request(WebKitURISchemeRequest* request, const desktop::SchemeResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status),
                                        response.status == 200 ? "OK" : "Not Found");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers from any thread: the request is finished on the main thread, then
// the reference taken for the answer is released.
void finish_scheme_request_on_main(WebKitURISchemeRequest* request, desktop::SchemeResponse response) {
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
  PendingSchemeRequest(WebKitURISchemeRequest* request, std::string origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
  ~PendingSchemeRequest() {
    if (!answered_) answer(desktop::not_found_response(origin_));
  }
  PendingSchemeRequest(const PendingSchemeRequest&) = delete;
  PendingSchemeRequest& operator=(const PendingSchemeRequest&) = delete;

  void answer(desktop::SchemeResponse response) {
    answered_ = true;
    finish_scheme_request_on_main(request_, std::move(response));
  }

 private:
  WebKitURISchemeRequest* request_;
  std::string origin_;
  bool answered_ = false;
};

struct FileSchemeBinding {
  GtkShell* shell;
  std::string_view scheme;
};

void on_file_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<FileSchemeBinding*>(data);
  desktop::SchemeRequest req = scheme_request_of(request);
  const std::string origin = desktop::allowed_origin(req);
  auto state = binding->shell->state();
  if (!state) {
    finish_scheme_request(request, desktop::not_found_response(origin));
    return;
  }
  auto pending = std::make_shared<PendingSchemeRequest>(request, origin);
  // Reads block, so the whole answer is made on the blocking pool.
  (void)binding->shell->runtime().spawn_blocking(
      [app = state->app, scheme = binding->scheme, req = std::move(req), pending]() mutable {
        pending->answer(desktop::serve_scheme_request(*app, scheme, req));
        return 0;
      });
}

// --- The app scheme ------------------------------------------------------------------

desktop::SchemeResponse app_not_found() {
  desktop::SchemeResponse response;
  response.status = 404;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  return response;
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

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = method_text != nullptr ? method_text : "GET";
  const char* path_text = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = path_text != nullptr ? path_text : "/";

  if (path.substr(0, kCommandPathPrefix.size()) == kCommandPathPrefix) {
    if (method != "POST") {
      finish_scheme_request(request, app_not_found());
      return;
    }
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
    if (g_ascii_strcasecmp(name.c_str(), "Content-Security-Policy") == 0) value = policy_with_command_endpoint(value);
  }
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Cache-Control", "no-cache");
  if (method == "GET") response.body = std::move(asset->bytes);
  finish_scheme_request(request, response);
}

// --- Navigation ------------------------------------------------------------------------

bool is_app_uri(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix || uri == kAppOrigin;
}

bool is_external_scheme(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

void open_externally(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    spdlog::warn("Adresse nicht geöffnet: {}", error != nullptr ? error->message : "unbekannt");
    if (error != nullptr) g_error_free(error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show what may load

  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri_text = webkit_uri_request_get_uri(request);
  const std::string_view uri = uri_text != nullptr ? uri_text : "";

  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool modified = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;

  // A link meant for a new window (target _blank, Ctrl or Shift held) to the
  // web or a mail or phone address goes to the system's handler.
  if (link && (new_window || modified) && is_external_scheme(uri) &&
      webkit_navigation_action_is_user_gesture(action)) {
    webkit_policy_decision_ignore(decision);
    open_externally(uri_text);
    return TRUE;
  }
  if (!new_window && (is_app_uri(uri) || (shell->automation() && uri == "about:blank"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out: no other sites, no file URLs, no new windows.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<GtkShell*>(data)->on_web_process_terminated(reason);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (shell->close_requested() && shell->main_window() != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(shell->main_window()));
  }
}

// Only the editing entries stay; navigation entries would lead the page away.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // Separators left at either end look broken; an empty menu is not shown.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// --- Bridge ------------------------------------------------------------------------

#ifdef VELTRO_E2E
// TEST HOOK, end-to-end builds with --automation only: no command starts a
// job on demand, so the tests ask for one here, outside the dispatcher's
// fixed list. The job runs until it is cancelled, then ends as cancelled.
constexpr std::string_view kE2eHoldJobMessage = "__e2e_hold_job";

void start_e2e_hold_job(GtkShell& shell, Responder& responder) {
  auto shell_state = shell.state();
  if (!shell_state) {
    responder.reject(json_string(state_not_managed_text(kE2eHoldJobMessage)));
    return;
  }
  auto job = start_job(shell_state->app->jobs, JobKind::LibraryScan, "E2E-Auftrag", "e2e-hold-job", true);
  if (!job) {
    responder.reject(json_string("e2e hold job not started"));
    return;
  }
  const std::string id = job->id();
  std::thread([handle = std::move(*job)]() mutable {
    while (!handle.token().wait_for(std::chrono::seconds(1))) {
    }
    fail_job(std::move(handle), AppError{AppError::Cancelled{}});
  }).detach();
  responder.resolve(json_string(id));
}
#endif

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  // The reply value is made in the message's own context: a JavaScript
  // context of our own in this process keeps the web view from loading.
  auto responder = script_reply_responder(reply, jsc_value_get_context(value));
  char* text = jsc_value_to_json(value, 0);
  auto message = parse_invoke_message(text != nullptr ? text : "");
  g_free(text);
  if (!message) {
    responder->reject(json_string(message.error()));
    return TRUE;
  }
#ifdef VELTRO_E2E
  if (shell->automation() && message->cmd == kE2eHoldJobMessage) {  // TEST HOOK, see above
    start_e2e_hold_job(*shell, *responder);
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

// --- Window ------------------------------------------------------------------------

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  return static_cast<GtkShell*>(data)->close_requested() ? FALSE : TRUE;
}

gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<GtkShell*>(data)->on_window_configured();
  return FALSE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkShell*>(data)->on_window_state(event->new_window_state);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<GtkShell*>(data)->on_window_destroyed(); }

// --- File drops ----------------------------------------------------------------------

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

// File drags belong to the shell: the page gets "files:dropped", not the drag
// events (the web view would otherwise try to open the file).
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!offers_uri_list(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (offers_uri_list(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!offers_uri_list(context)) return FALSE;
  auto* shell = static_cast<GtkShell*>(data);
  shell->drop_requested = true;
  shell->drop_x = x;
  shell->drop_y = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (!shell->drop_requested) {
    if (offers_uri_list(context)) g_signal_stop_emission_by_name(widget, "drag-data-received");
    return;
  }
  shell->drop_requested = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const gint length = gtk_selection_data_get_length(selection);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  std::string text;
  if (length > 0 && bytes != nullptr) text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  gtk_drag_finish(context, length > 0, FALSE, time);
  shell->on_files_dropped(text, shell->drop_x, shell->drop_y);
}

// --- Automation ------------------------------------------------------------------------

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkShell*>(data)->create_main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kWindowTitle);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}  // namespace

// ==================================================================================

GtkShell::GtkShell(Runtime& runtime, GtkShellOptions options) : runtime_(runtime), options_(std::move(options)) {
  mark_main_thread();
}

GtkShell::~GtkShell() {
  if (instance_watch_ != 0) g_source_remove(instance_watch_);
  // Left by exit(): the window must not call back into a shell that is gone.
  if (window_ != nullptr) {
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
  if (content_manager_ != nullptr) g_signal_handlers_disconnect_by_data(content_manager_, this);
  if (content_manager_ != nullptr) g_object_unref(content_manager_);
  if (context_ != nullptr) g_object_unref(context_);
}

std::shared_ptr<ShellState> GtkShell::state() const {
  return dispatcher_ != nullptr ? dispatcher_->state() : nullptr;
}

bool GtkShell::page_is_local() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_uri(uri);
}

void GtkShell::adopt_instance_guard(InstanceGuard guard) {
  instance_ = std::move(guard);
  instance_watch_ = g_unix_fd_add(
      instance_->listen_fd(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* shell = static_cast<GtkShell*>(data);
        // A later start's arguments are not used: it only brings "main" forward.
        if (shell->instance_ && shell->instance_->serve_pending() > 0) shell->focus_main_window();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void GtkShell::release_instance_guard() { instance_.reset(); }

void GtkShell::register_schemes() {
  WebKitWebsiteDataManager* data_manager = nullptr;
  if (!options_.web_data_dir.empty()) {
    data_manager = webkit_website_data_manager_new("base-data-directory", options_.web_data_dir.c_str(),
                                                   "base-cache-directory", options_.web_cache_dir.c_str(), nullptr);
  }
  context_ = data_manager != nullptr ? webkit_web_context_new_with_website_data_manager(data_manager)
                                     : webkit_web_context_new();
  if (data_manager != nullptr) g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  const std::string app_scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_, app_scheme.c_str(), on_app_scheme_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());

  for (std::string_view scheme : {desktop::kFileScheme, desktop::kThumbScheme, desktop::kAssetScheme}) {
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(
        context_, name.c_str(), on_file_scheme_request, new FileSchemeBinding{this, scheme},
        [](gpointer data) { delete static_cast<FileSchemeBinding*>(data); });
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }

  content_manager_ = webkit_user_content_manager_new();
  const std::string script(bridge_user_script());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler(kBridgeHandlerName);
  g_signal_connect(content_manager_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_bridge_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, handler.c_str(),
                                                                         nullptr);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

void GtkShell::open_main_window(const std::filesystem::path& config_dir) {
  window_state_file_ = window_state_path(config_dir);
  if (auto saved = load_window_state(window_state_file_)) window_state_ = *saved;
  // In automation mode the WebDriver session asks for the view (and so the
  // window) once it has started; made any earlier it could not be driven.
  if (!options_.automation) create_main_view();
}

WebKitWebView* GtkShell::create_main_view() {
  if (view_ != nullptr) return view_;

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_role(window, "main");
  gtk_window_set_icon_name(window, "veltro-studio");
  GdkGeometry geometry{};
  geometry.min_width = kMinWindowWidth;
  geometry.min_height = kMinWindowHeight;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window, window_state_.width, window_state_.height);

  // A saved position is used only while it still lies on a monitor.
  bool placed = false;
  if (window_state_.x && window_state_.y) {
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        if (*window_state_.x + 40 >= area.x && *window_state_.x < area.x + area.width - 40 &&
            *window_state_.y >= area.y && *window_state_.y < area.y + area.height - 40) {
          gtk_window_move(window, *window_state_.x, *window_state_.y);
          placed = true;
          break;
        }
      }
    }
  }
  if (!placed) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (window_state_.maximized) gtk_window_maximize(window);
  if (window_state_.fullscreen) gtk_window_fullscreen(window);

  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_manager_, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  connect_script_dialogs();
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, std::string(kAppIndexUrl).c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return view_;
}

void GtkShell::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
  web_process_dead_ = true;
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED          ? "abgestürzt"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "Speichergrenze überschritten"
                                                                         : "beendet";
  spdlog::error("Web-Prozess der Oberfläche {}", why);
}

bool GtkShell::close_requested() {
  // With the page gone nobody could answer "app:closeRequested" and confirm,
  // so the window must not be held open.
  if (web_process_dead_ || quitting_) return true;
  auto shell_state = state();
  if (!shell_state || shell_state->app->closing.load()) return true;
  auto jobs = active_jobs(*shell_state->app->jobs);
  if (jobs.empty()) return true;
  emit_app_event(*this, AppEvent{AppCloseRequested{std::move(jobs)}});
  return false;
}

void GtkShell::on_window_configured() {
  if (window_ == nullptr || window_state_.maximized || window_state_.fullscreen) return;
  GtkWindow* window = GTK_WINDOW(window_);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  if (width > 0 && height > 0) {
    window_state_.width = width;
    window_state_.height = height;
  }
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    window_state_.x = x;
    window_state_.y = y;
  }
}

void GtkShell::on_window_state(GdkWindowState state) {
  window_state_.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window_state_.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void GtkShell::save_window_state_now() {
  if (!window_state_file_.empty() && window_ != nullptr) save_window_state(window_state_file_, window_state_);
}

void GtkShell::on_window_destroyed() {
  save_window_state_now();
  window_ = nullptr;
  view_ = nullptr;
  quit(exit_code_);
}

void GtkShell::on_files_dropped(const std::string& uri_list, double x, double y) {
  auto shell_state = state();
  if (!shell_state) return;
  FilesDropped event;
  for (const auto& path : parse_uri_list(uri_list)) {
    if (auto info = register_file_handle(shell_state->app->file_handles, path, FileSource::Drop)) {
      event.handles.push_back(std::move(*info));
    }
  }
  if (event.handles.empty()) return;
  // GTK reports widget coordinates in logical pixels already.
  event.x = x;
  event.y = y;
  emit_app_event(*this, AppEvent{std::move(event)});
}

void GtkShell::evaluate(std::string script) {
  post_to_main([this, script = std::move(script)] {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkShell::broadcast(std::string_view name, std::string payload_json) {
  evaluate(emit_script(name, payload_json));
}

void GtkShell::send_channel(std::uint64_t channel_id, std::string message_json) {
  evaluate(channel_script(channel_id, message_json));
}

void GtkShell::focus_main_window() {
  post_to_main([this] {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void GtkShell::exit(int code) {
  post_to_main([this, code] { quit(code); });
}

void GtkShell::quit(int code) {
  exit_code_ = code;
  if (quitting_) return;
  quitting_ = true;
  save_window_state_now();
  gtk_main_quit();
}

int GtkShell::run_loop() {
  // Ended by the session (logout, kill): leave as from a closed window, with
  // the window state saved and the log flushed.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          static_cast<GtkShell*>(data)->quit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  gtk_main();
  return exit_code_;
}

}  // namespace veltro::shell
