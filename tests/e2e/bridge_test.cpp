// Calls that wait longer than the web view keeps the script context its
// messages arrive in: the answer still reaches the page, and neither it nor a
// reload afterwards leaves the shell holding a retired script engine. Their
// progress channels belong to the page that opened them.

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

// Starts the install as kStartInstall does, its progress kept in
// window.__e2eSeen; answers the id of its channel.
constexpr std::string_view kStartInstallWatched = R"(
  const [programId, done] = arguments;
  (async () => {
    const plan = await window.__veltro.invoke('install_preview', {req: {programId}});
    const consent = {planId: plan.planId, sha256: plan.artifact.sha256, licenseSpdx: plan.license.spdx,
                     targetDir: plan.target.dir, acceptedAt: new Date().toISOString()};
    window.__e2eSeen = [];
    const onEvent = window.__veltro.channel((m) => window.__e2eSeen.push(m));
    window.__veltro.invoke('install_start', {req: {planId: plan.planId, consent}, onEvent});
    return onEvent.__veltroChannel;
  })().then(done, e => done({error: e}));
)";

// A page numbers its channels from 1 like every page: what the page before a
// reload opened its channel for never reaches the same channel of this one.
TEST_F(LongCall, AReloadedPageNeverGetsTheProgressOfThePageBefore) {
  hold_artifact_ = true;
  const Json old_channel = run_async(kStartInstallWatched, Json::array({kRoadProgram}));
  ASSERT_TRUE(old_channel.is_number()) << old_channel.dump();
  const auto requested_by = std::chrono::steady_clock::now() + 20s;
  while (!artifact_requested() && std::chrono::steady_clock::now() < requested_by) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(artifact_requested());
  ASSERT_TRUE(wait_until("return window.__e2eSeen.length > 0;", 20s)) << "no progress before the reload";

  ASSERT_TRUE(reload_page());
  const Json new_channel = run(R"(
    window.__e2eSeen = [];
    return window.__veltro.channel((m) => window.__e2eSeen.push(m)).__veltroChannel;
  )");
  ASSERT_EQ(new_channel, old_channel) << "the pages number their channels alike";

  // The install goes on to its end, with its progress and its last message.
  hold_artifact_ = false;
  Json active;
  const auto finished_by = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < finished_by) {
    active = invoke("jobs_active");
    if (active.value("ok", false) && active["value"].empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(active["value"], Json::array()) << active.dump();
  // Everything sent before this call's answer has reached the page.
  ASSERT_TRUE(invoke("app_info").value("ok", false));
  EXPECT_EQ(run("return window.__e2eSeen;"), Json::array());
}

}  // namespace
}  // namespace veltro::e2e
