#include "boot_task.hpp"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/catalog_ops.hpp"
#include "app/library_ops.hpp"
#include "app/programs_ops.hpp"
#include "error/core_error.hpp"
#include "settings/store.hpp"

namespace veltro::shell {

BootPlan default_boot_plan(Runtime& runtime) {
  BootPlan plan;
  // Maintenance, in this order:
  //  1. (joins with the installation and setup journals) crash recovery of
  //     interrupted installs and setups through run_blocking; a join failure,
  //     "Arbeitsthread abgebrochen: {}", ends the stage;
  //  2. (joins with the asset library) when settings.libraryRoot is set: open
  //     the library (a failure is the warning "Bibliothek {} nicht geöffnet: {}"
  //     and the stage goes on), install it in the App and refresh its index;
  //  3. the programs rescan; its result is dropped, its error ends the stage.
  plan.maintenance.push_back(BootStep{"library_open", [&runtime](App& app) -> tl::expected<void, std::string> {
                                        LibraryTasks tasks;
                                        tasks.spawn = [&runtime](std::function<void()> task) {
                                          return runtime.spawn(std::move(task));
                                        };
                                        open_configured_library(app, tasks);
                                        return {};
                                      }});
  plan.maintenance.push_back(BootStep{"programs_rescan", [](App& app) -> tl::expected<void, std::string> {
                                        auto rescanned = rescan_programs(app);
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

}  // namespace

void run_boot_plan(App& app, const BootPlan& plan) {
  for (const auto& step : plan.maintenance) {
    if (auto done = run_step(step, app); !done) {
      spdlog::error("Start im Hintergrund: {}", done.error());
      break;
    }
  }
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
  runtime.spawn([app = std::move(app), plan = std::move(plan)]() mutable {
    run_boot_plan(*app, plan);
    app.reset();
  });
}

void boot_task(Runtime& runtime, std::shared_ptr<App> app) {
  boot_task(runtime, std::move(app), default_boot_plan(runtime));
}

}  // namespace veltro::shell
