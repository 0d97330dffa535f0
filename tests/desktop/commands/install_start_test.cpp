/*
 * Runs install_start on a plan put straight into the App's store and follows it through the reply
 * and the events on a channel. SetUp places the program archive in the download cache and replaces
 * the commit step, so the install needs neither network nor a real swap. The test depends on the
 * order of its three runs: a refused request, the install itself, and a repeat that finds the plan
 * used up.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../core/install/install_fixture.hpp"
#include "../shell_fakes.hpp"
#include "commands/install.hpp"
#include "install/exec.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;

// The test program's plan with its download in the cache; the swap moves the
// staging folder into place.
class InstallStartCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOpenParams params = veltro::test::test_app_params(dir_.path());
    params.http_options.connect_to = "127.0.0.1:9";  // nothing leaves the process
    app_ = shell::test::open_test_app(std::move(params));
    ASSERT_NE(app_, nullptr);
    const std::string bytes = veltro::test::program_tar_xz();
    record_ = veltro::test::program_record(dir_.path() / "programs", bytes);
    // The archive has to lie exactly where complete_download_path puts this artifact, as the
    // blocked connection leaves no other way to get it.
    const fs::path cached = complete_download_path(app_->paths.data_dir / "downloads", record_.artifact);
    fs::create_directories(cached.parent_path());
    veltro::test::write_bytes(cached, bytes);
    app_->install_plans.insert(record_.plan.plan_id, record_);
    // Renaming needs the target's parent folder to exist, so that is created first. The state
    // store is ignored, which means this replacement records no installation itself.
    disk_.commit = [](StateStore&, std::string_view, const InstallPlanRecord& plan, const fs::path& staging,
                      const StoredInstallation&) -> tl::expected<void, InstallError> {
      fs::create_directories(plan.target_dir.parent_path());
      fs::rename(staging, plan.target_dir);
      return {};
    };
  }

  // The consent repeats plan id, checksum, license and target folder from the stored record, so it
  // agrees with the plan it accepts. Without it the request lacks a required field.
  std::string request(bool with_consent) const {
    nlohmann::json req = {{"planId", record_.plan.plan_id}};
    if (with_consent) {
      req["consent"] = {{"planId", record_.plan.plan_id},       {"sha256", record_.artifact.sha256},
                        {"licenseSpdx", record_.plan.license.spdx}, {"targetDir", record_.plan.target.dir},
                        {"acceptedAt", ""}};
    }
    return req.dump();
  }

  Reply run(const std::string& req) { return install_start(*app_, runtime_, req, channel_, disk_); }

  shell::test::TempDir dir_;
  std::shared_ptr<App> app_;
  InstallPlanRecord record_;
  InstallDiskOps disk_;
  shell::test::FakePort port_;
  // The channel is built from port_, so port_ must stay declared above it.
  shell::Channel channel_{port_, 9};
  shell::Runtime runtime_;
};

TEST_F(InstallStartCommand, AnUnreadableRequestKeepsThePlanAndTheInstallSendsItsEventsOnTheChannel) {
  // This refusal must not use up the plan, because the next run needs it under the same id.
  auto refused = run(request(false));
  ASSERT_FALSE(refused);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused.error().v));
  EXPECT_NE(std::get<std::string>(refused.error().v).find("missing field `consent`"), std::string::npos);
  EXPECT_TRUE(port_.channel_messages().empty());

  auto reply = run(request(true));
  ASSERT_TRUE(reply);
  const auto view = nlohmann::json::parse(*reply);
  EXPECT_EQ(view["id"], "veltro:prog:1.0");

  const auto messages = port_.channel_messages();
  // At least one further event is expected between "started" and "finished".
  ASSERT_GE(messages.size(), 3u);
  for (const auto& m : messages) EXPECT_EQ(m.id, 9u);
  EXPECT_EQ(nlohmann::json::parse(messages.front().message)["type"], "started");
  const auto last = nlohmann::json::parse(messages.back().message);
  EXPECT_EQ(last["type"], "finished");
  EXPECT_EQ(last["installation"], view);

  // The same request fails now because the successful run took the plan out of the store.
  auto again = run(request(true));
  ASSERT_FALSE(again);
  ASSERT_TRUE(std::holds_alternative<AppError>(again.error().v));
  EXPECT_EQ(std::get<AppError>(again.error().v).kind(), "planExpired");
}

}  // namespace
}  // namespace veltro::commands
