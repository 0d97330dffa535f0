// Calls that wait longer than the web view keeps the script context its
// messages arrive in: the answer still reaches the page, and neither it nor a
// reload afterwards leaves the shell holding a retired script engine.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install_road.hpp"

namespace veltro::e2e {
namespace {

using namespace std::chrono_literals;

using LongCall = InstallRoad;

// The web view retires its script context this long after the page's last
// message; the test waits a little more each time.
constexpr auto kContextRetired = 12s;

// Starts the install of the road's program as the dialog does and keeps its
// answer in window.__e2eInstall once it comes ({ok, value|error}); answers
// when the install has started.
constexpr std::string_view kStartInstall = R"(
  const [programId, done] = arguments;
  (async () => {
    const plan = await window.__veltro.invoke('install_preview', {req: {programId}});
    const consent = {planId: plan.planId, sha256: plan.artifact.sha256, licenseSpdx: plan.license.spdx,
                     targetDir: plan.target.dir, acceptedAt: new Date().toISOString()};
    window.__veltro.invoke('install_start',
        {req: {planId: plan.planId, consent}, onEvent: window.__veltro.channel(() => {})})
      .then(v => { window.__e2eInstall = {ok: true, value: v}; },
            e => { window.__e2eInstall = {ok: false, error: e}; });
    return true;
  })().then(done, e => done({error: e}));
)";

TEST_F(LongCall, IsAnsweredAfterTheContextIsRetiredAndTheAppOutlivesAReload) {
  const auto pid = app_pid();
  ASSERT_TRUE(pid);
  hold_artifact_ = true;
  const Json started = run_async(kStartInstall, Json::array({kRoadProgram}));
  ASSERT_EQ(started, true) << started.dump();
  const auto requested_by = std::chrono::steady_clock::now() + 20s;
  while (!artifact_requested() && std::chrono::steady_clock::now() < requested_by) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(artifact_requested());

  // The page stays quiet while the install waits, then sends one more call.
  std::this_thread::sleep_for(kContextRetired);
  const Json settings = invoke("settings_get");
  EXPECT_TRUE(settings.value("ok", false)) << settings.dump();

  // The long call ends and its answer reaches the page.
  hold_artifact_ = false;
  Json answer;
  ASSERT_TRUE(wait_until("return window.__e2eInstall || null;", 60s, &answer)) << answer.dump();
  EXPECT_TRUE(answer.value("ok", false)) << answer.dump();

  ASSERT_TRUE(reload_page());
  // The reloaded page's context is retired in turn; the app answers past it.
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(kContextRetired);
    ASSERT_FALSE(process_ended(*pid)) << "the application ended " << round << " rounds after the reload";
    const Json info = invoke("app_info");
    EXPECT_TRUE(info.value("ok", false)) << info.dump();
  }
}

}  // namespace
}  // namespace veltro::e2e
