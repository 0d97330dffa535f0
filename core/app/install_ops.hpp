#pragma once

// The install operations of the App: planning an install for the preview and
// removing an installation. Blocking; the command bodies run them on the
// blocking pool.

#include "app/app.hpp"
#include "install/plan_build.hpp"
#include "install/plan_record.hpp"
#include "install/preview_request.hpp"
#include "install/removal.hpp"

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

}  // namespace veltro
