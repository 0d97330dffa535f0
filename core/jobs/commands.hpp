#pragma once

// The core side of the job commands: plain operations on the registry that
// answer with compact JSON text. None of them fails: an unknown or finished
// job is the answer false, not an error.

#include <string>
#include <string_view>

#include "jobs/registry.hpp"
#include "json/reader.hpp"

namespace veltro {

struct JobCancelReq {
  std::string job_id;  // "jobId"
  bool operator==(const JobCancelReq&) const = default;
};

// {"jobId": string}; other members are skipped, a repeated one fails.
json::ReadResult<JobCancelReq> read_job_cancel_req(json::Reader& reader);
// The same for a whole document.
json::ReadResult<JobCancelReq> parse_job_cancel_req(std::string_view text);

// The running jobs in start order: a compact array of JobInfo.
std::string jobs_active_json(const JobRegistry& registry);
// The history after pruning it in memory, newest first: a compact array of JobRecord.
std::string jobs_recent_json(JobRegistry& registry);
// "true" when a running, cancellable job with that id had its token triggered.
std::string job_cancel_json(const JobRegistry& registry, const JobCancelReq& req);

}  // namespace veltro
