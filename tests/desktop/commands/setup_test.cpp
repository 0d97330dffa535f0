/*
 * Drives the setup commands from pack list to undo against an app whose home, packs and detected
 * programs lie in a temp folder. Requests go in and replies come out as JSON text, so the tests
 * pin the wire format along with the effects on disk. Control follows one road: the list gives a
 * scope id, a preview turns pack and scope into a stored plan, apply uses that plan up and yields
 * a setup id, and history and undo work from there. Plans, applied setups and jobs live in the
 * shared App, where the tests look after each call.
 */
#include "commands/setup.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../shell_fakes.hpp"
#include "../test_app.hpp"
#include "app/programs_ops.hpp"
#include "app/setup_ops.hpp"
#include "jobs/registry.hpp"
#include "detect/env.hpp"
#include "detect/fenced_fs.hpp"
#include "util/hash.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Brings both error forms to one comparable string: a plain text error as it stands, an AppError
// in its serialized JSON. A success gives a marker text that matches no expected error, so a call
// that wrongly succeeds shows up as a readable mismatch.
std::string rejection(const Reply& reply) {
  if (reply) return "(no rejection)";
  if (const auto* text = std::get_if<std::string>(&reply.error().v)) return *text;
  return serialize_app_error(std::get<AppError>(reply.error().v));
}

// The parent folders come first because an ofstream creates only the file. Binary mode keeps "\n"
// as one byte on every system, which matters since the palette's hash is taken from the text in
// memory. The stream is a temporary and is closed when the statement ends.
void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

InstallationView detected(std::string id, InstallSource kind, std::string version, std::string location) {
  InstallationView v;
  v.id = std::move(id);
  v.program_id = "krita";
  v.kind = kind;
  v.version = std::move(version);
  v.location = std::move(location);
  v.launchable = true;
  return v;
}

// A Krita pack for ">=5" beside the program, an older Debian Krita and a
// current flatpak Krita found on a Linux machine whose home is a temp folder.
class SetupCommands : public ::testing::Test {
 protected:
  // The packs are on disk and the detection environment is complete before the app is opened with
  // them. The Linux host setting goes with the "~/.local/share" and "~/.var/app" roots the tests
  // expect.
  void SetUp() override {
    const fs::path packs = dir_.path() / "res" / "packs";
    write_file(packs / "krita" / "files" / "brand.gpl", "GIMP Palette\n");
    // The hash is computed from the same text that was written to brand.gpl, so a change to one
    // needs the other. The target is given as a named root plus a relative path: which folder
    // "kritaResources" means depends on the scope, so one pack serves both installations.
    write_file(packs / "krita" / "pack.json", json{
        {"id", "krita"}, {"version", "1.0.0"}, {"title", "Marke für Krita"}, {"programId", "krita"},
        {"programVersions", ">=5"},
        {"components", json::array({json{{"id", "palette"}, {"kind", "palette"}, {"label", "Palette"},
                                          {"optional", false}, {"files", json::array({"pal"})}}})},
        {"files", json::array({json{{"id", "pal"}, {"src", "files/brand.gpl"}, {"root", "kritaResources"},
                                    {"rel", "palettes/brand.gpl"}}})},
        {"sha256", json{{"files/brand.gpl", sha256_hex("GIMP Palette\n")}}}}.dump());
    // Valid JSON with none of the fields the good pack has: it must end up among the pack problems
    // without stopping the krita pack from loading.
    write_file(packs / "broken" / "pack.json", "{}");

    AppOpenParams p = test::test_app_params(dir_.path());
    p.host.os = Os::Linux;
    p.assets_dir = packs;
    auto env = std::make_shared<DetectEnv>();
    // Home lies inside the temp folder, so every path shown with "~" in a reply is a real path
    // below dir_.
    env->system_dirs.home = home();
    env->fs = fenced_detect_fs(dir_.path());
    env->runner = real_process_runner();
    env->registry = real_uninstall_registry();
    p.detect_env = env;
    app_ = test::open_test_app(std::move(p));
    ASSERT_NE(app_, nullptr);
    // Puts the findings in place directly instead of running a detection. Their order decides the
    // order of the scopes: the tests take index 0 as the Debian program and index 1 as the
    // flatpak.
    app_->detected_views.replace({detected("system:krita:/usr/bin/krita", InstallSource::System, "4.4.2", "/usr/bin/krita"),
                                  detected("flatpak:org.kde.krita", InstallSource::Flatpak, "5.2.6", "org.kde.krita")});
  }

  fs::path home() const { return dir_.path() / "home"; }

  // Index 0 is the krita pack, the sole entry, since the broken one is not listed. Scope ids are
  // read from here rather than written into the tests.
  json scopes() {
    auto reply = setup_packs_list(*app_);
    EXPECT_TRUE(reply) << rejection(reply);
    return json::parse(*reply)[0]["scopes"];
  }

  // Members are destroyed from the last to the first, so the fixture lets go of the app while the
  // runtime and the temp folder still exist.
  test::TempDir dir_;
  shell::Runtime runtime_;
  std::shared_ptr<App> app_;
};

// Both installations get a scope of their own, the unsupported one too: 4.4.2 fails ">=5" and
// 5.2.6 meets it. An unsupported scope is shown with its reason to be refused later, not left out.
TEST_F(SetupCommands, PacksListAndStatusShowEveryScope) {
  // The broken pack stays a problem and is offered nowhere.
  ASSERT_EQ(app_->setup_packs->problems.size(), 1u);
  EXPECT_EQ(app_->setup_packs->problems[0].folder, "broken");

  auto list = setup_packs_list(*app_);
  ASSERT_TRUE(list) << rejection(list);
  const json packs = json::parse(*list);
  ASSERT_EQ(packs.size(), 1u);
  const json& scopes = packs[0]["scopes"];
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(scopes[0]["scopeKind"], "userProfile");
  EXPECT_EQ(scopes[0]["status"], "unsupported");  // the Debian package is older than the pack supports
  EXPECT_EQ(scopes[0]["targetRoots"], json::array({"~/.local/share/krita"}));
  EXPECT_EQ(scopes[1]["scopeKind"], "flatpakProfile");
  EXPECT_EQ(scopes[1]["status"], "notApplied");
  EXPECT_EQ(scopes[1]["installationIds"], json::array({"flatpak:org.kde.krita"}));
  EXPECT_EQ(scopes[1]["targetRoots"], json::array({"~/.var/app/org.kde.krita/data/krita"}));

  auto one = setup_status(*app_, R"({"packId":"krita"})");
  ASSERT_TRUE(one) << rejection(one);
  // The status of one pack is the very object the list holds for it, so a page can replace a list
  // entry with it.
  EXPECT_EQ(json::parse(*one), packs[0]);

  // Pack ids are compared with their case. The error names the entity "setupScope" even though the
  // id it carries is the pack's.
  EXPECT_EQ(rejection(setup_status(*app_, R"({"packId":"Krita"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"Krita"})");
  // The text "{}" is two characters long, and the missing field is noticed at the closing brace,
  // hence column 2.
  EXPECT_EQ(rejection(setup_status(*app_, "{}")),
            "invalid args `req` for command `setup_status`: missing field `packId` at line 1 column 2");
}

// A preview answers with a plan for the page and keeps its own record of it under the plan id. The
// page's version shortens home to "~", while the record holds the full path that apply will write
// to.
TEST_F(SetupCommands, PreviewStoresThePlanOnce) {
  const json scope_list = scopes();
  const std::string flatpak = scope_list[1]["scopeId"];
  auto reply = setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", flatpak}}.dump());
  ASSERT_TRUE(reply) << rejection(reply);
  const json plan = json::parse(*reply);
  EXPECT_EQ(plan["programId"], "krita");
  EXPECT_EQ(plan["packLabel"], "Marke für Krita");
  EXPECT_TRUE(plan["previous"].is_null());
  ASSERT_EQ(plan["components"].size(), 1u);
  EXPECT_EQ(plan["components"][0]["status"], "new");
  // The flatpak scope's root "~/.var/app/org.kde.krita/data/krita" joined with the pack's
  // "palettes/brand.gpl".
  EXPECT_EQ(plan["components"][0]["operations"][0]["target"], "~/.var/app/org.kde.krita/data/krita/palettes/brand.gpl");
  EXPECT_EQ(plan["conflicts"], json::array());
  EXPECT_FALSE(plan["programRunning"].get<bool>());
  EXPECT_FALSE(fs::exists(home() / ".var"));  // planning writes nothing

  // take() hands the record out and removes it, so the same id finds nothing a second time. That
  // is what keeps a plan from being applied twice.
  auto record = app_->setup_plans.take(plan["planId"].get<std::string>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->plan.scope.scope_id, flatpak);
  ASSERT_EQ(record->plan.operations.size(), 1u);
  EXPECT_EQ(record->plan.operations[0].target, home() / ".var/app/org.kde.krita/data/krita/palettes/brand.gpl");
  EXPECT_FALSE(app_->setup_plans.take(plan["planId"].get<std::string>()));

  const std::string debian = scope_list[0]["scopeId"];
  // The version reason comes from the detected 4.4.2. None of the refusals from here on may leave
  // a plan behind; as the one good plan was taken above, the store must be empty at the end.
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", debian}}.dump())),
            R"({"kind":"setupUnsupported","packId":"krita","reason":"programVersion"})");
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, R"({"packId":"krita","scopeId":"000000000000"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"000000000000"})");
  // With both ids unknown the pack is the one reported: the error carries "gimp", not "x".
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, R"({"packId":"gimp","scopeId":"x"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"gimp"})");
  EXPECT_EQ(app_->setup_plans.size(), 0u);
}

// The program list must agree with the setup commands, since a page may read scopes from either.
// The krita entry carries the setup as JSON text, and its scopes are compared with those of the
// pack list.
TEST_F(SetupCommands, ProgramsViewCarriesScopesAndProblems) {
  const auto list = list_programs(*app_);
  auto krita = std::find_if(list.programs.begin(), list.programs.end(), [](const ProgramView& p) { return p.id == "krita"; });
  ASSERT_NE(krita, list.programs.end());
  ASSERT_TRUE(krita->setup_json);
  EXPECT_EQ(json::parse(*krita->setup_json)["scopes"], scopes());
  ASSERT_EQ(krita->installations.size(), 2u);
  for (const auto& installation : krita->installations) {
    SCOPED_TRACE(installation.id);
    // The scope id is set on the unsupported installation as well; what sets it apart is the extra
    // problem, which must be the last in its list.
    ASSERT_TRUE(installation.setup_scope_id);
    const bool debian = installation.kind == InstallSource::System;
    EXPECT_EQ(has_setup_not_supported(installation), debian);
    if (debian) {
      EXPECT_EQ(installation.problems.back(),
                (InstallationProblem{InstallationProblem::SetupNotSupported{SetupUnsupportedReason::ProgramVersion}}));
    }
  }
  // A program whose pack is not loaded keeps a null setup.
  auto blender = std::find_if(list.programs.begin(), list.programs.end(), [](const ProgramView& p) { return p.id == "blender"; });
  ASSERT_NE(blender, list.programs.end());
  EXPECT_FALSE(blender->setup_json);
}

// Recording a setup whose id is already stored replaces the old entry and moves it to the end.
// Recorded as s1, s2, s1, the state holds s2 first and then s1 with its newer content.
TEST_F(SetupCommands, AppliedSetupsStayOncePerIdInTheState) {
  SetupRecord r;
  r.setup_id = "s1";
  r.pack_id = "krita";
  r.scope_id = "abc";
  r.pack_version = "1.0.0";
  r.applied_at = "2026-12-19T08:00:00Z";
  r.files_written = 2;
  record_setup_in_state(*app_, r);
  // The same record is reused with one field changed at a time, so s2 differs from s1 in its id
  // alone. Pack and scope being equal does not merge them: the id is what counts.
  r.setup_id = "s2";
  record_setup_in_state(*app_, r);
  r.setup_id = "s1";
  r.status = SetupRecordStatus::Partial;
  record_setup_in_state(*app_, r);
  const auto setups = app_->state.read([](const PersistedState& s) { return s.setups; });
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].setup_id, "s2");
  // The status is stored as the text "partial", and the 2 is files_written. The version and time
  // come over unchanged.
  EXPECT_EQ(setups[1], (StoredSetup{"s1", "krita", std::nullopt, "abc", "1.0.0", "2026-12-19T08:00:00Z", "partial", 2, 0}));
}

// Takes one plan through apply, history and undo, with refused calls in between to show that they
// leave no trace: the messages, jobs and stored setups counted below are those of the successful
// calls alone.
TEST_F(SetupCommands, ApplyHistoryAndUndoRunTheirRoadOnce) {
  const std::string flatpak = scopes()[1]["scopeId"];
  const fs::path palette = home() / ".var/app/org.kde.krita/data/krita/palettes/brand.gpl";
  auto preview = setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", flatpak}}.dump());
  ASSERT_TRUE(preview) << rejection(preview);
  // The length of this id enters the column expected in the first refusal: 27 characters up to the
  // id's opening quote, 36 for the id, 21 from its closing quote to the colon after "c", and 11
  // for "Overwrite" in quotes make 95.
  const std::string plan_id = json::parse(*preview)["planId"];

  shell::test::FakePort port;
  const shell::Channel channel(port, 7);
  // Refused before the plan is touched.
  EXPECT_EQ(rejection(setup_apply(*app_, runtime_, json{{"planId", plan_id}, {"components", json::array()},
                                                          {"resolutions", {{"c", "Overwrite"}}}}.dump(), channel)),
            "invalid args `req` for command `setup_apply`: unknown variant `Overwrite`, expected one of `overwrite`, "
            "`keepBoth`, `skip` at line 1 column 95");
  // No component is chosen, yet one file is written below: the palette is marked as not optional
  // in the pack, so an empty choice does not drop it.
  const std::string req = json{{"planId", plan_id}, {"components", json::array()}, {"resolutions", json::object()}}.dump();
  auto applied = setup_apply(*app_, runtime_, req, channel);
  ASSERT_TRUE(applied) << rejection(applied);
  const json record = json::parse(*applied);
  EXPECT_EQ(record["status"], "applied");
  EXPECT_EQ(record["filesWritten"], 1);
  EXPECT_TRUE(record["undoAvailable"].get<bool>());
  EXPECT_EQ(fs::exists(palette), true);
  // The port keeps all messages in the order sent. Exactly these three also means that the refused
  // call above sent nothing on the channel.
  std::vector<std::string> types;
  for (const auto& m : port.channel_messages()) types.push_back(json::parse(m.message)["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"started", "step", "finished"}));
  // The last message and the reply carry the same record, so a page may rely on whichever reaches
  // it first.
  EXPECT_EQ(json::parse(port.channel_messages()[2].message)["record"], record);
  // The plan was used up.
  EXPECT_EQ(rejection(setup_apply(*app_, runtime_, req, channel)),
            R"({"kind":"planExpired","planId":")" + plan_id + R"("})");

  const std::string history_req = json{{"packId", "krita"}, {"scopeId", flatpak}}.dump();
  auto history = setup_history(*app_, runtime_, history_req);
  ASSERT_TRUE(history) << rejection(history);
  EXPECT_EQ(json::parse(*history), json::array({record}));

  const std::string setup_id = record["setupId"];
  // The form of the id is checked before the lookup: "a.b" is invalid input, while "unknown" is
  // well formed and merely not found.
  EXPECT_EQ(rejection(setup_undo(*app_, runtime_, R"({"setupId":"a.b"})")),
            R"({"kind":"invalidInput","field":"setupId","reason":"Ungültige Kennung der Einrichtung"})");
  EXPECT_EQ(rejection(setup_undo(*app_, runtime_, R"({"setupId":"unknown"})")),
            R"({"kind":"notFound","entity":"setupRecord","id":"unknown"})");
  auto undone = setup_undo(*app_, runtime_, json{{"setupId", setup_id}}.dump());
  ASSERT_TRUE(undone) << rejection(undone);
  // The palette did not exist before the apply, so undo removes it and has nothing to restore. A
  // file changed since then would be a matter for keptModified, which stays empty here.
  EXPECT_EQ(json::parse(*undone),
            (json{{"setupId", setup_id}, {"restored", 0}, {"removed", 1}, {"keptModified", json::array()},
                  {"fontsRemoved", 0}, {"extensionsRemoved", 0}}));
  EXPECT_FALSE(fs::exists(palette));

  auto after = setup_history(*app_, runtime_, history_req);
  ASSERT_TRUE(after);
  // Undo keeps the record and changes its status, so the history still shows what was done but
  // offers no second undo.
  EXPECT_EQ(json::parse(*after)[0]["status"], "undone");
  EXPECT_FALSE(json::parse(*after)[0]["undoAvailable"].get<bool>());
  EXPECT_EQ(rejection(setup_history(*app_, runtime_, R"({"packId":"gimp","scopeId":"x"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"gimp"})");

  // The state follows by setup id: apply and undo together leave one entry, now "undone".
  const auto setups = app_->state.read([](const PersistedState& s) { return s.setups; });
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0].setup_id, setup_id);
  EXPECT_EQ(setups[0].status, "undone");
  // The newest job comes first. Two entries mean that the expired plan and the two refused undos
  // did not leave a job behind.
  const auto jobs = recent_jobs(*app_->jobs);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].info.kind, JobKind::SetupUndo);
  EXPECT_EQ(jobs[1].info.kind, JobKind::SetupApply);
  EXPECT_EQ(jobs[1].outcome, JobOutcome::Succeeded);
}

// Covers the two busy answers of apply: another job on the same scope, and a program that must be
// closed first. In both cases the call is refused at once, not queued.
TEST_F(SetupCommands, ASecondApplyOfTheSameScopeWaitsItsTurnAndAPlanForARunningProgramIsRefused) {
  const std::string flatpak = scopes()[1]["scopeId"];
  auto first = setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", flatpak}}.dump());
  ASSERT_TRUE(first);
  const std::string plan_id = json::parse(*first)["planId"];
  // Stands for an undo in progress on this scope. It stays active until complete_job() below, and
  // the refusal must name its id.
  auto job = start_job(app_->jobs, JobKind::SetupUndo, "krita", "setup:krita:" + flatpak, false);
  ASSERT_TRUE(job);
  shell::test::FakePort port;
  const shell::Channel channel(port, 7);
  const std::string req = json{{"planId", plan_id}, {"components", json::array()}, {"resolutions", json::object()}}.dump();
  // The refused apply has still used up the plan: the same request sent again finds it expired,
  // even though nothing was written. A page has to ask for a new preview after a busy answer.
  EXPECT_EQ(rejection(setup_apply(*app_, runtime_, req, channel)),
            R"({"kind":"busy","reason":"jobRunning","jobId":")" + job->id() + R"("})");
  EXPECT_EQ(rejection(setup_apply(*app_, runtime_, req, channel)),
            R"({"kind":"planExpired","planId":")" + plan_id + R"("})");
  // The job has to end here, or the next apply would be refused for the running job instead of the
  // running program, and the check for no active jobs would fail.
  complete_job(std::move(*job), JobResult{});

  // A pack that wants the program closed, previewed while it ran.
  auto second = setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", flatpak}}.dump());
  ASSERT_TRUE(second);
  const std::string running_id = json::parse(*second)["planId"];
  // The test pack does not ask for a closed program, so the stored plan is taken out, changed and
  // put back under the same id. Both flags are needed: the demand of the pack and the running
  // program.
  auto stored = app_->setup_plans.take(running_id);
  ASSERT_TRUE(stored);
  stored->plan.pack.requires_program_closed = true;
  stored->plan.program_running = true;
  app_->setup_plans.insert(running_id, std::move(*stored));
  const std::string running_req =
      json{{"planId", running_id}, {"components", json::array()}, {"resolutions", json::object()}}.dump();
  // No job stands in the way this time, so jobId is null.
  EXPECT_EQ(rejection(setup_apply(*app_, runtime_, running_req, channel)),
            R"({"kind":"busy","reason":"programRunning","jobId":null})");
  // A refusal leaves nothing behind: no plan, no active job, no message and no file.
  EXPECT_EQ(app_->setup_plans.size(), 0u);
  EXPECT_TRUE(active_jobs(*app_->jobs).empty());
  EXPECT_TRUE(port.channel_messages().empty());
  EXPECT_FALSE(fs::exists(home() / ".var/app/org.kde.krita/data/krita/palettes/brand.gpl"));
}

}  // namespace
}  // namespace veltro::commands
