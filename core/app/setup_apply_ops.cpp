/*
 * Runs applying and undoing a setup as jobs and mirrors their outcome in the state. An apply
 * starts from a plan in the store, an undo from a manifest on disk. From there both start a job,
 * do the file work through the blocking submitter, update the state, complete the job and announce
 * the change, in that order. Both wait for the start-up recovery before they touch anything.
 * Errors found before the job starts are just returned, later ones also end the job as failed.
 */
#include "app/setup_apply_ops.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/setup_ops.hpp"
#include "error/convert.hpp"
#include "setup/history.hpp"
#include "setup/recover.hpp"

namespace veltro {

namespace {

std::optional<std::filesystem::path> home_of(const App& app) {
  return app.detect_env ? app.detect_env->system_dirs.home : std::nullopt;
}

// A runner set in the detection environment wins; the real one is the fallback.
std::shared_ptr<const ProcessRunner> runner_of(const App& app) {
  if (app.detect_env && app.detect_env->runner) return app.detect_env->runner;
  return real_process_runner();
}

// Apply and undo build the same key for one scope: pack "a" and scope "b" give "setup:a:b" for
// both.
std::string setup_job_key(std::string_view pack_id, std::string_view scope_id) {
  return fmt::format("setup:{}:{}", pack_id, scope_id);
}

CoreError worker_lost(const std::string& why) { return CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + why}}; }

}  // namespace

Result<SetupRecord> apply_setup(App& app, const SetupApplyReq& req, SetupEventSink on_event,
                                const BlockingSubmit& blocking, const ApplyHooks* hooks) {
  // The start-up roll-back must never see the journal of this apply.
  app.wait_for_recovery();
  // Taking the plan out means a second call with the same id ends in PlanExpired. After a Busy
  // below, a new preview is needed.
  auto taken = app.setup_plans.take(req.plan_id);
  if (!taken) return fail(CoreError{PlanExpired{req.plan_id}});
  const SetupPlan plan = std::move(taken->plan);
  // Both must hold: a pack that does not ask for a closed program is applied while it runs.
  if (plan.pack.requires_program_closed && plan.program_running) {
    return fail(CoreError{CoreError::Busy{BusyInfo{BusyReason::ProgramRunning, std::nullopt}}});
  }
  auto started =
      start_job(app.jobs, JobKind::SetupApply, plan.pack.title, setup_job_key(plan.pack_id, plan.scope_id), true);
  if (!started) return fail(std::move(started.error()));
  JobHandle job = std::move(*started);

  ApplyContext ctx;
  ctx.setup_dir = app.setup_dir;
  ctx.runner = runner_of(app);
  ctx.fonts = app.fonts;
  ctx.job_id = job.id();
  ctx.home = home_of(app);
  ctx.hooks = hooks;
  // The job list shows how far the apply got; the window follows its channel.
  const SetupEventSink sink = [&job, &on_event](const SetupEvent& event) {
    // The test on total keeps the division from running with zero; index 3 of 12 gives 0.25.
    if (const auto* step = std::get_if<SetupEvent::Step>(&event.v); step && step->total > 0) {
      update_job_progress(job, static_cast<double>(step->index) / step->total, step->operation.target);
    }
    // Calling an empty std::function would throw, so a caller without a listener is skipped here.
    if (on_event) on_event(event);
  };
  const CancellationToken cancel = job.token();
  // The lambda borrows plan, context, sink and token by reference, so it relies on this call not
  // returning before the work has ended.
  auto joined = run_blocking_step(blocking, [&] {
    auto applied = apply_setup_plan(plan, req, ctx, sink, cancel);
    // Sent whatever the apply returned, as its result is looked at only after the step.
    app.fonts->broadcast_font_change();
    return applied;
  });
  if (!joined) return fail(worker_lost(joined.error()));  // the handle records the job as failed
  // Two layers: `joined` says whether the worker delivered at all, `*joined` whether the setup
  // itself succeeded.
  if (!*joined) {
    CoreError core{std::move(joined->error())};
    fail_job(std::move(job), to_app_error(core));
    return fail(std::move(core));
  }
  SetupRecord record = std::move(**joined);
  // The state is updated before the job completes and the event goes out, so a listener that reads
  // the state on the event comes after the update.
  record_setup_in_state(app, record);
  complete_job(std::move(job), JobResult{JobResult::Setup{record.setup_id}});
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::SetupChanged});
  return record;
}

Result<SetupUndoResult> undo_setup(App& app, std::string_view setup_id, const BlockingSubmit& blocking) {
  app.wait_for_recovery();
  if (!is_valid_setup_id(setup_id)) return fail(invalid_input_error("setupId", "Ungültige Kennung der Einrichtung"));
  auto loaded = load_manifest(app.setup_dir, setup_id);
  if (!loaded) return fail(CoreError{std::move(loaded.error())});
  // Loading has three outcomes: an error, no manifest under this id, or the manifest.
  if (!*loaded) return fail(CoreError{CoreError::NotFound{EntityKind::SetupRecord, std::string(setup_id)}});
  const Manifest& manifest = **loaded;
  auto started = start_job(app.jobs, JobKind::SetupUndo, manifest.pack_id,
                           setup_job_key(manifest.pack_id, manifest.scope_id), false);
  if (!started) return fail(std::move(started.error()));
  JobHandle job = std::move(*started);

  const UndoContext ctx{app.setup_dir, app.fonts, runner_of(app), home_of(app)};
  const std::string id(setup_id);
  // The worker gets the id alone; the manifest loaded above serves the job's title and key.
  auto joined = run_blocking_step(blocking, [&] { return undo_setup_in(ctx, id); });
  if (!joined) return fail(worker_lost(joined.error()));
  if (!*joined) {
    CoreError core{std::move(joined->error())};
    fail_job(std::move(job), to_app_error(core));
    return fail(std::move(core));
  }
  // A failed save keeps the old status in the state; the manifest is the record.
  (void)app.state.update([&](PersistedState& state) {
    for (auto& stored : state.setups) {
      if (stored.setup_id == id) stored.status = "undone";
    }
  });
  complete_job(std::move(job), JobResult{JobResult::Setup{id}});
  send_event(app.events, ProgramsChanged{ProgramsChangeReason::SetupChanged});
  return std::move(**joined);
}

Result<std::vector<SetupRecord>> setup_history(const App& app, std::string_view pack_id, std::string_view scope_id) {
  // The pack is looked up just as a check, so an unknown id gives NotFound and not an empty
  // history.
  if (auto pack = find_setup_pack(app, pack_id); !pack) return fail(std::move(pack.error()));
  return setup_history_records(list_manifests(app.setup_dir), pack_id, scope_id, home_of(app));
}

void recover_setups_after_crash(App& app) {
  const std::size_t rolled_back = recover_interrupted_setups(app.setup_dir, *app.fonts);
  if (rolled_back > 0) spdlog::warn("{} unterbrochene Einrichtung(en) zurückgerollt", rolled_back);
}

}  // namespace veltro
