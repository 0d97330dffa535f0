#pragma once

// The install operations of the App: planning an install for the preview,
// starting a previewed plan as the install job, and removing an installation.
// Blocking; the command bodies run them off the window thread.

#include <filesystem>
#include <functional>
#include <string_view>

#include "app/app.hpp"
#include "install/events.hpp"
#include "install/exec.hpp"
#include "install/plan_build.hpp"
#include "install/plan_record.hpp"
#include "install/preview_request.hpp"
#include "install/removal.hpp"
#include "install/start_request.hpp"

namespace veltro {

// A plan over one snapshot each of the catalog and the settings, every known
// installation and the App's host. On success its record is in the
// install-plan store under the plan's id; on failure the store is unchanged.
Result<InstallPlan> build_install_plan(App& app, const InstallPreviewReq& req);

// Forgets an installation (app-managed or added by hand), or deletes an
// app-managed one's folder inside its programs folder and then forgets it;
// programs this application did not install are never deleted. Waits for the
// start-up recovery first. Success sends "programs:changed" (removed).
Result<void> remove_installation(App& app, const InstallationRemoveReq& req);

// The setups applied into a deleted installation folder become undone.
void mark_setups_undone_for(App& app, const std::filesystem::path& folder);

// The disk side of an install around the pipeline: the staged swap that moves
// the filled staging folder into place and records the installation, and the
// removal of a failed run's staging folder, journal and mount folder.
struct InstallDiskOps {
  std::function<tl::expected<void, InstallError>(StateStore& state, std::string_view job_id,
                                                 const InstallPlanRecord& plan, const std::filesystem::path& staging,
                                                 const StoredInstallation& installation)>
      commit;
  std::function<void(const std::filesystem::path& programs_root, const std::filesystem::path& staging,
                     std::string_view job_id)>
      remove_leftovers;
};

// The staged swap and the leftover removal of the platform layer.
InstallDiskOps managed_install_disk_ops();

// Waits for the start-up recovery, then takes the plan out of the store
// (once, whatever follows), starts the job "install:{programId}", checks the
// consent and runs the pipeline with events to the job and to `on_event`. A
// failed run's leftovers are removed; the job ends cancelled or failed with
// the error, or succeeded with the installation, and then "programs:changed"
// (installed) is sent. Blocking steps go to `blocking`.
Result<InstallationView> start_install(App& app, const InstallStartReq& req, InstallEventSink on_event,
                                       const BlockingSubmit& blocking, const InstallDiskOps& disk);

}  // namespace veltro
