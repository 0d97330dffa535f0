#include "commands/setup.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../test_app.hpp"
#include "app/programs_ops.hpp"
#include "app/setup_ops.hpp"
#include "detect/env.hpp"
#include "util/hash.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string rejection(const Reply& reply) {
  if (reply) return "(no rejection)";
  if (const auto* text = std::get_if<std::string>(&reply.error().v)) return *text;
  return serialize_app_error(std::get<AppError>(reply.error().v));
}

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
  void SetUp() override {
    const fs::path packs = dir_.path() / "res" / "packs";
    write_file(packs / "krita" / "files" / "brand.gpl", "GIMP Palette\n");
    write_file(packs / "krita" / "pack.json", json{
        {"id", "krita"}, {"version", "1.0.0"}, {"title", "Marke für Krita"}, {"programId", "krita"},
        {"programVersions", ">=5"},
        {"components", json::array({json{{"id", "palette"}, {"kind", "palette"}, {"label", "Palette"},
                                          {"optional", false}, {"files", json::array({"pal"})}}})},
        {"files", json::array({json{{"id", "pal"}, {"src", "files/brand.gpl"}, {"root", "kritaResources"},
                                    {"rel", "palettes/brand.gpl"}}})},
        {"sha256", json{{"files/brand.gpl", sha256_hex("GIMP Palette\n")}}}}.dump());
    write_file(packs / "broken" / "pack.json", "{}");

    AppOpenParams p = test::test_app_params(dir_.path());
    p.host.os = Os::Linux;
    p.assets_dir = packs;
    auto env = std::make_shared<DetectEnv>();
    env->system_dirs.home = home();
    env->fs = real_detect_fs();
    env->runner = real_process_runner();
    env->registry = real_uninstall_registry();
    p.detect_env = env;
    app_ = test::open_test_app(std::move(p));
    ASSERT_NE(app_, nullptr);
    app_->detected_views.replace({detected("system:krita:/usr/bin/krita", InstallSource::System, "4.4.2", "/usr/bin/krita"),
                                  detected("flatpak:org.kde.krita", InstallSource::Flatpak, "5.2.6", "org.kde.krita")});
  }

  fs::path home() const { return dir_.path() / "home"; }

  json scopes() {
    auto reply = setup_packs_list(*app_);
    EXPECT_TRUE(reply) << rejection(reply);
    return json::parse(*reply)[0]["scopes"];
  }

  test::TempDir dir_;
  shell::Runtime runtime_;
  std::shared_ptr<App> app_;
};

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
  EXPECT_EQ(json::parse(*one), packs[0]);

  EXPECT_EQ(rejection(setup_status(*app_, R"({"packId":"Krita"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"Krita"})");
  EXPECT_EQ(rejection(setup_status(*app_, "{}")),
            "invalid args `req` for command `setup_status`: missing field `packId` at line 1 column 2");
}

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
  EXPECT_EQ(plan["components"][0]["operations"][0]["target"], "~/.var/app/org.kde.krita/data/krita/palettes/brand.gpl");
  EXPECT_EQ(plan["conflicts"], json::array());
  EXPECT_FALSE(plan["programRunning"].get<bool>());
  EXPECT_FALSE(fs::exists(home() / ".var"));  // planning writes nothing

  auto record = app_->setup_plans.take(plan["planId"].get<std::string>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->plan.scope.scope_id, flatpak);
  ASSERT_EQ(record->plan.operations.size(), 1u);
  EXPECT_EQ(record->plan.operations[0].target, home() / ".var/app/org.kde.krita/data/krita/palettes/brand.gpl");
  EXPECT_FALSE(app_->setup_plans.take(plan["planId"].get<std::string>()));

  const std::string debian = scope_list[0]["scopeId"];
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, json{{"packId", "krita"}, {"scopeId", debian}}.dump())),
            R"({"kind":"setupUnsupported","packId":"krita","reason":"programVersion"})");
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, R"({"packId":"krita","scopeId":"000000000000"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"000000000000"})");
  EXPECT_EQ(rejection(setup_preview(*app_, runtime_, R"({"packId":"gimp","scopeId":"x"})")),
            R"({"kind":"notFound","entity":"setupScope","id":"gimp"})");
  EXPECT_EQ(app_->setup_plans.size(), 0u);
}

TEST_F(SetupCommands, ProgramsViewCarriesScopesAndProblems) {
  const auto list = list_programs(*app_);
  auto krita = std::find_if(list.programs.begin(), list.programs.end(), [](const ProgramView& p) { return p.id == "krita"; });
  ASSERT_NE(krita, list.programs.end());
  ASSERT_TRUE(krita->setup_json);
  EXPECT_EQ(json::parse(*krita->setup_json)["scopes"], scopes());
  ASSERT_EQ(krita->installations.size(), 2u);
  for (const auto& installation : krita->installations) {
    SCOPED_TRACE(installation.id);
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

TEST_F(SetupCommands, AppliedSetupsStayOncePerIdInTheState) {
  SetupRecord r;
  r.setup_id = "s1";
  r.pack_id = "krita";
  r.scope_id = "abc";
  r.pack_version = "1.0.0";
  r.applied_at = "2026-12-19T08:00:00Z";
  r.files_written = 2;
  record_setup_in_state(*app_, r);
  r.setup_id = "s2";
  record_setup_in_state(*app_, r);
  r.setup_id = "s1";
  r.status = SetupRecordStatus::Partial;
  record_setup_in_state(*app_, r);
  const auto setups = app_->state.read([](const PersistedState& s) { return s.setups; });
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].setup_id, "s2");
  EXPECT_EQ(setups[1], (StoredSetup{"s1", "krita", std::nullopt, "abc", "1.0.0", "2026-12-19T08:00:00Z", "partial", 2, 0}));
}

}  // namespace
}  // namespace veltro::commands
