/*
 * Runs the job, settings and network commands against a test App and checks both the JSON they
 * answer and the state they leave behind. Requests go in as JSON text, and a refusal comes back
 * either as plain text or as an AppError, which rejection_text turns into one string. A fake
 * folder dialog stands in for the user wherever a command asks for a folder.
 */
#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "commands/jobs.hpp"
#include "commands/settings.hpp"

namespace veltro::commands {
namespace {

// Answers at once with whatever the test has put in answer. While that is empty, the dialog counts
// as cancelled.
class FakeDialog final : public FolderDialog {
 public:
  std::optional<std::filesystem::path> answer;
  tl::expected<std::optional<std::filesystem::path>, AppError> pick_folder(
      std::string_view, const std::optional<std::filesystem::path>&) override {
    return answer;
  }
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_NE(app_, nullptr);
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
};

// A request that can't be read is refused with plain text and a failure inside the command with an
// AppError, so both alternatives are handled.
std::string rejection_text(const Reply& reply) {
  if (reply) return "(no rejection)";
  if (const auto* text = std::get_if<std::string>(&reply.error().v)) return *text;
  return serialize_app_error(std::get<AppError>(reply.error().v));
}

TEST_F(Commands, JobCommandsAnswerJsonAndRefuseBadRequests) {
  EXPECT_EQ(jobs_active(*app_).value(), "[]");
  EXPECT_EQ(jobs_recent(*app_).value(), "[]");
  // An unknown job id is answered with false and is not an error.
  EXPECT_EQ(job_cancel(*app_, R"({"jobId":"nope"})").value(), "false");

  auto job = start_job(app_->jobs, JobKind::PackImport, "Paket", "pack-import", true);
  ASSERT_TRUE(job);
  EXPECT_EQ(job_cancel(*app_, R"({"jobId":")" + job->id() + "\"}").value(), "true");
  EXPECT_TRUE(job->is_cancelled());
  // Cancelling raises the job's flag but doesn't end it, so the job is still listed as active
  // afterwards.
  EXPECT_NE(jobs_active(*app_).value().find(job->id()), std::string::npos);

  const auto bad = job_cancel(*app_, "{}");
  // Column 2 is the closing brace of "{}", where the reader finds that the field is missing.
  EXPECT_EQ(rejection_text(bad), "invalid args `req` for command `job_cancel`: missing field `jobId` at line 1 column 2");
}

TEST_F(Commands, SettingsCommandsRoundTripThroughTheStore) {
  const auto before = settings_get(*app_);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->front(), '{');

  // The patch names one field of one section, and the reply is the complete settings, which the
  // comparison after the rejected patch relies on.
  auto updated = settings_update(*app_, R"({"catalog":{"autoRefresh":false}})");
  ASSERT_TRUE(updated) << rejection_text(updated);
  EXPECT_FALSE(app_->settings.snapshot().catalog.auto_refresh);
  EXPECT_TRUE(std::filesystem::exists(app_->paths.config_dir / "settings.json"));

  // A rejected patch is an AppError and changes nothing.
  auto rejected = settings_update(*app_, R"({"ui":{"zoomPercent":5}})");
  ASSERT_FALSE(rejected);
  ASSERT_TRUE(std::holds_alternative<AppError>(rejected.error().v));
  EXPECT_EQ(std::get<AppError>(rejected.error().v).kind(), "invalidInput");
  EXPECT_EQ(settings_get(*app_).value(), updated.value());

  FakeDialog dialog;
  EXPECT_EQ(settings_choose_dir(*app_, R"({"which":"projectsDir"})", dialog).value(), "null");
  dialog.answer = std::filesystem::path("/usr");
  auto system = settings_choose_dir(*app_, R"({"which":"projectsDir"})", dialog);
  EXPECT_NE(rejection_text(system).find("Systemordner sind nicht erlaubt"), std::string::npos) << rejection_text(system);
  // The dialog would still answer "/usr" here. The complaint about the variant instead of the
  // system folder shows that the request is read before the picked folder is judged.
  EXPECT_NE(rejection_text(settings_choose_dir(*app_, R"({"which":"elsewhere"})", dialog)).find("unknown variant"),
            std::string::npos);

  auto info = network_info(*app_);
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("\"endpoints\""), std::string::npos);
  EXPECT_NE(info->find("\"telemetry\":false"), std::string::npos);
}

}  // namespace
}  // namespace veltro::commands
