#include "app/install_ops.hpp"

#include "app/programs_ops.hpp"

namespace veltro {

Result<InstallPlan> build_install_plan(App& app, const InstallPreviewReq& req) {
  InstallPlanInputs inputs;
  inputs.catalog = app.catalog.current();
  inputs.settings = settings_snapshot(app.settings);
  inputs.installations = collect_installations(app);
  inputs.host = host_platform(app);
  inputs.policy = *app.download_policy;
  inputs.data_dir = app.paths.data_dir;
  inputs.home = app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
  if (app.volume_probe) inputs.volumes = app.volume_probe.get();

  auto record = build_install_plan(inputs, req);
  if (!record) return fail(std::move(record.error()));
  InstallPlan plan = record->plan;
  app.install_plans.insert(plan.plan_id, std::move(*record));
  return plan;
}

}  // namespace veltro
