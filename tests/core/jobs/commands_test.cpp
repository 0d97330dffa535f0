/*
 * Checks the JSON text layer over the job registry: the active and recent lists, the cancel answer
 * and the reading of cancel requests. The fixture wires a registry to fake clocks and a recording
 * sink, and the list test compares the text with what the registry functions return for the same
 * state. The request reader needs no registry and runs from a table of texts.
 */
#include "jobs/commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/jobs/job_test_support.hpp"

namespace veltro {
namespace {

class JobCommandsTest : public ::testing::Test {
 protected:
  JobHandle start(std::string key, bool cancellable) {
    return start_job(registry_, JobKind::Install, "S", std::move(key), cancellable).value();
  }

  test::FakeClocks clocks_;
  test::RecordingSink events_;
  // Declared last, because its callbacks point into `events_` and `clocks_`: members are destroyed
  // in reverse order, so the registry goes before them.
  std::shared_ptr<JobRegistry> registry_ =
      make_job_registry(std::nullopt, events_.sink(), {}, clocks_.clocks());
};

TEST_F(JobCommandsTest, ListsAreCompactArrays) {
  EXPECT_EQ(jobs_active_json(*registry_), "[]");
  EXPECT_EQ(jobs_recent_json(*registry_), "[]");

  JobHandle first = start("install:a", true);
  JobHandle second = start("install:b", true);
  EXPECT_EQ(jobs_active_json(*registry_), job_infos_json(active_jobs(*registry_)));
  auto listed = json::parse_value(jobs_active_json(*registry_)).value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], first.id());
  EXPECT_EQ(listed[1]["id"], second.id());

  complete_job(std::move(first), JobResult{});
  const std::string recent = jobs_recent_json(*registry_);
  EXPECT_EQ(recent, job_records_json(recent_jobs(*registry_)));
  // The record's own values hold no blanks, so one found here could only come from indentation.
  EXPECT_EQ(recent.find_first_of(" \n"), std::string::npos);
  // Completing a job sets its progress to 1.0, and the fraction stays in the text.
  EXPECT_NE(recent.find(R"("progress":1.0)"), std::string::npos);
}

TEST_F(JobCommandsTest, CancelAnswersAsJsonBoolean) {
  JobHandle cancellable = start("install:a", true);
  JobHandle fixed = start("appUpdate", false);
  EXPECT_EQ(job_cancel_json(*registry_, {cancellable.id()}), "true");
  EXPECT_EQ(job_cancel_json(*registry_, {fixed.id()}), "false");
  EXPECT_EQ(job_cancel_json(*registry_, {"unbekannt"}), "false");
  EXPECT_TRUE(cancellable.is_cancelled());
  EXPECT_FALSE(fixed.is_cancelled());
}

TEST(JobCancelReqRead, Rules) {
  struct Case {
    std::string text;
    std::string error;  // message prefix; empty: reads as job id "a"
  };
  const Case cases[] = {
      {R"({"jobId":"a"})", ""},
      {R"({"other":[1,2],"jobId":"a","more":null})", ""},
      {R"({})", "missing field `jobId`"},
      {R"({"jobId":5})", "invalid type: integer `5`, expected a string"},
      {R"({"jobId":null})", "invalid type: null, expected a string"},
      {R"({"jobId":"a","jobId":"b"})", "duplicate field `jobId`"},
      {R"(["a"])", "invalid type: sequence, expected struct JobCancelReq"},
      {R"({"jobId":"a"} 1)", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto req = parse_job_cancel_req(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(req) << c.text << " -> " << req.error().text();
      EXPECT_EQ(req->job_id, "a");
    } else {
      ASSERT_FALSE(req) << c.text;
      // `rfind` from position 0 can match only at the front, so a table entry may give just the
      // start of the message.
      EXPECT_EQ(req.error().message.rfind(c.error, 0), 0u) << c.text << " -> " << req.error().text();
    }
  }
}

}  // namespace
}  // namespace veltro
