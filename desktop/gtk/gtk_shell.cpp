/*
 * Builds one GTK window around a WebKit view and keeps both in step with the program's lifetime.
 * The web context and content manager come first, because the view can take them only when it is
 * constructed; window, view and signal connections follow, and the first load is last. Calls
 * towards the page are posted to the main loop and run there as async JavaScript. Closing, signals
 * and exit() all end in one quit step that saves the window state and stops the loop. Window and
 * view pointers are set and cleared together, and a null pointer tells later callbacks that the
 * window has gone.
 */
#include "gtk/gtk_shell.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <csignal>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "events.hpp"
#include "gtk/automation.hpp"
#include "gtk/desktop_services.hpp"
#include "gtk/command_bridge.hpp"
#include "gtk/drop_target.hpp"
#include "gtk/main_queue.hpp"
#include "gtk/navigation.hpp"
#include "gtk/scheme_handlers.hpp"
#include "jobs/registry.hpp"
#include "schemes.hpp"

namespace veltro::shell {

namespace {

// --- View and window signals -------------------------------------------------------

void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<GtkShell*>(data)->on_web_process_terminated(reason);
}

void on_view_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static_cast<GtkShell*>(data)->on_load_changed(event);
}

// A script's window.close() only raises this signal, so the window has to be destroyed here. That
// leads on to on_window_destroyed(), the same path as the title bar's close button.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (shell->close_requested() && shell->main_window() != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(shell->main_window()));
  }
}

// The result is inverted for GTK: TRUE stops the close and keeps the window, FALSE lets GTK
// destroy it, which then raises "destroy".
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  return static_cast<GtkShell*>(data)->close_requested() ? FALSE : TRUE;
}

// FALSE here and in the window-state handler passes the event on, so GTK still does its own sizing
// and state handling.
gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<GtkShell*>(data)->on_window_configured();
  return FALSE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<GtkShell*>(data)->on_window_state(event->new_window_state);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<GtkShell*>(data)->on_window_destroyed(); }

}  // namespace

// ==================================================================================

GtkShell::GtkShell(Runtime& runtime, GtkShellOptions options)
    : runtime_(runtime), options_(std::move(options)), opener_(gio_desktop_services()) {
  // Records the constructing thread as the main thread, so the shell has to be made on the thread
  // that later runs the loop.
  mark_main_thread();
}

GtkShell::~GtkShell() {
  if (instance_watch_ != 0) g_source_remove(instance_watch_);
  // Left by exit(): the window must not call back into a shell that is gone.
  if (window_ != nullptr) {
    // Handlers were connected with `this` as their data, so one call per object drops them all. It
    // has to come before the destroy below, which would otherwise run on_window_destroyed() and
    // quit() on a half-destroyed shell.
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
  // These two references belong to the shell itself, unlike the view, which its window owns. They
  // are released after the window, whose view was using both.
  if (content_manager_ != nullptr) g_signal_handlers_disconnect_by_data(content_manager_, this);
  if (content_manager_ != nullptr) g_object_unref(content_manager_);
  if (context_ != nullptr) g_object_unref(context_);
}

// Null until set_dispatcher() has been called, so callers test the result before they reach for
// the app.
std::shared_ptr<ShellState> GtkShell::state() const {
  return dispatcher_ != nullptr ? dispatcher_->state() : nullptr;
}

// Judges by the address the view shows at this moment; before the first load WebKit has none, and
// the answer is false.
bool GtkShell::page_is_local() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_uri(uri);
}

// The guard is moved into the member first because the watch takes its descriptor from there. The
// watch stays installed after each event, so every further start is served too.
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
  // Only the data directory decides: if it is empty, the cache directory is ignored as well and
  // WebKit uses its defaults.
  if (!options_.web_data_dir.empty()) {
    data_manager = webkit_website_data_manager_new("base-data-directory", options_.web_data_dir.c_str(),
                                                   "base-cache-directory", options_.web_cache_dir.c_str(), nullptr);
  }
  context_ = data_manager != nullptr ? webkit_web_context_new_with_website_data_manager(data_manager)
                                     : webkit_web_context_new();
  // The context holds its own reference to the data manager, so the one from creation is given
  // back here.
  if (data_manager != nullptr) g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  const std::string app_scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_, app_scheme.c_str(), on_app_scheme_request, this, nullptr);
  // Secure keeps the page's requests to this scheme from counting as mixed content; CORS-enabled
  // lets them be made across origins. The file schemes below need both for the same reason, as
  // their origin differs from the page's.
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());

  for (std::string_view scheme : {desktop::kFileScheme, desktop::kThumbScheme, desktop::kAssetScheme}) {
    const std::string name(scheme);
    // Each registration owns its own binding, which WebKit frees through the destroy callback. The
    // binding is built from the `scheme` constant and not from `name`, which ends with the loop
    // iteration.
    webkit_web_context_register_uri_scheme(
        context_, name.c_str(), on_file_scheme_request, new FileSchemeBinding{this, scheme},
        [](gpointer data) { delete static_cast<FileSchemeBinding*>(data); });
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }

  content_manager_ = webkit_user_content_manager_new();
  const std::string script(bridge_user_script());
  // Injected at document start so the bridge exists before the page's own scripts run, and in the
  // top frame only, so embedded frames do not get it.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler(kBridgeHandlerName);
  // Connected before the handler name is registered, so no message can arrive while nobody
  // listens. The part after "::" limits the signal to this one handler name.
  g_signal_connect(content_manager_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_bridge_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, handler.c_str(),
                                                                         nullptr);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// The saved state must be read before the view is made, since create_main_view() takes size,
// position and flags from it. Without a saved state the defaults of `window_state_` stand.
void GtkShell::open_main_window(const std::filesystem::path& config_dir) {
  window_state_file_ = window_state_path(config_dir);
  if (auto saved = load_window_state(window_state_file_)) window_state_ = *saved;
  // In automation mode the WebDriver session asks for the view (and so the
  // window) once it has started; made any earlier it could not be driven.
  if (!options_.automation) create_main_view();
}

// Safe to call repeatedly: a second call returns the existing view. register_schemes() must have
// run, because the context and content manager are handed over at construction.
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
  // This is the normal size even if the window is maximized just below, so leaving the maximized
  // state returns to it.
  gtk_window_set_default_size(window, window_state_.width, window_state_.height);

  // A saved position is used only while it still lies on a monitor.
  bool placed = false;
  if (window_state_.x && window_state_.y) {
    GdkDisplay* display = gdk_display_get_default();
    // Only X11 lets a client place its own window; elsewhere the saved position is skipped and
    // centring is merely requested.
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        // On a work area from 0,0 of 1920x1080, x may run from -40 to 1879 and y from 0 to 1039. A
        // window saved at x = 2500 on a second monitor since unplugged matches none and is
        // centred. The top gets no tolerance, so the title bar stays within reach.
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

  // Made through g_object_new because context, content manager and the automation flag are
  // construct-only properties and cannot be set on a finished view.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_manager_, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_view_load_changed), this);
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

  // The container takes over the view's floating reference, so destroying the window also ends the
  // view. The load starts only now, with all handlers connected, so that its policy decision and
  // load events are not missed.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  load_page();
  gtk_widget_show_all(window_);
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return view_;
}

void GtkShell::load_page() {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, std::string(kAppIndexUrl).c_str());
}

void GtkShell::on_load_changed(WebKitLoadEvent event) {
  // Earlier events still belong to a navigation that may fail and leave the old page in place;
  // from the commit on, the new page is the one shown.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  page_calls_.page_loaded();
  // A committed page runs in a live web process, a new one after a crash.
  web_process_dead_ = false;
}

void GtkShell::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
  web_process_dead_ = true;
  // The same step as for a newly committed page: calls of the dead page are over, without waiting
  // for a reload that may never come.
  page_calls_.page_loaded();
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED          ? "abgestürzt"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "Speichergrenze überschritten"
                                                                         : "beendet";
  spdlog::error("Web-Prozess der Oberfläche {}", why);
  // The view shows its last frame and takes no input until a page is loaded
  // anew, which starts a new web process. Not while the app ends: nobody
  // would see the page.
  auto shell_state = state();
  // Returning before terminated() also means that an end during shutdown is not counted as a
  // crash.
  if (view_ == nullptr || quitting_ || (shell_state && shell_state->app->closing.load())) return;
  switch (restarts_.terminated(WebProcessRestarts::Clock::now())) {
    case AfterTermination::Reload:
      spdlog::info("Oberfläche wird neu geladen");
      load_page();
      break;
    case AfterTermination::GiveUp:
      spdlog::error("Web-Prozess der Oberfläche wiederholt beendet, die Oberfläche wird nicht neu geladen");
      show_web_process_failure();
      break;
  }
}

// True means the caller may let the window go now. False means it stays, either because the page
// has just been asked about running jobs or because an earlier question is still open.
bool GtkShell::close_requested() {
  // With the page gone nobody could answer "app:closeRequested" and confirm,
  // so the window must not be held open.
  auto shell_state = state();
  const bool page_can_answer =
      !web_process_dead_ && !quitting_ && shell_state && !shell_state->app->closing.load();
  // Jobs are listed only if the page can answer; otherwise the list stays empty and the state,
  // which may be null, is not touched.
  auto jobs = page_can_answer ? active_jobs(*shell_state->app->jobs) : std::vector<JobInfo>{};
  switch (close_requests_.request(page_can_answer, !jobs.empty())) {
    case CloseStep::Close:
      return true;
    case CloseStep::AlreadyAsked:
      return false;
    case CloseStep::AskPage:
      break;
  }
  emit_app_event(*this, AppEvent{AppCloseRequested{std::move(jobs)}});
  // The page runs scripts in the order they are sent: once this no-op has
  // run, so has the question, and from then on the user may decline it.
  deliver(barrier_delivery(), [this] { close_requests_.reached_page(); });
  return false;
}

void GtkShell::on_window_configured() {
  // Keeps the last normal geometry: a 1200x800 window maximized to 1920x1080 is still saved as
  // 1200x800 plus the maximized flag.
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

// Receives the complete new state rather than the changed bits, so a missing flag means that the
// window has left that state.
void GtkShell::on_window_state(GdkWindowState state) {
  window_state_.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window_state_.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void GtkShell::save_window_state_now() {
  if (!window_state_file_.empty() && window_ != nullptr) save_window_state(window_state_file_, window_state_);
}

// Saves first, because saving needs `window_`; with the pointer cleared, the save inside quit()
// does nothing. Passing `exit_code_` back keeps a code set earlier by exit().
void GtkShell::on_window_destroyed() {
  save_window_state_now();
  window_ = nullptr;
  view_ = nullptr;
  quit(exit_code_);
}

namespace {

GVariant* text_variant(const std::string& text) {
  // A GVariant string must be UTF-8; what is not is sent with replacements
  // rather than not at all.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return g_variant_new_string(text.c_str());
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return g_variant_new_take_string(valid);
}

GVariant* arguments_of(const PageDelivery& delivery) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // Stops at the shorter of the two lists, so a name without a value, or a value without a name,
  // is left out.
  for (std::size_t i = 0; i < delivery.names.size() && i < delivery.values.size(); ++i) {
    const std::string name(delivery.names[i]);
    const auto& value = delivery.values[i];
    GVariant* item = std::holds_alternative<std::string>(value) ? text_variant(std::get<std::string>(value))
                                                                 : g_variant_new_double(std::get<double>(value));
    g_variant_builder_add(&builder, "{sv}", name.c_str(), item);
  }
  // Turns the floating reference into a real one that the caller owns and must release.
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

}  // namespace

// Takes its arguments by value because the caller may be on another thread and long gone from this
// call when the main loop runs it.
void GtkShell::deliver(PageDelivery delivery, std::function<void()> then) {
  post_to_main([this, delivery = std::move(delivery), then = std::move(then)]() mutable {
    deliver_now(delivery, std::move(then));
  });
}

void GtkShell::deliver_now(const PageDelivery& delivery, std::function<void()> then) {
  if (view_ == nullptr) {
    // Without a view the callback still runs, here at once and before deliver_now() returns, so
    // nobody waits for a page that has gone.
    if (then) then();
    return;
  }
  GVariant* arguments = arguments_of(delivery);
  // Called once, with the result or an error (page gone, navigated away);
  // either way the page will not run the call later.
  webkit_web_view_call_async_javascript_function(
      view_, delivery.body.data(), static_cast<gssize>(delivery.body.size()), arguments, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Takes back ownership of the function allocated for this call, so it is freed on success
        // and on error alike. It may hold an empty function, hence the test before it is called.
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
          g_object_unref(value);
        }
        if (error != nullptr) g_error_free(error);
        if (*done) (*done)();
      },
      new std::function<void()>(std::move(then)));
  g_variant_unref(arguments);
}

void GtkShell::broadcast(std::string_view name, std::string payload_json) {
  deliver(emit_delivery(name, std::move(payload_json)));
}

void GtkShell::send_channel(ChannelAddress channel, std::string message_json) {
  post_to_main([this, channel, message = std::move(message_json)]() mutable {
    // Every page numbers its channels from 1: a message for a page that has
    // gone would land on a channel of the one shown now.
    if (!page_calls_.shows(channel.page)) return;
    deliver_now(channel_delivery(channel.id, std::move(message)));
  });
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
  // Set before the check, so the latest caller decides the code: exit(3) followed by SIGTERM
  // before the loop returns gives 0. Saving and stopping the loop happen only the first time.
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
    // GLib runs this callback from the main loop and not in signal context, so quit() may write
    // files. The source stays installed, so a second signal ends at the `quitting_` check instead
    // of killing the process while it is saving.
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
