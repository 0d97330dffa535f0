/*
 * Reads the close request and ends the application through the given hooks, at once or after a
 * bounded wait for running jobs.
 */
#include "app/close.hpp"

namespace veltro {

json::ReadResult<AppCloseReq> read_app_close_req(json::Reader& reader) {
  json::Fields fields{"force"};
  AppCloseReq req;
  auto members =
      json::read_members(reader, "struct AppCloseReq", fields, [&](std::size_t) -> json::ReadResult<void> {
        auto force = reader.read_bool();
        if (!force) return json::read_fail(force.error());
        req.force = *force;
        return {};
      });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

tl::expected<void, AppError> close_app(App& app, const AppCloseReq& req, const CloseHooks& hooks) {
  auto active = active_jobs(*app.jobs);
  if (!req.force) {
    if (!active.empty()) {
      return tl::unexpected(AppError{AppError::Busy{BusyReason::JobRunning, active.front().id}});
    }
    hooks.exit(0);
    return {};
  }
  // Set before any job is cancelled, and not taken back afterwards.
  app.closing.exchange(true);
  if (cancel_cancellable_jobs(*app.jobs) > 0) {
    // Jobs that cannot be cancelled keep the wait going too: their work may
    // still finish within the bound.
    for (int check = 0; check < kCloseMaxChecks; ++check) {
      // Tested before each sleep, so the exit follows without a further pause once the list is
      // empty; 100 checks with 100 ms each bound the wait to about 10 seconds.
      if (active_jobs(*app.jobs).empty()) break;
      hooks.sleep(kCloseCheckInterval);
    }
  }
  hooks.exit(0);
  return {};
}

}  // namespace veltro
