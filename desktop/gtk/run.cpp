// The process entry: the shell assembled in a fixed order, then the event loop.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include <spdlog/spdlog.h>

#include "boot.hpp"
#include "dispatcher.hpp"
#include "events.hpp"
#include "folders.hpp"
#include "gtk/glib_log.hpp"
#include "gtk/gtk_shell.hpp"
#ifdef VELTRO_E2E
#include "gtk/automation.hpp"
#endif
#include "gtk/single_instance.hpp"
#include "platform/known_folders.hpp"
#include "runtime.hpp"
#include "updater/check.hpp"
#include "updater/install.hpp"

namespace veltro::shell {

namespace {

// Work still running at exit gets this long to end; a task stuck on the
// network must not keep a closed program alive.
constexpr std::chrono::seconds kShutdownGrace{5};

bool wants_automation(int argc, char** argv) {
#ifdef VELTRO_E2E
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

// Stops the runtime, waiting at most kShutdownGrace; false when it did not end.
bool shut_down(Runtime& runtime) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([&runtime, done] {
    runtime.shutdown();
    done->set_value();
  }).detach();
  return finished.wait_for(kShutdownGrace) == std::future_status::ready;
}

}  // namespace

tl::expected<int, std::string> run(int argc, char** argv) {
  const bool automation = wants_automation(argc, argv);
  install_glib_log();
  g_set_prgname("veltro-studio");
  g_set_application_name("Veltro Studio");
  if (!gtk_init_check(&argc, &argv)) {
    return tl::unexpected(std::string("keine grafische Sitzung erreichbar (DISPLAY oder WAYLAND_DISPLAY)"));
  }

  // 1. Single instance: a later start hands over to the running one and ends.
  const auto env = platform::process_env();
  const auto instance_dir = instance_folder(env("XDG_RUNTIME_DIR"));
  std::optional<InstanceGuard> instance_guard;
  if (auto acquired = SingleInstance::acquire(instance_dir)) {
    if (acquired->role == InstanceRole::Secondary) {
      if (!SingleInstance::notify_primary(instance_dir)) {
        std::fprintf(stderr, "Veltro Studio läuft bereits, antwortet aber nicht.\n");
      }
      return 0;
    }
    instance_guard = std::move(acquired->guard);
  } else {
    std::fprintf(stderr, "Veltro Studio: Einzelinstanz nicht gesichert: %s\n", acquired.error().c_str());
  }

  // 2. Dialogs, the system opener and the window state belong to GtkShell; the
  //    web view keeps its own data beside the program's folders.
  std::shared_ptr<const platform::KnownFolders> known = platform::system_known_folders();
  const std::filesystem::path resource_dir = executable_resource_dir();
  GtkShellOptions options;
  options.automation = automation;
  if (auto early = desktop::resolve_app_paths(*known, resource_dir)) {
    options.web_data_dir = early->data_dir / "webview";
    options.web_cache_dir = early->cache_dir / "webview";
  }

  Runtime runtime;
  auto shell = std::make_shared<GtkShell>(runtime, options);
  if (instance_guard) shell->adopt_instance_guard(std::move(*instance_guard));

  // 3. The schemes: the page's own, then vxfile, vxthumb, vxasset.
  shell->register_schemes();

  // 4.-6. Window events are connected with the window; the dispatcher takes
  //       the page's commands once the start-up hook has handed it App.
  Dispatcher dispatcher(runtime, *shell);
  shell->set_dispatcher(&dispatcher);
  auto events = std::make_shared<EventForwarder>();
  events->attach(shell);

  BootInputs inputs;
  inputs.folders = known;
  inputs.resource_dir = resource_dir;
  inputs.check_for_update = [](ShellState& state) { return check_for_update(state); };
#ifdef VELTRO_E2E
  // Refused without --automation, which then starts as in production.
  if (!apply_e2e_doors(inputs, automation) && automation) {
    return tl::unexpected(std::string("Testzugänge der Automatisierung unbrauchbar"));
  }
#endif

  BootOutcome boot = boot_setup(std::move(inputs), dispatcher, runtime, events, *shell);
  // A self-update restart replaces the process image: the log must be on
  // disk and the next image must find the single-instance lock free.
  set_restart_cleanup([shell, &boot] {
    if (boot.log_guard) boot.log_guard->release();
    shell->release_instance_guard();
  });
  if (boot.state) shell->open_main_window(boot.state->app->paths.config_dir);

  const int code = shell->run_loop();

  events->detach();
  // Background work that is no job (the start-up catalog refresh) stops
  // waiting on the network, so the shutdown wait below is enough for it.
  if (boot.state) boot.state->app->background_cancel.cancel();
  if (!shut_down(runtime)) {
    spdlog::warn("Hintergrundarbeit beim Beenden nicht abgeschlossen");
    spdlog::info("Beendet mit Code {}", code);
    if (boot.log_guard) boot.log_guard->release();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  // The last line of every run's log; also how the end-to-end tests see the
  // exit code of a process their driver started.
  spdlog::info("Beendet mit Code {}", code);
  if (boot.log_guard) boot.log_guard->release();
  return code;
}

}  // namespace veltro::shell
