#pragma once

// The background work after start-up. Maintenance brings the stored state in
// line with the machine: first the crash recovery, then the library index and
// the programs rescan; its first failure ends the whole of it and is logged
// as "Start im Hintergrund: {}". The App's recovery gate is closed while the
// task waits to run and opens as soon as the recovery steps have ended, so
// installs and setups never race the recovery. The catalog stage runs
// afterwards in any case; its failure is logged at info level as
// "Katalog-Aktualisierung beim Start: {}". Nothing waits for the task and it
// sends no event of its own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/app.hpp"
#include "runtime.hpp"

namespace veltro::shell {

struct BootStep {
  std::string_view name;
  // Runs on a task thread and may wait on the blocking pool; the error text
  // ends the step's stage.
  std::function<tl::expected<void, std::string>(App&)> run;
};

struct BootPlan {
  // The first maintenance steps; the recovery gate opens after them.
  std::vector<BootStep> recovery;
  std::vector<BootStep> maintenance;
  std::vector<BootStep> catalog;
};

// The steps of this build. Subsystems join here as they arrive: the crash
// recovery of interrupted installs and setups first, the library open and
// index refresh when a library root is set, then the programs rescan; the
// catalog stage refreshes the catalog when catalog.autoRefresh is on.
BootPlan default_boot_plan(Runtime& runtime);

// Runs the plan on the calling thread (what the spawned task does).
void run_boot_plan(App& app, const BootPlan& plan);

// Closes the App's recovery gate and spawns the task on the runtime with a
// shared reference to `app`, dropped at its end. When the runtime takes no
// more work the gate is opened again at once.
void boot_task(Runtime& runtime, std::shared_ptr<App> app, BootPlan plan);
void boot_task(Runtime& runtime, std::shared_ptr<App> app);

}  // namespace veltro::shell
