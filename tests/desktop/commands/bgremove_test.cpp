/*
 * Checks the background removal commands in a build without models, and the list of shipped
 * samples. Status and model commands are called without an app; the run command gets a fake runner
 * and event sink that show whether any work began. Errors come in two forms that must stay apart:
 * typed AppErrors for readable requests and plain text for unreadable ones.
 */
#include "commands/bgremove.hpp"

#include <gtest/gtest.h>

#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "commands/samples.hpp"

namespace veltro::commands {
namespace {

// The expectations only record a failure and do not stop the test; the final std::get throws if
// the error is text.
AppError app_error_of(const Reply& reply) {
  EXPECT_FALSE(reply);
  EXPECT_TRUE(!reply && std::holds_alternative<AppError>(reply.error().v));
  return std::get<AppError>(reply.error().v);
}

TEST(BgRemoveCommands, StatusIsFixedAndTheModelCommandsAnswerNotFound) {
  EXPECT_EQ(*bgremove_status(),
            R"({"colorKeyAvailable":true,"modelFeature":false,"runtimeInstalled":false,"models":[]})");
  // The error carries the id from the request, so the caller can tell what was not found.
  EXPECT_EQ(app_error_of(bgremove_model_preview(R"({"modelId":"u2net"})")),
            (AppError{AppError::NotFound{EntityKind::Artifact, "u2net"}}));
  const std::string install =
      R"({"planId":"p-1","consent":{"planId":"p-1","sha256":"ab","licenseSpdx":"MIT","targetDir":"~/x","acceptedAt":"2026-01-01T00:00:00Z"}})";
  EXPECT_EQ(app_error_of(bgremove_model_install(install)),
            (AppError{AppError::NotFound{EntityKind::Plan, "p-1"}}));
  // Unreadable requests are the shell's refusals, as text.
  for (const Reply& reply : {bgremove_model_preview("{}"), bgremove_model_install(R"({"planId":"p"})")}) {
    // The first request lacks its modelId, the second its consent.
    ASSERT_FALSE(reply);
    EXPECT_TRUE(std::holds_alternative<std::string>(reply.error().v));
  }
}

TEST(BgRemoveCommands, ARunRequestWithAWrongMethodIsRefusedBeforeAnything) {
  test::TempDir dir;
  const auto app = test::open_test_app(dir);
  ASSERT_NE(app, nullptr);
  bool ran = false;
  // Would run the work at once on this thread, so ran stays false only if the command never got as
  // far as handing work over.
  const BlockingRunner runner = [&ran](std::function<void()> work) -> tl::expected<void, std::string> {
    ran = true;
    work();
    return {};
  };
  std::vector<std::string> sent;
  // The tolerance is a word instead of a number. The handle "h" is never registered here either,
  // but the refusal names the request, so reading it comes before looking up the handle.
  const auto reply = bgremove_run(
      *app, R"({"handleId":"h","method":{"kind":"colorKey","tolerance":"viel","sample":"corners"}})",
      [&](const BgRemoveEvent& e) { sent.push_back(bgremove_event_json(e)); }, runner);
  ASSERT_FALSE(reply);
  ASSERT_TRUE(std::holds_alternative<std::string>(reply.error().v));
  EXPECT_NE(std::get<std::string>(reply.error().v).find("invalid args `req` for command `bgremove_run`"),
            std::string::npos);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(sent.empty());
}

TEST(SamplesCommand, ListsTheShippedSamples) {
  test::TempDir dir;
  AppOpenParams params = test::test_app_params(dir.path());
  // Points to the packs in the source tree, so this test also fails when the first shipped sample
  // is renamed or moved.
  params.assets_dir = VELTRO_PACKS_SOURCE_DIR;
  const auto app = test::open_test_app(std::move(params));
  ASSERT_NE(app, nullptr);
  const auto reply = samples_list(*app);
  ASSERT_TRUE(reply);
  const auto list = nlohmann::json::parse(*reply);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["id"], "motiv-nebelbank");
  EXPECT_EQ(list[0]["title"], "Motiv nebelbank");
  EXPECT_EQ(list[0]["handle"]["mime"], "image/png");
}

}  // namespace
}  // namespace veltro::commands
