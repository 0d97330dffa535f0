#pragma once

// What the front end sees of a job while it runs (JobInfo) and after it ended
// (JobRecord), with their three JSON forms: compact for command answers,
// pretty for the stored history, value trees (keys in byte order) for events.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.hpp"
#include "files/handles.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/time.hpp"

namespace veltro {

// JSON values in declaration order: "install", "setupApply", "setupUndo",
// "libraryScan", "packExport", "packImport", "printExport", "appUpdate",
// "bgremoveModel", "bgremoveRun".
enum class JobKind : std::uint8_t {
  Install,
  SetupApply,
  SetupUndo,
  LibraryScan,
  PackExport,
  PackImport,
  PrintExport,
  AppUpdate,
  BgremoveModel,
  BgremoveRun,
};

// "succeeded", "failed", "cancelled".
enum class JobOutcome : std::uint8_t { Succeeded, Failed, Cancelled };

std::string_view job_kind_json(JobKind kind);
std::optional<JobKind> job_kind_from_json(std::string_view text);
const std::vector<std::string_view>& job_kind_values();

std::string_view job_outcome_json(JobOutcome outcome);
std::optional<JobOutcome> job_outcome_from_json(std::string_view text);
const std::vector<std::string_view>& job_outcome_values();

// What a finished job produced; tagged by "kind" in JSON, the tag first.
struct JobResult {
  struct File {
    FileHandleInfo handle;
    bool operator==(const File&) const = default;
  };
  struct Installation {
    std::string installation_id;
    bool operator==(const Installation&) const = default;
  };
  struct Setup {
    std::string setup_id;
    bool operator==(const Setup&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };

  std::variant<File, Installation, Setup, None> v{None{}};

  // "file", "installation", "setup" or "none".
  std::string_view kind() const;
  bool operator==(const JobResult&) const = default;
};

struct JobInfo {
  std::string id;
  JobKind kind = JobKind::Install;
  std::string subject;
  std::string started_at;
  bool cancellable = false;
  // 0..1 while running; may be NaN (written as null) or absent.
  std::optional<double> progress;
  std::optional<std::string> phase;
  bool needs_attention = false;

  // Note: a NaN progress never compares equal.
  bool operator==(const JobInfo&) const = default;
};

struct JobRecord {
  JobInfo info;
  std::string finished_at;
  JobOutcome outcome = JobOutcome::Succeeded;
  std::optional<AppError> error;
  JobResult result;

  bool operator==(const JobRecord&) const = default;
};

// --- Writing ---------------------------------------------------------------
// Every member is always written; absent optionals and a non-finite progress
// as null. The writer's style decides compact or pretty.
void write_job_info(json::Writer& writer, const JobInfo& info);
void write_job_result(json::Writer& writer, const JobResult& result);
void write_job_record(json::Writer& writer, const JobRecord& record);

// Compact arrays, as the job commands answer ("[]" when empty).
std::string job_infos_json(const std::vector<JobInfo>& infos);
std::string job_records_json(const std::vector<JobRecord>& records);

// Value trees for event payloads.
nlohmann::json job_info_to_value(const JobInfo& info);
nlohmann::json job_result_to_value(const JobResult& result);
nlohmann::json job_record_to_value(const JobRecord& record);
// A number when present and finite, null otherwise.
nlohmann::json job_progress_to_value(std::optional<double> progress);

// The pretty text of a history, newest first, without a final line feed
// ("[]" when empty). The file form appends one "\n". The writer cannot fail,
// so neither can this.
std::string job_history_to_json(const std::vector<JobRecord>& history);
std::string job_history_to_json(const std::deque<JobRecord>& history);

// --- Reading -----------------------------------------------------------------
// Strict: members in any order, unknown ones skipped, a repeated one fails.
// JobInfo: progress and phase may be missing or null; the rest is required.
// JobRecord: error may be missing or null; the rest is required.
// JobResult: "kind" may stand anywhere; the variant's own member is required.
json::ReadResult<JobInfo> read_job_info(json::Reader& reader);
json::ReadResult<JobResult> read_job_result(json::Reader& reader);
json::ReadResult<JobRecord> read_job_record(json::Reader& reader);
// A whole history text: one array of records and nothing after it but blanks.
// Any failure fails the whole text.
json::ReadResult<std::vector<JobRecord>> read_job_history(std::string_view text);

// --- Pruning -----------------------------------------------------------------
inline constexpr std::size_t kJobHistoryLimit = 200;
inline constexpr std::chrono::seconds kJobHistoryMaxAge{86'400};

// The age test: keeps a record whose finishedAt cannot be read, lies at most
// kJobHistoryMaxAge before `now`, or lies after `now`.
bool keep_job_record(UtcTime now, const JobRecord& record);

// Drops the records that fail the age test (judged against one instant),
// then cuts the list to its first kJobHistoryLimit records.
void prune_job_history(std::deque<JobRecord>& history, UtcTime now);
void prune_job_history(std::vector<JobRecord>& history, UtcTime now);
void prune_job_history(std::deque<JobRecord>& history);  // now = utc_now()
void prune_job_history(std::vector<JobRecord>& history);

}  // namespace veltro
