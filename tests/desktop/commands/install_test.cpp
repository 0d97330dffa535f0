/*
 * Tests install_preview, which plans an installation from the built-in catalog, and
 * installation_remove, which drops an installation or refuses to. The preview fixture fixes the
 * platform and the free disk space, so the plans and errors don't depend on the computer running
 * the tests. A successful preview leaves a plan in the App's store under the id it answers, and
 * the refusal test checks at its end that nothing was stored. The removal fixture starts from a
 * saved state with one manual installation.
 */
#include "commands/install.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../core/install/plan_fixture.hpp"
#include "../test_app.hpp"
#include "paths/names.hpp"
#include "platform/platform.hpp"
#include "util/text.hpp"

namespace veltro::commands {
namespace {

std::string rejection(const Reply& reply) {
  if (reply) return "(no rejection)";
  if (const auto* text = std::get_if<std::string>(&reply.error().v)) return *text;
  return serialize_app_error(std::get<AppError>(reply.error().v));
}

// The built-in catalog on a Linux x86_64 computer with room to spare unless a
// test says otherwise.
class InstallPreviewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOpenParams p = test::test_app_params(dir_.path());
    p.host.os = Os::Linux;
    p.host.arch = Arch::X86_64;
    // This shared pointer has an empty owner and merely points at volumes_, so it won't delete the
    // member. In return volumes_ has to outlive the App's use of it, which is why it is declared
    // before app_.
    p.volume_probe = std::shared_ptr<const platform::VolumeProbe>(std::shared_ptr<void>(), &volumes_);
    app_ = test::open_test_app(std::move(p));
    ASSERT_NE(app_, nullptr);
  }

  // Builds the expected folder from the App's own settings and shortens it against the same home
  // folder the App was given, so the test holds wherever the temporary folder lies.
  std::string programs_dir_shown(std::string_view rest) const {
    const auto dir = fs_path_from_text(settings_snapshot(app_->settings).programs_dir) / std::string(rest);
    return display_path(dir, app_->detect_env->system_dirs.home);
  }

  test::TempDir dir_;
  test::FakeVolumes volumes_;
  shell::Runtime runtime_;
  std::shared_ptr<App> app_;
};

TEST_F(InstallPreviewCommand, PlansBlenderFromTheBuiltInCatalog) {
  // With neither version nor channel in the request, the command picks the release itself, here
  // 4.2.3 from lts.
  auto reply = install_preview(*app_, runtime_, R"({"programId":"blender"})");
  ASSERT_TRUE(reply) << rejection(reply);
  const auto plan = nlohmann::json::parse(*reply);

  // The lts release of the catalog, as the publisher ships it for Linux.
  EXPECT_EQ(plan["programName"], "Blender");
  EXPECT_EQ(plan["version"], "4.2.3");
  EXPECT_EQ(plan["channel"], "lts");
  EXPECT_EQ(plan["source"].dump(),
            R"j({"host":"download.blender.org","label":"download.blender.org (offizielle Quelle)",)j"
            R"("mirrorRedirects":false,"url":"https://download.blender.org/release/Blender4.2/)"
            R"(blender-4.2.3-linux-x64.tar.xz"})");
  EXPECT_EQ(plan["artifact"]["kind"], "tarXz");
  EXPECT_EQ(plan["artifact"]["size"], 351870156);
  EXPECT_EQ(plan["artifact"]["sha256"], "3a64efd1982465395abab4259b4091d5c8c56054c7267e9633e4f702a71ea3f4");
  EXPECT_EQ(plan["artifact"]["checksumOrigin"], "upstream");
  EXPECT_TRUE(plan["artifact"]["signature"].is_null());
  EXPECT_EQ(plan["license"]["spdx"], "GPL-3.0-or-later");
  EXPECT_EQ(plan["target"]["dir"], programs_dir_shown("blender/4.2.3"));
  // Download and unpacked program together: 351870156 + 1800000000 = 2151870156. That is above the
  // largest 32-bit signed value, 2147483647, so the ull suffix is needed to keep the sum from
  // overflowing.
  EXPECT_EQ(plan["target"]["requiredBytes"], 351870156 + 1800000000ull);
  EXPECT_EQ(plan["target"]["availableBytes"], test::kPlenty);
  EXPECT_TRUE(plan["replaces"].is_null());
  EXPECT_EQ(plan["existing"], nlohmann::json::array());
  auto notes = nlohmann::json::array({{{"kind", "largeDownload"}, {"bytes", 351870156}}});
  // Whether the built-in catalog counts as expired depends on today's date.
  if (app_->catalog.current()->expired()) notes.push_back({{"kind", "catalogExpired"}});
  EXPECT_EQ(plan["notes"], notes);

  // The plan waits in the store for its consent, once.
  auto record = app_->install_plans.take(plan["planId"].get<std::string>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->installation_id, "veltro:blender:4.2.3");
  EXPECT_EQ(record->catalog_sequence, 1u);
  EXPECT_EQ(record->artifact.strip_components, 1u);
  EXPECT_EQ(record->plan.plan_id, plan["planId"]);
  // Taking a plan removes it, so the same id yields nothing the second time.
  EXPECT_FALSE(app_->install_plans.take(plan["planId"].get<std::string>()));

  // A null channel counts as not given, and the reply names the channel of the requested version.
  reply = install_preview(*app_, runtime_, R"({"programId":"blender","version":"5.1.1","channel":null})");
  ASSERT_TRUE(reply) << rejection(reply);
  EXPECT_EQ(nlohmann::json::parse(*reply)["channel"], "stable");
}

TEST_F(InstallPreviewCommand, RefusesWithoutStoringAPlan) {
  struct Case {
    std::string req;
    std::string want;  // the start of the rejection
  };
  // An unknown program is notFound, while a known program without a matching version is reported
  // as unsupportedPlatform. Requests that can't be read give plain text instead of an AppError.
  const Case cases[] = {
      {R"({"programId":"gimp"})", R"({"kind":"notFound","entity":"program","id":"gimp"})"},
      {R"({"programId":"blender","version":"9.9"})",
       R"({"kind":"unsupportedPlatform","programId":"blender","os":"linux","arch":"x86_64"})"},
      {R"({"programId":"blender","channel":"beta"})",
       "invalid args `req` for command `install_preview`: unknown variant `beta`, expected one of `stable`, `lts`, "
       "`preview`"},
      {R"({"version":"4.2.3"})", "invalid args `req` for command `install_preview`: missing field `programId`"},
      {R"({"programId":"blender","programId":"krita"})",
       "invalid args `req` for command `install_preview`: duplicate field `programId`"},
  };
  for (const auto& c : cases) {
    // Comparing just as many characters as the expected text has leaves out the position that
    // follows the message.
    EXPECT_EQ(rejection(install_preview(*app_, runtime_, c.req)).substr(0, c.want.size()), c.want) << c.req;
  }

  volumes_.free[app_->paths.data_dir] = 1'000'000;  // programs and downloads lie below it
  // Errors show paths against the platform's home folder.
  const auto programs = display_path(fs_path_from_text(settings_snapshot(app_->settings).programs_dir),
                                     platform::home_dir());
  // The amount named here is the 1800000000 bytes for the programs folder alone, without the
  // download that requiredBytes in a plan includes.
  EXPECT_EQ(rejection(install_preview(*app_, runtime_, R"({"programId":"blender"})")),
            R"({"kind":"diskFull","path":")" + programs + R"(","neededBytes":1800000000,"availableBytes":1000000})");

  // After the shutdown the runtime drops the task, and the command must turn that into an error
  // instead of waiting. The low disk space is cleared so that it can't be the reason for the
  // refusal. This step comes last because the fixture's runtime isn't started again.
  runtime_.shutdown();
  volumes_.free.clear();
  const auto dropped = install_preview(*app_, runtime_, R"({"programId":"blender"})");
  ASSERT_FALSE(dropped);
  const auto* error = std::get_if<AppError>(&dropped.error().v);
  ASSERT_NE(error, nullptr);
  const auto* internal = std::get_if<AppError::Internal>(&error->v);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->message, "Aufgabe abgebrochen: " + std::string(shell::kTaskDroppedText));
  // The id isn't known beforehand, so its length is checked and not its text.
  EXPECT_EQ(internal->correlation_id.size(), 36u);

  EXPECT_EQ(app_->install_plans.size(), 0u);
}

}  // namespace
}  // namespace veltro::commands

namespace veltro::commands {
namespace {

class InstallationRemoveCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_NE(app_, nullptr);
    // The entry is written straight into the state, since forgetting it concerns the record and
    // doesn't need a program at that path.
    ASSERT_TRUE(app_->state.update([](PersistedState& s) {
      s.manual_installations = {StoredManual{"manual:gimp:1", "gimp", "/opt/gimp/bin/gimp"}};
    }));
  }

  test::TempDir dir_;
  shell::Runtime runtime_;
  std::shared_ptr<App> app_;
};

TEST_F(InstallationRemoveCommand, AnswersNullOrTheRejection) {
  // Success has nothing to report and answers null, so the effect is checked in the state, where
  // the one entry must be gone.
  auto forgotten = installation_remove(*app_, runtime_, R"({"installationId":"manual:gimp:1","mode":"forget"})");
  ASSERT_TRUE(forgotten) << rejection(forgotten);
  EXPECT_EQ(*forgotten, "null");
  EXPECT_TRUE(app_->state.snapshot().manual_installations.empty());

  EXPECT_EQ(rejection(installation_remove(*app_, runtime_, R"({"installationId":"x","mode":"deleteFiles"})")),
            R"({"kind":"notFound","entity":"installation","id":"x"})");
  // Column 35 is the closing quote of "wipe", the end of the value that was refused. The mode is
  // checked while the request is read, so the unknown id "x" doesn't come into play.
  EXPECT_EQ(rejection(installation_remove(*app_, runtime_, R"({"installationId":"x","mode":"wipe"})")),
            "invalid args `req` for command `installation_remove`: unknown variant `wipe`, expected `deleteFiles` "
            "or `forget` at line 1 column 35");
}

}  // namespace
}  // namespace veltro::commands
