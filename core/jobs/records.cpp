#include "jobs/records.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "json/optional_text.hpp"

namespace veltro {

namespace {

constexpr std::array<std::string_view, 10> kKindNames{
    "install",    "setupApply",  "setupUndo", "libraryScan",   "packExport",
    "packImport", "printExport", "appUpdate", "bgremoveModel", "bgremoveRun",
};
constexpr std::array<std::string_view, 3> kOutcomeNames{"succeeded", "failed", "cancelled"};
constexpr std::array<std::string_view, 4> kResultKinds{"file", "installation", "setup", "none"};

template <class T>
tl::unexpected<json::ReadError> pass_on(const json::ReadResult<T>& result) {
  return json::read_fail(result.error());
}

// Optional text members: null means absent.
using json::read_optional_string;
using json::write_optional_string;

template <class Container>
std::string history_text(const Container& history) {
  json::Writer w(json::Style::Pretty);
  w.begin_array();
  for (const auto& record : history) write_job_record(w, record);
  w.end_array();
  return w.take();
}

template <class Container>
void prune(Container& history, UtcTime now) {
  std::erase_if(history, [now](const JobRecord& record) { return !keep_job_record(now, record); });
  if (history.size() > kJobHistoryLimit) {
    history.erase(history.begin() + static_cast<std::ptrdiff_t>(kJobHistoryLimit), history.end());
  }
}

}  // namespace

std::string_view job_kind_json(JobKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<JobKind> job_kind_from_json(std::string_view text) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == text) return static_cast<JobKind>(i);
  }
  return std::nullopt;
}

const std::vector<std::string_view>& job_kind_values() {
  static const std::vector<std::string_view> values(kKindNames.begin(), kKindNames.end());
  return values;
}

std::string_view job_outcome_json(JobOutcome outcome) {
  return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

std::optional<JobOutcome> job_outcome_from_json(std::string_view text) {
  for (std::size_t i = 0; i < kOutcomeNames.size(); ++i) {
    if (kOutcomeNames[i] == text) return static_cast<JobOutcome>(i);
  }
  return std::nullopt;
}

const std::vector<std::string_view>& job_outcome_values() {
  static const std::vector<std::string_view> values(kOutcomeNames.begin(), kOutcomeNames.end());
  return values;
}

std::string_view JobResult::kind() const { return kResultKinds[v.index()]; }

// --- Writing -------------------------------------------------------------------

void write_job_info(json::Writer& w, const JobInfo& info) {
  w.begin_object();
  w.key("id").string(info.id);
  w.key("kind").string(job_kind_json(info.kind));
  w.key("subject").string(info.subject);
  w.key("startedAt").string(info.started_at);
  w.key("cancellable").boolean(info.cancellable);
  w.key("progress");
  if (info.progress) {
    w.number(*info.progress);  // not finite: null
  } else {
    w.null();
  }
  w.key("phase");
  write_optional_string(w, info.phase);
  w.key("needsAttention").boolean(info.needs_attention);
  w.end_object();
}

void write_job_result(json::Writer& w, const JobResult& result) {
  w.begin_object();
  w.key("kind").string(result.kind());
  if (const auto* file = std::get_if<JobResult::File>(&result.v)) {
    w.key("handle");
    write_file_handle_info(w, file->handle);
  } else if (const auto* installation = std::get_if<JobResult::Installation>(&result.v)) {
    w.key("installationId").string(installation->installation_id);
  } else if (const auto* setup = std::get_if<JobResult::Setup>(&result.v)) {
    w.key("setupId").string(setup->setup_id);
  }
  w.end_object();
}

void write_job_record(json::Writer& w, const JobRecord& record) {
  w.begin_object();
  w.key("info");
  write_job_info(w, record.info);
  w.key("finishedAt").string(record.finished_at);
  w.key("outcome").string(job_outcome_json(record.outcome));
  w.key("error");
  if (record.error) {
    write_app_error(w, *record.error);
  } else {
    w.null();
  }
  w.key("result");
  write_job_result(w, record.result);
  w.end_object();
}

std::string job_infos_json(const std::vector<JobInfo>& infos) {
  json::Writer w(json::Style::Compact);
  w.begin_array();
  for (const auto& info : infos) write_job_info(w, info);
  w.end_array();
  return w.take();
}

std::string job_records_json(const std::vector<JobRecord>& records) {
  json::Writer w(json::Style::Compact);
  w.begin_array();
  for (const auto& record : records) write_job_record(w, record);
  w.end_array();
  return w.take();
}

nlohmann::json job_progress_to_value(std::optional<double> progress) {
  if (progress && std::isfinite(*progress)) return nlohmann::json(*progress);
  return nlohmann::json(nullptr);
}

nlohmann::json job_info_to_value(const JobInfo& info) {
  nlohmann::json value = nlohmann::json::object();
  value["id"] = info.id;
  value["kind"] = std::string(job_kind_json(info.kind));
  value["subject"] = info.subject;
  value["startedAt"] = info.started_at;
  value["cancellable"] = info.cancellable;
  value["progress"] = job_progress_to_value(info.progress);
  value["phase"] = info.phase ? nlohmann::json(*info.phase) : nlohmann::json(nullptr);
  value["needsAttention"] = info.needs_attention;
  return value;
}

nlohmann::json job_result_to_value(const JobResult& result) {
  nlohmann::json value = nlohmann::json::object();
  value["kind"] = std::string(result.kind());
  if (const auto* file = std::get_if<JobResult::File>(&result.v)) {
    value["handle"] = file_handle_info_to_value(file->handle);
  } else if (const auto* installation = std::get_if<JobResult::Installation>(&result.v)) {
    value["installationId"] = installation->installation_id;
  } else if (const auto* setup = std::get_if<JobResult::Setup>(&result.v)) {
    value["setupId"] = setup->setup_id;
  }
  return value;
}

nlohmann::json job_record_to_value(const JobRecord& record) {
  nlohmann::json value = nlohmann::json::object();
  value["info"] = job_info_to_value(record.info);
  value["finishedAt"] = record.finished_at;
  value["outcome"] = std::string(job_outcome_json(record.outcome));
  value["error"] = record.error ? app_error_to_value(*record.error) : nlohmann::json(nullptr);
  value["result"] = job_result_to_value(record.result);
  return value;
}

std::string job_history_to_json(const std::vector<JobRecord>& history) { return history_text(history); }
std::string job_history_to_json(const std::deque<JobRecord>& history) { return history_text(history); }

// --- Reading -------------------------------------------------------------------

json::ReadResult<JobInfo> read_job_info(json::Reader& r) {
  enum Field : std::size_t { Id, Kind, Subject, StartedAt, Cancellable, Progress, Phase, NeedsAttention };
  json::Fields fields{"id",          "kind",     "subject", "startedAt",
                      "cancellable", "progress", "phase",   "needsAttention"};
  JobInfo info;
  auto members =
      json::read_members(r, "struct JobInfo", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case Id:
          case Subject:
          case StartedAt: {
            auto text = r.read_string();
            if (!text) return pass_on(text);
            std::string& target = index == Id ? info.id : index == Subject ? info.subject : info.started_at;
            target = std::move(*text);
            return {};
          }
          case Kind: {
            auto kind = r.read_variant(job_kind_values());
            if (!kind) return pass_on(kind);
            info.kind = static_cast<JobKind>(*kind);
            return {};
          }
          case Cancellable:
          case NeedsAttention: {
            auto flag = r.read_bool();
            if (!flag) return pass_on(flag);
            (index == Cancellable ? info.cancellable : info.needs_attention) = *flag;
            return {};
          }
          case Progress: {
            auto null = r.take_null();
            if (!null) return pass_on(null);
            if (*null) {
              info.progress.reset();
              return {};
            }
            auto number = r.read_f64();  // stored values are not clamped again
            if (!number) return pass_on(number);
            info.progress = *number;
            return {};
          }
          case Phase: {
            auto phase = read_optional_string(r);
            if (!phase) return pass_on(phase);
            info.phase = std::move(*phase);
            return {};
          }
          default:
            return {};
        }
      });
  if (!members) return pass_on(members);
  if (auto complete = fields.require(r, {Id, Kind, Subject, StartedAt, Cancellable, NeedsAttention});
      !complete) {
    return pass_on(complete);
  }
  return info;
}

json::ReadResult<JobResult> read_job_result(json::Reader& r) {
  static constexpr std::string_view kExpecting = "internally tagged enum JobResult";
  static constexpr std::array<std::string_view, 4> kOwnMember{"handle", "installationId", "setupId", ""};
  const auto start = r.mark();

  // First pass: the tag may stand anywhere among the members.
  if (auto begun = r.begin_object(kExpecting); !begun) return pass_on(begun);
  std::optional<std::size_t> kind;
  while (true) {
    auto key = r.next_key();
    if (!key) return pass_on(key);
    if (!*key) break;
    if (**key == "kind") {
      if (kind) return json::read_fail(r.duplicate_field("kind"));
      auto index = r.read_variant({kResultKinds[0], kResultKinds[1], kResultKinds[2], kResultKinds[3]});
      if (!index) return pass_on(index);
      kind = *index;
    } else if (auto skipped = r.skip_value(); !skipped) {
      return pass_on(skipped);
    }
  }
  if (!kind) return json::read_fail(r.missing_field("kind"));
  const auto end = r.mark();

  // Second pass: the member of that variant.
  r.reset(start);
  const std::string_view own = kOwnMember[*kind];
  JobResult result;
  bool seen = false;
  if (auto begun = r.begin_object(kExpecting); !begun) return pass_on(begun);
  while (true) {
    auto key = r.next_key();
    if (!key) return pass_on(key);
    if (!*key) break;
    if (own.empty() || **key != own) {
      if (auto skipped = r.skip_value(); !skipped) return pass_on(skipped);
      continue;
    }
    if (seen) return json::read_fail(r.duplicate_field(own));
    seen = true;
    if (*kind == 0) {
      auto handle = read_file_handle_info(r);
      if (!handle) return pass_on(handle);
      result.v = JobResult::File{std::move(*handle)};
    } else {
      auto text = r.read_string();
      if (!text) return pass_on(text);
      if (*kind == 1) {
        result.v = JobResult::Installation{std::move(*text)};
      } else {
        result.v = JobResult::Setup{std::move(*text)};
      }
    }
  }
  if (!own.empty() && !seen) return json::read_fail(r.missing_field(own));
  r.reset(end);
  return result;
}

json::ReadResult<JobRecord> read_job_record(json::Reader& r) {
  enum Field : std::size_t { Info, FinishedAt, Outcome, Error, Result };
  json::Fields fields{"info", "finishedAt", "outcome", "error", "result"};
  JobRecord record;
  auto members =
      json::read_members(r, "struct JobRecord", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case Info: {
            auto info = read_job_info(r);
            if (!info) return pass_on(info);
            record.info = std::move(*info);
            return {};
          }
          case FinishedAt: {
            auto text = r.read_string();
            if (!text) return pass_on(text);
            record.finished_at = std::move(*text);
            return {};
          }
          case Outcome: {
            auto outcome = r.read_variant(job_outcome_values());
            if (!outcome) return pass_on(outcome);
            record.outcome = static_cast<JobOutcome>(*outcome);
            return {};
          }
          case Error: {
            auto error = read_optional_app_error(r);
            if (!error) return pass_on(error);
            record.error = std::move(*error);
            return {};
          }
          case Result: {
            auto result = read_job_result(r);
            if (!result) return pass_on(result);
            record.result = std::move(*result);
            return {};
          }
          default:
            return {};
        }
      });
  if (!members) return pass_on(members);
  if (auto complete = fields.require(r, {Info, FinishedAt, Outcome, Result}); !complete)
    return pass_on(complete);
  return record;
}

json::ReadResult<std::vector<JobRecord>> read_job_history(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) -> json::ReadResult<std::vector<JobRecord>> {
    if (auto begun = r.begin_array(); !begun) return pass_on(begun);
    std::vector<JobRecord> history;
    while (true) {
      auto more = r.has_next();
      if (!more) return pass_on(more);
      if (!*more) break;
      auto record = read_job_record(r);
      if (!record) return pass_on(record);
      history.push_back(std::move(*record));
    }
    return history;
  });
}

// --- Pruning -------------------------------------------------------------------

bool keep_job_record(UtcTime now, const JobRecord& record) {
  const auto finished = parse_rfc3339(record.finished_at);
  if (!finished) return true;  // unreadable times wait for the count limit
  if (*finished > now) return true;
  return now - *finished <= kJobHistoryMaxAge;
}

void prune_job_history(std::deque<JobRecord>& history, UtcTime now) { prune(history, now); }
void prune_job_history(std::vector<JobRecord>& history, UtcTime now) { prune(history, now); }
void prune_job_history(std::deque<JobRecord>& history) { prune(history, utc_now()); }
void prune_job_history(std::vector<JobRecord>& history) { prune(history, utc_now()); }

}  // namespace veltro
