#include "jobs/commands.hpp"

#include <utility>

#include "json/writer.hpp"

namespace veltro {

json::ReadResult<JobCancelReq> read_job_cancel_req(json::Reader& reader) {
  json::Fields fields{"jobId"};
  JobCancelReq req;
  auto members =
      json::read_members(reader, "struct JobCancelReq", fields, [&](std::size_t) -> json::ReadResult<void> {
        auto id = reader.read_string();
        if (!id) return json::read_fail(id.error());
        req.job_id = std::move(*id);
        return {};
      });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

json::ReadResult<JobCancelReq> parse_job_cancel_req(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_job_cancel_req(r); });
}

std::string jobs_active_json(const JobRegistry& registry) { return job_infos_json(active_jobs(registry)); }

std::string jobs_recent_json(JobRegistry& registry) { return job_records_json(recent_jobs(registry)); }

std::string job_cancel_json(const JobRegistry& registry, const JobCancelReq& req) {
  json::Writer writer(json::Style::Compact);
  writer.boolean(job_cancel(registry, req.job_id));
  return writer.take();
}

}  // namespace veltro
