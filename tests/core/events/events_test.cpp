/*
 * Pins down the event names and the exact JSON text that app events turn into, and how sending
 * behaves when the sink is absent or throws. A concrete struct converts to the variant AppEvent;
 * app_event_name and app_event_payload then choose by the kind it holds, and json::dump makes the
 * payload comparable as text. Sample jobs come from the shared job helpers, so ids, times and
 * subjects in the expected strings repeat what those helpers set.
 */
#include "events/events.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"
#include "json/writer.hpp"

namespace veltro {
namespace {

TEST(JobsChangedPayload, KeysInByteOrderAndNullForNoRecord) {
  JobInfo info = test::sample_info();
  // JSON has no notation for NaN, so a progress that is not a number must come out as null.
  info.progress = std::numeric_limits<double>::quiet_NaN();
  // The umlaut is expected in the output as plain UTF-8, not as an escape sequence.
  info.phase = "Prüfen";
  // One running job and no finished record: the key "finished" must stay in the text with the
  // value null instead of being dropped.
  const JobsChanged started{{info}, std::nullopt};
  EXPECT_EQ(json::dump(jobs_changed_payload(started)),
            R"({"active":[{"cancellable":true,"id":"j1","kind":"install","needsAttention":false,)"
            R"("phase":"Prüfen","progress":null,"startedAt":"2024-05-02T11:00:00Z","subject":"Blender"}],)"
            R"("finished":null})");

  JobRecord record = test::sample_record("j0", "2024-05-02T12:00:00Z");
  // The reverse case: an empty list must become an empty array, not null, while the finished
  // record is filled in.
  const JobsChanged finished{{}, record};
  const nlohmann::json payload = jobs_changed_payload(finished);
  EXPECT_EQ(payload.at("active"), nlohmann::json::array());
  EXPECT_EQ(payload.at("finished"), job_record_to_value(record));
  EXPECT_EQ(json::dump(payload.at("finished").at("result")),
            R"({"installationId":"inst-1","kind":"installation"})");
  // A whole number held as a double keeps its decimal, so full progress reads 1.0 and not 1.
  EXPECT_EQ(json::dump(payload.at("finished").at("info").at("progress")), "1.0");
}

TEST(AppEvents, NameAndPayloadByKind) {
  const AppEvent event = JobsChanged{};
  EXPECT_EQ(app_event_name(event), "jobs:changed");
  EXPECT_EQ(json::dump(app_event_payload(event)), R"({"active":[],"finished":null})");
}

TEST(AppEvents, SendHandsTheEventOverAndSurvivesAFailingSink) {
  send_event(nullptr, JobsChanged{});  // no sink: dropped

  int calls = 0;
  // The comparison adds 1 only if exactly one active job arrives. A total of 1 therefore shows
  // both that the sink ran and that the event kept its content on the way.
  send_event(make_event_sink([&](AppEvent e) { calls += std::get<JobsChanged>(e).active.size() == 1; }),
             JobsChanged{{test::sample_info()}, std::nullopt});
  EXPECT_EQ(calls, 1);

  // The capture has to exist before the event is sent, or the warning would be logged before
  // anyone collects it.
  test::LogCapture log;
  send_event(make_event_sink([](AppEvent) { throw std::runtime_error("Fenster weg"); }), JobsChanged{});
  // Stops the test here if the count is wrong, because the next line reads element 0. The
  // exception must end as this one log line; if it left send_event, the test would fail.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "warning Ereignis jobs:changed nicht gesendet: Fenster weg");
}

TEST(AppEvents, EveryKindHasItsNameAndPayloadKeysInByteOrder) {
  const FileHandleInfo handle{"h1", "a.png", "~/a.png", 12, "image/png", "vxfile://localhost/h1", FileSource::Drop};
  CatalogStatus status;
  status.schema_version = 1;
  status.sequence = 7;
  status.generated_at = "2024-05-01T00:00:00Z";
  status.expires_at = "2024-08-01T00:00:00Z";
  // A record with both an error and a result, so that one case covers the text form of the two
  // fields together.
  JobRecord failed = test::sample_record("j2", "2024-05-02T12:30:00Z");
  failed.outcome = JobOutcome::Failed;
  failed.error = AppError{AppError::Cancelled{}};
  failed.result = JobResult{JobResult::File{handle}};
  const std::string handle_json =
      R"({"displayPath":"~/a.png","id":"h1","mime":"image/png","name":"a.png","size":12,"source":"drop",)"
      R"("url":"vxfile://localhost/h1"})";
  // Text of an unchanged sample job, with phase and progress unset. The finished record further
  // down cannot reuse it, since its id is j2 and its progress 1.0.
  const std::string info_json =
      R"({"cancellable":true,"id":"j1","kind":"install","needsAttention":false,"phase":null,"progress":null,)"
      R"("startedAt":"2024-05-02T11:00:00Z","subject":"Blender"})";

  // The payload is an owning string because some expected texts are joined at run time from
  // handle_json or info_json; the names are plain literals, so a view is enough. Among the cases,
  // 4294967295 is the largest 32-bit unsigned value and would turn negative if it passed through a
  // signed 32-bit number, and a drop position given as 3 must read 3.0.
  struct Case {
    AppEvent event;
    std::string_view name;
    std::string payload;
  } const cases[] = {
      {CatalogUpdated{status}, "catalog:updated",
       R"({"expired":false,"expiresAt":"2024-08-01T00:00:00Z","generatedAt":"2024-05-01T00:00:00Z",)"
       R"("lastCheckAt":null,"lastError":null,"schemaVersion":1,"sequence":7,"source":"embedded","sourceUrl":null})"},
      {ProgramsChanged{ProgramsChangeReason::CatalogChanged}, "programs:changed", R"({"reason":"catalogChanged"})"},
      {LibraryChanged{0, LibraryChangeReason::RootChanged}, "library:changed",
       R"({"changedCount":0,"reason":"rootChanged"})"},
      {LibraryChanged{4294967295u, LibraryChangeReason::PackImport}, "library:changed",
       R"({"changedCount":4294967295,"reason":"packImport"})"},
      {ProjectsChanged{}, "projects:changed", R"({"projectId":null})"},
      {ProjectsChanged{"p-1"}, "projects:changed", R"({"projectId":"p-1"})"},
      {PrintFileChanged{"h-1"}, "printcheck:fileChanged", R"({"handleId":"h-1"})"},
      {FilesDropped{{handle}, 10.5, 3}, "files:dropped",
       R"({"handles":[)" + handle_json + R"(],"position":{"x":10.5,"y":3.0}})"},
      {FilesDropped{{}, 0, 0}, "files:dropped", R"({"handles":[],"position":{"x":0.0,"y":0.0}})"},
      {UpdateAvailable{{true, "0.1.0", std::nullopt, std::nullopt, std::nullopt, "2024-05-02T10:00:00Z"}},
       "update:available",
       R"({"available":true,"checkedAt":"2024-05-02T10:00:00Z","currentVersion":"0.1.0","date":null,)"
       R"("notes":null,"version":null})"},
      {UpdateAvailable{{true, "0.1.0", "0.2.0", "2024-05-01T00:00:00Z", "Neu", "2024-05-02T10:00:00Z"}},
       "update:available",
       R"({"available":true,"checkedAt":"2024-05-02T10:00:00Z","currentVersion":"0.1.0",)"
       R"("date":"2024-05-01T00:00:00Z","notes":"Neu","version":"0.2.0"})"},
      {AppCloseRequested{{test::sample_info()}}, "app:closeRequested", R"({"activeJobs":[)" + info_json + "]}"},
      {AppCloseRequested{}, "app:closeRequested", R"({"activeJobs":[]})"},
      {JobsChanged{{}, failed}, "jobs:changed",
       R"({"active":[],"finished":{"error":{"kind":"cancelled"},"finishedAt":"2024-05-02T12:30:00Z","info":)" +
           std::string(R"({"cancellable":true,"id":"j2","kind":"install","needsAttention":false,"phase":null,)"
                       R"("progress":1.0,"startedAt":"2024-05-02T11:00:00Z","subject":"Blender"})") +
           R"(,"outcome":"failed","result":{"handle":)" + handle_json + R"(,"kind":"file"}}})"},
  };
  for (const auto& c : cases) {
    // Several cases share this loop and even the same name, so a failure message needs the name to
    // narrow down which row broke.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app_event_name(c.event), c.name);
    EXPECT_EQ(json::dump(app_event_payload(c.event)), c.payload);
  }
}

TEST(AppEvents, ReasonsHaveTheirFixedTexts) {
  // These texts are part of the payloads, so renaming an enumerator must not change them. A new
  // enumerator needs its own row here, as nothing in the loop notices a missing one.
  const std::pair<ProgramsChangeReason, std::string_view> programs[] = {
      {ProgramsChangeReason::Installed, "installed"},         {ProgramsChangeReason::Removed, "removed"},
      {ProgramsChangeReason::Rescanned, "rescanned"},         {ProgramsChangeReason::SetupChanged, "setupChanged"},
      {ProgramsChangeReason::PreferredChanged, "preferredChanged"},
      {ProgramsChangeReason::CatalogChanged, "catalogChanged"},
  };
  for (const auto& [reason, text] : programs) EXPECT_EQ(programs_change_reason_json(reason), text);
  const std::pair<LibraryChangeReason, std::string_view> library[] = {
      {LibraryChangeReason::Watcher, "watcher"}, {LibraryChangeReason::Import, "import"},
      {LibraryChangeReason::Scan, "scan"},       {LibraryChangeReason::Meta, "meta"},
      {LibraryChangeReason::PackImport, "packImport"}, {LibraryChangeReason::RootChanged, "rootChanged"},
  };
  for (const auto& [reason, text] : library) EXPECT_EQ(library_change_reason_json(reason), text);
}

}  // namespace
}  // namespace veltro
