#pragma once

// The window layer on GTK 3 and WebKitGTK: the main window "main" with its web
// view, the page bridge (commands, channels, broadcasts), the four URI schemes,
// the window callbacks (close while jobs run, file drops, window state), the
// native dialogs and the single-instance hand-over. Everything here runs on
// the GTK main thread except the ShellPort methods, which may be called from
// any thread and post to the main loop. GtkShell holds the window, makes the
// view and wires the signals; their handlers live beside it by concern:
// command_bridge, scheme_handlers, navigation, drop_target and automation.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "boot.hpp"
#include "dispatcher.hpp"
#include "gtk/bridge_text.hpp"
#include "gtk/close_requests.hpp"
#include "gtk/page_calls.hpp"
#include "gtk/single_instance.hpp"
#include "gtk/web_process_restarts.hpp"
#include "gtk/window_state.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::shell {

// The main window's title; also the application name a WebDriver session sees.
inline constexpr const char* kWindowTitle = "Veltro Studio";

struct GtkShellOptions {
  // Started with --automation in an end-to-end build: the web view is made
  // only when a WebDriver session asks for it.
  bool automation = false;
  // Where the web view keeps its own data (local storage, caches); empty:
  // WebKit's defaults.
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
};

class GtkShell final : public ShellPort, public BootHost {
 public:
  GtkShell(Runtime& runtime, GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // --- Assembly, in the order run() calls these ----------------------------------
  // Watches the single-instance socket; a later start brings "main" to the front.
  void adopt_instance_guard(InstanceGuard guard);
  // Gives up the single-instance lock and socket; only right before the
  // process image is replaced by a restart, so the new image can take them.
  void release_instance_guard();
  // The web context with the app scheme and vxfile, vxthumb, vxasset.
  void register_schemes();
  // Commands from the page go here; set before the page loads.
  void set_dispatcher(Dispatcher* dispatcher) { dispatcher_ = dispatcher; }
  // Opens "main" (after the start-up hook built App), or, in automation mode,
  // waits for the WebDriver session to ask for it.
  void open_main_window(const std::filesystem::path& config_dir);
  // Runs the main loop until exit() or the window is gone; the exit code.
  int run_loop();

  // --- ShellPort ---------------------------------------------------------------
  void broadcast(std::string_view name, std::string payload_json) override;
  void send_channel(ChannelAddress channel, std::string message_json) override;
  DialogResult save_file_dialog(std::string title, std::string proposed_name, FileFilter filter) override;
  DialogResult pick_folder_dialog(std::string title) override;
  DialogResult open_file_dialog(std::string title, std::vector<FileFilter> filters) override;
  MultiDialogResult open_files_dialog(std::string title, std::vector<FileFilter> filters) override;
  SystemOpener& system_opener() override { return opener_; }
  void focus_main_window() override;
  void exit(int code) override;

  // --- BootHost ----------------------------------------------------------------
  void show_startup_failure(std::string title, std::string text) override;

  // --- Used by the signal handlers (main thread) -------------------------------
  Runtime& runtime() { return runtime_; }
  Dispatcher* dispatcher() const { return dispatcher_; }
  std::shared_ptr<ShellState> state() const;
  GtkWindow* main_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  bool automation() const { return options_.automation; }
  bool page_is_local() const;
  // The page's calls waiting for their answers (main thread).
  PageCalls& page_calls() { return page_calls_; }

  // Hands `delivery` to the page, in the order of the calls. `then`, when
  // given, runs on the main thread once the page has run it or cannot any
  // more. deliver_now is the same on the main thread, without the queue.
  void deliver(PageDelivery delivery, std::function<void()> then = {});
  void deliver_now(const PageDelivery& delivery, std::function<void()> then = {});
  WebKitWebView* create_main_view();
  bool close_requested();
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void on_load_changed(WebKitLoadEvent event);
  void on_window_configured();
  void on_window_state(GdkWindowState state);
  void on_window_destroyed();
  void on_files_dropped(const std::string& uri_list, double x, double y);
  // The user asked for the page again after the web process kept ending.
  void reload_after_failure();

#ifdef VELTRO_E2E
  // TEST HOOK (automation.hpp): answers go to the page inside script source.
  bool e2e_replies_as_source = false;
#endif

  // Drag-and-drop bookkeeping of the file drop in progress.
  bool drop_requested = false;
  double drop_x = 0;
  double drop_y = 0;

 private:
  DialogResult run_file_dialog(GtkFileChooserAction action, std::string title, std::optional<std::string> proposed,
                               std::vector<FileFilter> filters);
  void connect_script_dialogs();
  // Loads the app's page into the view afresh.
  void load_page();
  // The web process ended too often in a short time: the shell's own error
  // box offers to load the page once more or to quit.
  void show_web_process_failure();
  void quit(int code);
  void save_window_state_now();

  Runtime& runtime_;
  GtkShellOptions options_;
  Dispatcher* dispatcher_ = nullptr;
  std::optional<InstanceGuard> instance_;
  guint instance_watch_ = 0;

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;

  std::filesystem::path window_state_file_;
  WindowState window_state_;
  CloseRequests close_requests_;
  PageCalls page_calls_;
  bool web_process_dead_ = false;
  WebProcessRestarts restarts_;
  bool quitting_ = false;
  int exit_code_ = 0;
  DesktopOpener opener_;
};

// The process entry behind main(): the shell assembled in its order and the
// event loop. A failure before the loop runs (no display) is the error text.
tl::expected<int, std::string> run(int argc, char** argv);

}  // namespace veltro::shell
