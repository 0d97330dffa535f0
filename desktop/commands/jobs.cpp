#include "commands/jobs.hpp"

#include "jobs/commands.hpp"

namespace veltro::commands {

Reply jobs_active(App& app) { return jobs_active_json(*app.jobs); }

Reply jobs_recent(App& app) { return jobs_recent_json(*app.jobs); }

Reply job_cancel(App& app, std::string_view req_json) {
  auto req = read_request("job_cancel", req_json, read_job_cancel_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return job_cancel_json(*app.jobs, *req);
}

}  // namespace veltro::commands
