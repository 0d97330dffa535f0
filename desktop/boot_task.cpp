#include "boot_task.hpp"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/catalog_ops.hpp"
#include "app/library_ops.hpp"
#include "app/programs_ops.hpp"
#include "app/setup_apply_ops.hpp"
#include "error/core_error.hpp"
#include "settings/store.hpp"

namespace veltro::shell {

BootPlan default_boot_plan(Runtime& runtime) {
  BootPlan plan;
  // Recovery, on the blocking pool: interrupted installs; a failure of the
  // blocking task itself ends the maintenance.
  plan.recovery.push_back(BootStep{"install_recovery", [&runtime](App& app) -> tl::expected<void, std::string> {
                                     auto joined = runtime.spawn_blocking([&app] { recover_installs_after_crash(app); })
                                                       .join();
                                     if (!joined) return tl::unexpected("Arbeitsthread abgebrochen: " + joined.error());
                                     return {};
                                   }});
  // Then the setups that a crash interrupted are rolled back.
  plan.recovery.push_back(BootStep{"setup_recovery", [&runtime](App& app) -> tl::expected<void, std::string> {
                                     auto joined = runtime.spawn_blocking([&app] { recover_setups_after_crash(app); })
                                                       .join();
                                     if (!joined) return tl::unexpected("Arbeitsthread abgebrochen: " + joined.error());
                                     return {};
                                   }});
  // Maintenance, in this order:
  //  1. when settings.libraryRoot is set: open
  //     the library (a failure is the warning "Bibliothek {} nicht geöffnet: {}"
  //     and the stage goes on), install it in the App and refresh its index;
  //  2. the programs rescan, quiet; its result is dropped, its error ends the stage.
  plan.maintenance.push_back(BootStep{"library_open", [&runtime](App& app) -> tl::expected<void, std::string> {
                                        LibraryTasks tasks;
                                        tasks.spawn = [&runtime](std::function<void()> task) {
                                          return runtime.spawn(std::move(task));
                                        };
                                        open_configured_library(app, tasks);
                                        return {};
                                      }});
  plan.maintenance.push_back(BootStep{"programs_rescan", [](App& app) -> tl::expected<void, std::string> {
                                        auto rescanned = rescan_programs(app, RescanNotice::Quiet);
                                        if (!rescanned) return tl::unexpected(core_error_text(rescanned.error()));
                                        return {};
                                      }});
  plan.catalog.push_back(BootStep{"catalog_refresh", [](App& app) -> tl::expected<void, std::string> {
                                    if (!settings_snapshot(app.settings).catalog.auto_refresh) return {};
                                    // The refresh sends its own events when it replaced the catalog.
                                    auto refreshed = refresh_catalog(app);
                                    if (!refreshed) return tl::unexpected(core_error_text(refreshed.error()));
                                    return {};
                                  }});
  return plan;
}

namespace {

// A step that throws is a failed step, not a lost task.
tl::expected<void, std::string> run_step(const BootStep& step, App& app) {
  try {
    return step.run(app);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  } catch (...) {
    return tl::unexpected(std::string("unbekannter Fehler"));
  }
}

// Runs the steps until one fails; that failure is logged.
bool run_maintenance(App& app, const std::vector<BootStep>& steps) {
  for (const auto& step : steps) {
    if (auto done = run_step(step, app); !done) {
      spdlog::error("Start im Hintergrund: {}", done.error());
      return false;
    }
  }
  return true;
}

}  // namespace

void run_boot_plan(App& app, const BootPlan& plan) {
  bool recovered = false;
  {
    // Opened however the recovery steps end, a throw included.
    struct OpenGate {
      App& app;
      ~OpenGate() { app.recovery_gate.open(); }
    } open_gate{app};
    recovered = run_maintenance(app, plan.recovery);
  }
  if (recovered) (void)run_maintenance(app, plan.maintenance);
  // The catalog stage runs whatever became of the maintenance.
  for (const auto& step : plan.catalog) {
    if (auto done = run_step(step, app); !done) {
      spdlog::info("Katalog-Aktualisierung beim Start: {}", done.error());
      break;
    }
  }
}

void boot_task(Runtime& runtime, std::shared_ptr<App> app, BootPlan plan) {
  if (!app) return;
  app->recovery_gate.close();
  const std::shared_ptr<App> gated = app;
  const bool queued = runtime.spawn([app = std::move(app), plan = std::move(plan)]() mutable {
    run_boot_plan(*app, plan);
    app.reset();
  });
  if (!queued) gated->recovery_gate.open();
}

void boot_task(Runtime& runtime, std::shared_ptr<App> app) {
  boot_task(runtime, std::move(app), default_boot_plan(runtime));
}

}  // namespace veltro::shell
