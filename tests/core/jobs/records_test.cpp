/*
 * Pins down the JSON forms of job records and the pruning of the job history. A record has a
 * compact text, a value tree with sorted keys and an indented history text; the tests compare
 * these with literal strings, so a changed key order or number format shows up. Reading is tested
 * by round trips and by a table of accepted and refused texts. Pruning takes the current time as
 * an argument and works in place on a vector or a deque.
 */
#include "jobs/records.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "json/writer.hpp"

namespace veltro {
namespace {

using test::sample_handle;
using test::sample_info;
using test::sample_record;

// Streams one record through a compact writer, since the public list function would wrap it in an
// array.
std::string compact(const JobRecord& record) {
  json::Writer w(json::Style::Compact);
  write_job_record(w, record);
  return w.take();
}

TEST(JobEnums, NamesInDeclarationOrder) {
  // The order matters: the loop below casts the index to `JobKind`, so this list has to follow the
  // numeric order of the enum. Index 7, for example, must give "appUpdate" and come back as the
  // same kind.
  const std::vector<std::string_view> kinds{"install",       "setupApply", "setupUndo",   "libraryScan",
                                            "packExport",    "packImport", "printExport", "appUpdate",
                                            "bgremoveModel", "bgremoveRun"};
  ASSERT_EQ(job_kind_values(), kinds);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(job_kind_json(static_cast<JobKind>(i)), kinds[i]);
    EXPECT_EQ(job_kind_from_json(kinds[i]), static_cast<JobKind>(i));
  }
  // Names match exactly, including case and spelling; anything else gives no value rather than a
  // default.
  EXPECT_EQ(job_kind_from_json("Install"), std::nullopt);
  EXPECT_EQ(job_outcome_values(), (std::vector<std::string_view>{"succeeded", "failed", "cancelled"}));
  EXPECT_EQ(job_outcome_from_json("cancelled"), JobOutcome::Cancelled);
  EXPECT_EQ(job_outcome_from_json("canceled"), std::nullopt);
}

TEST(JobInfoJson, CompactWritesEveryMemberInOrder) {
  JobInfo fresh = sample_info();
  // A job that has not reported yet still writes `progress` and `phase`, as null, so a consumer
  // finds the same members in the same order for any job.
  EXPECT_EQ(job_infos_json({fresh}),
            R"([{"id":"j1","kind":"install","subject":"Blender","startedAt":"2024-05-02T11:00:00Z",)"
            R"("cancellable":true,"progress":null,"phase":null,"needsAttention":false}])");

  JobInfo running = sample_info();
  running.kind = JobKind::BgremoveRun;
  running.progress = 0.25;
  // The quotes and the line feed must come out escaped. The expected text is a raw string, so its
  // backslashes are real characters of the output.
  running.phase = "Lade \"Modell\"\n";
  running.cancellable = false;
  EXPECT_EQ(job_infos_json({running}),
            R"([{"id":"j1","kind":"bgremoveRun","subject":"Blender","startedAt":"2024-05-02T11:00:00Z",)"
            R"("cancellable":false,"progress":0.25,"phase":"Lade \"Modell\"\n","needsAttention":false}])");
  EXPECT_EQ(job_infos_json({}), "[]");
  EXPECT_EQ(job_records_json({}), "[]");
}

TEST(JobInfoJson, NonFiniteProgressIsNullInEveryForm) {
  // JSON has no literal for NaN or infinity, so writing such a number as it is would make the text
  // unreadable. It becomes null, which reads back as no progress.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    JobRecord record = sample_record("j1", "2024-05-02T12:00:00Z");
    record.info.progress = bad;
    // The two searches differ by one blank: the compact form has none after the colon, the
    // indented history text has one.
    EXPECT_NE(compact(record).find(R"("progress":null)"), std::string::npos);
    EXPECT_NE(job_history_to_json(std::vector<JobRecord>{record}).find(R"("progress": null)"),
              std::string::npos);
    EXPECT_TRUE(job_info_to_value(record.info).at("progress").is_null());
    EXPECT_TRUE(job_record_to_value(record).at("info").at("progress").is_null());
  }
}

TEST(JobResultJson, EachKindTagFirst) {
  struct Case {
    JobResult result;
    std::string compact;
    std::string value;  // the value tree written out: keys in byte order
  };
  // The same handle in both orders: the writer follows a fixed member order starting with `id`,
  // while the value tree sorts, which puts `displayPath` first.
  const std::string handle_compact =
      R"({"id":"h1","name":"druck.pdf","displayPath":"~/Dokumente/druck.pdf","size":2048,)"
      R"("mime":"application/pdf","url":null,"source":"export"})";
  const std::string handle_value =
      R"({"displayPath":"~/Dokumente/druck.pdf","id":"h1","mime":"application/pdf","name":"druck.pdf",)"
      R"("size":2048,"source":"export","url":null})";
  // For `setup` and `none` both texts are equal, because "kind" already sorts before "setupId";
  // `file` and `installation` are the cases that tell the two orders apart.
  const Case cases[] = {
      {JobResult{JobResult::File{sample_handle()}}, R"({"kind":"file","handle":)" + handle_compact + "}",
       R"({"handle":)" + handle_value + R"(,"kind":"file"})"},
      {JobResult{JobResult::Installation{"inst-7"}}, R"({"kind":"installation","installationId":"inst-7"})",
       R"({"installationId":"inst-7","kind":"installation"})"},
      {JobResult{JobResult::Setup{"setup-3"}}, R"({"kind":"setup","setupId":"setup-3"})",
       R"({"kind":"setup","setupId":"setup-3"})"},
      {JobResult{}, R"({"kind":"none"})", R"({"kind":"none"})"},
  };
  for (const auto& c : cases) {
    json::Writer w;
    write_job_result(w, c.result);
    EXPECT_EQ(w.text(), c.compact);
    EXPECT_EQ(json::dump(job_result_to_value(c.result)), c.value);

    // Reading the compact text back must give an equal result, so writer and reader have to change
    // together.
    json::Reader reader(c.compact);
    auto back = read_job_result(reader);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.result);
  }
}

TEST(JobRecordJson, CompactAndValueTreeKeyOrders) {
  JobRecord record = sample_record("j1", "2024-05-02T12:00:00Z");
  record.outcome = JobOutcome::Failed;
  record.info.progress = 0.5;
  record.error = AppError{AppError::Internal{"kaputt", "c-1"}};
  // Replaces the installation that `sample_record` fills in, so the record looks like one of a
  // failed job: an error and an empty result.
  record.result = JobResult{};

  EXPECT_EQ(
      compact(record),
      R"({"info":{"id":"j1","kind":"install","subject":"Blender","startedAt":"2024-05-02T11:00:00Z",)"
      R"("cancellable":true,"progress":0.5,"phase":null,"needsAttention":false},)"
      R"("finishedAt":"2024-05-02T12:00:00Z","outcome":"failed",)"
      R"("error":{"kind":"internal","message":"kaputt","correlationId":"c-1"},"result":{"kind":"none"}})");
  // Sorting applies inside nested objects too: `correlationId` comes before `kind` in the error,
  // and `cancellable` before `id` in the info.
  EXPECT_EQ(json::dump(job_record_to_value(record)),
            R"({"error":{"correlationId":"c-1","kind":"internal","message":"kaputt"},)"
            R"("finishedAt":"2024-05-02T12:00:00Z",)"
            R"("info":{"cancellable":true,"id":"j1","kind":"install","needsAttention":false,"phase":null,)"
            R"("progress":0.5,"startedAt":"2024-05-02T11:00:00Z","subject":"Blender"},)"
            R"("outcome":"failed","result":{"kind":"none"}})");
}

TEST(JobHistoryJson, PrettyTextByteForByte) {
  // An empty history stays on one line; the indented layout starts only with the first element.
  EXPECT_EQ(job_history_to_json(std::vector<JobRecord>{}), "[]");

  JobRecord record = sample_record("j1", "2024-05-02T12:00:00Z");
  record.result = JobResult{};
  // Line breaks and the two-blank indentation inside this raw string are part of the expected
  // text, so reformatting it breaks the test.
  const std::string expected = R"([
  {
    "info": {
      "id": "j1",
      "kind": "install",
      "subject": "Blender",
      "startedAt": "2024-05-02T11:00:00Z",
      "cancellable": true,
      "progress": 1.0,
      "phase": null,
      "needsAttention": false
    },
    "finishedAt": "2024-05-02T12:00:00Z",
    "outcome": "succeeded",
    "error": null,
    "result": {
      "kind": "none"
    }
  }
])";
  EXPECT_EQ(job_history_to_json(std::vector<JobRecord>{record}), expected);
  // The container type must not influence the text: a deque gives the same bytes as a vector.
  EXPECT_EQ(job_history_to_json(std::deque<JobRecord>{record}), expected);
}

// The three records differ in the parts that are optional or have variants: a file result with a
// phase, a cancelled job without progress, and a busy error next to a setup result.
TEST(JobHistoryJson, RoundTripsEveryShape) {
  std::vector<JobRecord> history;
  JobRecord file = sample_record("a", "2024-05-02T12:00:03Z");
  file.result.v = JobResult::File{sample_handle()};
  file.info.phase = "Schreibe";
  history.push_back(file);
  JobRecord cancelled = sample_record("b", "2024-05-02T12:00:02Z");
  cancelled.outcome = JobOutcome::Cancelled;
  cancelled.error = AppError{AppError::Cancelled{}};
  cancelled.info.progress.reset();
  cancelled.result = JobResult{};
  history.push_back(cancelled);
  JobRecord busy = sample_record("c", "2024-05-02T12:00:01Z");
  busy.outcome = JobOutcome::Failed;
  busy.error = AppError{AppError::Busy{BusyReason::JobRunning, "x"}};
  busy.result.v = JobResult::Setup{"s"};
  history.push_back(busy);

  // The line feed is added because the registry ends its history file with one; the reader has to
  // accept blank space after the array.
  auto back = read_job_history(job_history_to_json(history) + "\n");
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, history);
}

// A record text with one member replaced or added.
std::string record_text(std::string_view info_extra, std::string_view members) {
  // `info_extra` lands inside the info object and `members` behind it, so both must be empty or
  // start with a comma. `needsAttention` is left out here on purpose: cases pass it in, or omit it
  // to provoke the missing-field error.
  std::string info = R"({"id":"j1","kind":"install","subject":"S","startedAt":"2024-05-02T11:00:00Z",)"
                     R"("cancellable":true)";
  info += info_extra;
  info += "}";
  return "[{\"info\":" + info + std::string(members) + "}]";
}

TEST(JobHistoryRead, Rules) {
  // Building blocks for the table: `needs` goes into the info object, `base` and `none` behind it.
  // Together they make the smallest record that reads.
  const std::string needs = R"(,"needsAttention":false)";
  const std::string base = R"(,"finishedAt":"2024-05-02T12:00:00Z","outcome":"failed")";
  const std::string none = R"(,"result":{"kind":"none"})";
  struct Case {
    std::string text;
    std::string error;  // message prefix; empty: reads
  };
  const Case cases[] = {
      // error missing or null: no error
      {record_text(needs, base + none), ""},
      {record_text(needs, base + R"(,"error":null)" + none), ""},
      // unknown members are skipped, at both levels
      {record_text(needs + R"(,"extra":[1,{"a":2}])", base + none + R"(,"later":true)"), ""},
      // the result's tag may come after its member
      {record_text(needs, base + R"(,"result":{"installationId":"i","kind":"installation"})"), ""},
      // progress takes any number, phase may be null
      {record_text(needs + R"(,"progress":2,"phase":null)", base + none), ""},
      {record_text("", base + none), "missing field `needsAttention`"},
      {record_text(needs, base), "missing field `result`"},
      {record_text(needs, R"(,"finishedAt":"2024-05-02T12:00:00Z","outcome":"done")" + none),
       "unknown variant `done`, expected one of `succeeded`, `failed`, `cancelled`"},
      {record_text(needs, base + R"(,"outcome":"failed")" + none), "duplicate field `outcome`"},
      {record_text(needs + R"(,"progress":"0.5")", base + none),
       "invalid type: string \"0.5\", expected f64"},
      {record_text(needs, base + R"(,"result":{"kind":"folder"})"), "unknown variant `folder`"},
      {record_text(needs, base + R"(,"result":{"kind":"setup"})"), "missing field `setupId`"},
      {record_text(needs, base + R"(,"result":{"setupId":"s"})"), "missing field `kind`"},
      {record_text(needs, base + R"(,"result":{"kind":"setup","setupId":"s","setupId":"t"})"),
       "duplicate field `setupId`"},
      {record_text(needs, base + R"(,"error":{"kind":"nope"})" + none), "unknown variant `nope`"},
      {record_text(needs, base + none) + " x", "trailing characters"},
      {R"({"info":{}})", "invalid type: map, expected a sequence"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    auto result = read_job_history(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.text << " -> " << result.error().text();
    } else {
      ASSERT_FALSE(result) << c.text;
      EXPECT_EQ(result.error().message.rfind(c.error, 0), 0u) << c.text << " -> " << result.error().text();
      // The position is looked for in `text()`, while the prefix is compared with `message`; even
      // the empty input has to report a position.
      EXPECT_NE(result.error().text().find(" at line "), std::string::npos) << result.error().text();
    }
  }
}

TEST(JobHistoryRead, ValuesAsWrittenAndNotClamped) {
  // The reader takes values as they stand: progress 2 stays 2.0, although a live report of 1.7 is
  // clamped to 1.0 by the registry, and a finish time that is no date is kept as text.
  auto result = read_job_history(record_text(R"(,"progress":2,"phase":"P","needsAttention":true)",
                                             R"(,"finishedAt":"x","outcome":"cancelled")"
                                             R"(,"result":{"kind":"none"})"));
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(result->size(), 1u);
  const JobRecord& record = result->front();
  EXPECT_EQ(record.info.progress, 2.0);
  EXPECT_EQ(record.info.phase, "P");
  EXPECT_TRUE(record.info.needs_attention);
  EXPECT_EQ(record.finished_at, "x");
  EXPECT_EQ(record.outcome, JobOutcome::Cancelled);
  EXPECT_EQ(record.error, std::nullopt);
  // Blank space around and inside an empty array is accepted.
  EXPECT_EQ(read_job_history(" [ ] \n").value(), std::vector<JobRecord>{});
}

// --- Pruning -------------------------------------------------------------------

TEST(JobHistoryPrune, AgeTest) {
  const UtcTime now = *parse_rfc3339("2024-05-02T12:00:00Z");
  struct Case {
    const char* finished_at;
    bool kept;
  };
  // The limit of one day is inclusive and compares instants, not texts. 13:00:00+01:00 is
  // 12:00:00Z, exactly 24 hours before `now`, and stays; 12:59:59+01:00 is one second older and
  // goes. Fractions count too. A time that cannot be parsed has no age, so its record is kept
  // rather than lost.
  const Case cases[] = {
      {"2024-05-02T12:00:00Z", true},
      {"2024-05-01T12:00:00Z", true},     // exactly one day
      {"2024-05-01T11:59:59.5Z", false},  // one day and half a second
      {"2024-05-01T11:59:59Z", false},
      {"2024-05-04T12:00:00Z", true},  // two days in the future
      {"2999-01-01T00:00:00Z", true},
      {"2024-05-01T13:00:00+01:00", true},  // the same instant as exactly one day
      {"2024-05-01T12:59:59+01:00", false},
      {"", true},  // unreadable times stay
      {"gestern", true},
      {"2024-05-01T10:00:00", true},  // no offset: not a date-time
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keep_job_record(now, sample_record("j", c.finished_at)), c.kept) << c.finished_at;
  }
}

TEST(JobHistoryPrune, AgeFirstThenCount) {
  const UtcTime now = *parse_rfc3339("2024-05-02T12:00:00Z");
  const auto recent = [](int i) { return sample_record("r" + std::to_string(i), "2024-05-02T11:00:00Z"); };

  std::vector<JobRecord> empty;
  prune_job_history(empty, now);
  EXPECT_TRUE(empty.empty());

  // The limit of 200 keeps the front and drops the tail: of r0 to r249 the last 50 go. The
  // registry puts new records in front, so the tail is the older end.
  std::deque<JobRecord> all_recent;
  for (int i = 0; i < 250; ++i) all_recent.push_back(recent(i));
  prune_job_history(all_recent, now);
  ASSERT_EQ(all_recent.size(), 200u);
  EXPECT_EQ(all_recent.front().info.id, "r0");
  EXPECT_EQ(all_recent.back().info.id, "r199");

  // 100 old records spread among 150 recent ones: the 150 stay, in order.
  std::vector<JobRecord> mixed;
  // In each group of five the first two are old, which makes 2/5 of 250 = 100 old records. The
  // first survivor is therefore r2 and the last r249.
  for (int i = 0; i < 250; ++i) {
    mixed.push_back(i % 5 < 2 ? sample_record("old", "2024-04-30T12:00:00Z") : recent(i));
  }
  // Shows the order of the two steps. Cutting to 200 first would leave only the 120 recent records
  // among the first 200; removing by age first leaves all 150, which is below the limit.
  prune_job_history(mixed, now);
  ASSERT_EQ(mixed.size(), 150u);
  EXPECT_EQ(mixed.front().info.id, "r2");
  EXPECT_EQ(mixed.back().info.id, "r249");
  for (const auto& record : mixed) EXPECT_NE(record.info.id, "old");
}

}  // namespace
}  // namespace veltro
