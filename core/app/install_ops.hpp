#pragma once

// The install operations of the App: planning an install for the preview.
// Blocking; the command bodies run them on the blocking pool.

#include "app/app.hpp"
#include "install/plan_build.hpp"
#include "install/plan_record.hpp"
#include "install/preview_request.hpp"

namespace veltro {

// A plan over one snapshot each of the catalog and the settings, every known
// installation and the App's host. On success its record is in the
// install-plan store under the plan's id; on failure the store is unchanged.
Result<InstallPlan> build_install_plan(App& app, const InstallPreviewReq& req);

}  // namespace veltro
