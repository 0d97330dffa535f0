// The setup packs that ship with the program, loaded from the source tree's
// packs folder (the build copies that folder beside the executable).

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin.hpp"
#include "catalog/reader.hpp"
#include "setup/entries.hpp"
#include "setup/pack_load.hpp"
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
      if (pack.program_id) {
        const bool linked = std::any_of(catalog->programs.begin(), catalog->programs.end(), [&](const ProgramSpec& p) {
          return p.id == *pack.program_id && p.setup && p.setup->pack_id == pack.id;
        });
        EXPECT_TRUE(linked) << pack.id << " is no catalog program's pack";
        continue;
      }
      const auto scopes = resolve_setup_scopes(pack, {}, env);
      ASSERT_EQ(scopes.size(), 1u) << pack.id;
      EXPECT_EQ(scopes[0].kind, ScopeKind::UserFonts);
      expect_roots(pack, scopes[0], "fonts scope");
    }
  }
}

}  // namespace
}  // namespace veltro
