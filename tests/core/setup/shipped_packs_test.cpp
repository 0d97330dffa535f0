// The setup packs that ship with the program, loaded from the source tree's
// packs folder (the build copies that folder beside the executable).

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "../temp_dir.hpp"
#include "catalog/builtin.hpp"
#include "catalog/reader.hpp"
#include "setup/entries.hpp"
#include "setup/pack_load.hpp"
#include "setup/plan.hpp"
#include "setup/scopes.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

const fs::path kShippedPacks = VELTRO_PACKS_SOURCE_DIR;

const SetupPack* find_pack(const LoadedPacks& loaded, std::string_view id) {
  auto it = std::find_if(loaded.packs.begin(), loaded.packs.end(), [&](const SetupPack& p) { return p.id == id; });
  return it == loaded.packs.end() ? nullptr : &*it;
}

// A folder that lost its pack.json would silently stop being a pack, so the
// expected set is spelled out; packs they name must ship too.
TEST(ShippedPacks, LoadWithoutProblems) {
  const LoadedPacks loaded = load_setup_packs(kShippedPacks);
  for (const PackProblem& problem : loaded.problems) ADD_FAILURE() << problem.folder << ": " << problem.message;

  std::vector<std::string> ids;
  for (const SetupPack& pack : loaded.packs) ids.push_back(pack.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"blender", "fonts", "inkscape", "kdenlive", "krita"}));

  for (const SetupPack& pack : loaded.packs) {
    for (const std::string& required : pack.requires_packs) {
      EXPECT_NE(find_pack(loaded, required), nullptr) << pack.id << " needs " << required;
    }
  }
}

// The loader only asks that a digest is declared; a stale one would make the
// plan misjudge the target (a copy of the current file looks changed).
TEST(ShippedPacks, DeclaredDigestsAreThoseOfTheFiles) {
  const LoadedPacks loaded = load_setup_packs(kShippedPacks);
  ASSERT_FALSE(loaded.packs.empty());
  for (const SetupPack& pack : loaded.packs) {
    for (const auto& [src, digest] : pack.sha256) {
      const auto path = resolve_pack_source(pack.dir, pack.packs_dir, src);
      ASSERT_TRUE(path) << pack.id << ": " << src;
      const auto actual = sha256_file_hex(*path);
      ASSERT_TRUE(actual) << pack.id << ": " << src;
      EXPECT_EQ(*actual, digest) << pack.id << ": " << src;
    }
  }
}

ScopeEnv env_for(Os os) {
  ScopeEnv env;
  env.os = os;
  env.state_dir = "/daten/veltro";
  if (os == Os::Windows) {
    env.home = "C:\\Users\\Nutzer";
    env.appdata = "C:\\Users\\Nutzer\\AppData\\Roaming";
    env.local_appdata = "C:\\Users\\Nutzer\\AppData\\Local";
  } else {
    env.home = os == Os::Macos ? "/Users/nutzer" : "/home/nutzer";
  }
  return env;
}

// Every file of a pack must have its root in the scope it is applied to, or
// the plan fails; the loader cannot see that. Each release of the built-in
// catalog, installed from the system on each platform, gets a supported scope
// of the pack its setup link names, and the fonts pack gets the fonts scope.
TEST(ShippedPacks, EachPackHasItsScopeWithEveryRootItWrites) {
  const auto catalog = parse_catalog_document(builtin_catalog_text());
  ASSERT_TRUE(catalog) << catalog.error();
  const LoadedPacks loaded = load_setup_packs(kShippedPacks);

  auto expect_roots = [](const SetupPack& pack, const ResolvedScope& scope, std::string_view what) {
    for (const PackFile& file : pack.files) {
      EXPECT_TRUE(scope.roots.contains(file.root))
          << pack.id << " (" << what << "): no root " << root_kind_name(file.root) << " for " << file.id;
    }
  };

  for (const SetupPack& pack : loaded.packs) {
    if (!pack.program_id) continue;
    const bool linked = std::any_of(catalog->programs.begin(), catalog->programs.end(), [&](const ProgramSpec& p) {
      return p.id == *pack.program_id && p.setup && p.setup->pack_id == pack.id;
    });
    EXPECT_TRUE(linked) << pack.id << " is no catalog program's pack";
  }

  for (const Os os : {Os::Linux, Os::Windows, Os::Macos}) {
    const ScopeEnv env = env_for(os);
    for (const ProgramSpec& program : catalog->programs) {
      if (!program.setup) continue;
      const SetupPack* pack = find_pack(loaded, program.setup->pack_id);
      ASSERT_NE(pack, nullptr) << program.id << " links pack " << program.setup->pack_id;
      EXPECT_EQ(pack->program_id, program.id);
      for (const ReleaseSpec& release : program.releases) {
        InstallationScopeInput install;
        install.installation_id = program.id + "-" + release.version;
        install.program_id = program.id;
        install.kind = InstallSource::System;
        install.version = release.version;
        install.root = "/opt/" + program.id;
        install.launcher_path = install.root / program.id;
        const auto scopes = resolve_setup_scopes(*pack, {install}, env);
        ASSERT_EQ(scopes.size(), 1u) << install.installation_id;
        EXPECT_EQ(scopes[0].unsupported, std::nullopt) << install.installation_id;
        expect_roots(*pack, scopes[0], install.installation_id);
      }
    }
    for (const SetupPack& pack : loaded.packs) {
      if (pack.program_id) continue;
      const auto scopes = resolve_setup_scopes(pack, {}, env);
      ASSERT_EQ(scopes.size(), 1u) << pack.id;
      EXPECT_EQ(scopes[0].kind, ScopeKind::UserFonts);
      expect_roots(pack, scopes[0], "fonts scope");
    }
  }
}

// Planned into empty folders, every component of a shipped pack is new with
// one create per file it lists and its fonts to register, on every system and
// with nothing in the way. A file that no component lists, or that a platform
// or version filter leaves out, would silently never be installed.
TEST(ShippedPacks, PlanIntoEmptyFoldersAsNew) {
  const auto catalog = parse_catalog_document(builtin_catalog_text());
  ASSERT_TRUE(catalog) << catalog.error();
  const LoadedPacks loaded = load_setup_packs(kShippedPacks);
  ASSERT_FALSE(loaded.packs.empty());
  test::TempDir dir;
  ScopeEnv env;
  env.os = Os::Linux;
  env.home = dir.path() / "home";
  env.state_dir = dir.path() / "state";

  for (const SetupPack& pack : loaded.packs) {
    std::vector<InstallationScopeInput> installs;
    std::optional<std::string> version;
    if (pack.program_id) {
      auto program = std::find_if(catalog->programs.begin(), catalog->programs.end(),
                                  [&](const ProgramSpec& p) { return p.id == *pack.program_id; });
      ASSERT_NE(program, catalog->programs.end()) << pack.id;
      ASSERT_FALSE(program->releases.empty()) << pack.id;
      version = program->releases.front().version;
      InstallationScopeInput install;
      install.installation_id = pack.id + "-system";
      install.program_id = *pack.program_id;
      install.kind = InstallSource::System;
      install.version = version;
      install.root = dir.path() / "opt" / pack.id;
      install.launcher_path = install.root / pack.id;
      installs.push_back(install);
    }
    const auto scopes = resolve_setup_scopes(pack, installs, env);
    ASSERT_EQ(scopes.size(), 1u) << pack.id;

    std::size_t font_actions = 0;
    for (const PackAction& action : pack.actions) font_actions += std::holds_alternative<InstallFontAction>(action);

    for (const Os os : {Os::Linux, Os::Windows, Os::Macos}) {
      SetupPlanInput input;
      input.program_version = version;
      input.pack = &pack;
      input.scope = &scopes[0];
      input.setup_dir = dir.path() / "setup";
      input.os = os;
      input.home = env.home;
      const auto plan = build_setup_plan(input);
      ASSERT_TRUE(plan) << pack.id << ": " << setup_error_text(plan.error());
      EXPECT_TRUE(plan->conflicts.empty()) << pack.id;

      std::vector<std::string> planned;
      for (const PlanComponent& component : plan->components) {
        planned.push_back(component.id);
        EXPECT_EQ(component.status, ComponentStatus::New) << pack.id << ": " << component.id;
      }
      std::vector<std::string> listed;
      for (const PackComponent& component : pack.components) listed.push_back(component.id);
      EXPECT_EQ(planned, listed) << pack.id;

      std::size_t creates = 0;
      std::size_t fonts = 0;
      for (const PlanComponent& component : plan->components) {
        for (const SetupOperationView& op : component.operations) {
          creates += op.kind == OperationKind::Create;
          fonts += op.kind == OperationKind::InstallFont;
        }
      }
      EXPECT_EQ(creates, pack.files.size()) << pack.id;
      EXPECT_EQ(fonts, font_actions) << pack.id;
    }
  }
}

}  // namespace
}  // namespace veltro
