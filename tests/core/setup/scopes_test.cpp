/*
 * Feeds hand-built packs, installations and ScopeEnv values to resolve_setup_scopes and checks the
 * scopes that come back: their root folders, kind, id, installations and unsupported reason.
 * pack_for and install build the inputs. The first two tests walk tables in which one installation
 * matches the pack, so each case must give exactly one scope. The later tests pass several
 * installations at once to pin down how they are grouped and which of them decides for the group.
 * Scope ids are compared with make_setup_scope, which is itself held to two fixed hashes.
 */
#include "setup/scopes.hpp"

#include <gtest/gtest.h>

#include "../temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Without a program the pack resolves to the fonts scope instead of a program's profile. A range
// text must parse: value() throws on a failed parse, so a typo in a test's range ends that test
// instead of silently giving a pack without a range.
SetupPack pack_for(std::optional<std::string> program, std::optional<std::string> range = std::nullopt) {
  SetupPack pack;
  pack.id = "brand";
  pack.program_id = std::move(program);
  if (range) pack.program_versions = parse_version_range(*range).value();
  return pack;
}

// The default root matters to the start_file check further down: "/usr/bin/program" gives the
// launcher "/usr/bin/program/start".
InstallationScopeInput install(std::string id, std::string program, InstallSource kind,
                               std::optional<std::string> version, fs::path root = "/usr/bin/program") {
  InstallationScopeInput c;
  c.installation_id = std::move(id);
  c.program_id = std::move(program);
  c.kind = kind;
  c.version = std::move(version);
  c.root = std::move(root);
  // Flatpak and Snap inputs keep an empty launcher_path; for the other kinds it is derived from
  // the root that was just moved into c, so this line has to follow that assignment.
  if (kind != InstallSource::Flatpak && kind != InstallSource::Snap) c.launcher_path = c.root / "start";
  return c;
}

// Linux installs of the four programs in a temporary home: packaged by the
// distribution, flatpak, snap and AppImage (made by us or added by hand).
TEST(SetupScopes, LinuxInstallsOfTheFourPrograms) {
  test::TempDir home;
  ScopeEnv env;
  env.os = Os::Linux;
  env.home = home.path();
  env.state_dir = home.path() / "state";
  const fs::path h = home.path();
  // Every scope in this file that has its roots compared as a whole holds this folder, also when
  // the program itself gets no roots.
  const fs::path templates = env.state_dir / "templates";
  using R = RootKind;
  // One installation and the scope expected for it. The reason is independent of the roots: an
  // unsupported scope may still list its folders.
  struct Case {
    const char* name;
    std::string program;
    InstallSource source;
    std::optional<std::string> version;
    ScopeKind kind;
    std::map<RootKind, fs::path> roots;  // projectTemplates added below
    std::optional<SetupUnsupportedReason> reason;
  };
  // Passed as the install root in every case, but only "blender ours" is expected to have folders
  // below it; the other cases must derive theirs from the home folder.
  const fs::path appimage = h / "Programme" / "blender" / "4.2.3";
  // Blender folders use major and minor version only: "3.4.1" gives 3.4, "4" gives 4.0 and
  // "4.2-beta" gives 4.2. With no version there is no folder to name, so the roots stay empty and
  // the reason is NoPack. The snaps and the too old Krita keep their roots and differ only in the
  // reason. Kdenlive's two roots are the same folder on Linux; the Windows cases below tell them
  // apart.
  const Case cases[] = {
      {"krita debian", "krita", InstallSource::System, "5.2.2", ScopeKind::UserProfile,
       {{R::KritaResources, h / ".local/share/krita"}}, std::nullopt},
      {"krita flatpak", "krita", InstallSource::Flatpak, "5.2.6", ScopeKind::FlatpakProfile,
       {{R::KritaResources, h / ".var/app/org.kde.krita/data/krita"}}, std::nullopt},
      {"krita appimage by hand", "krita", InstallSource::Manual, "5.2.6", ScopeKind::UserProfile,
       {{R::KritaResources, h / ".local/share/krita"}}, std::nullopt},
      {"krita older debian package", "krita", InstallSource::System, "4.4.2", ScopeKind::UserProfile,
       {{R::KritaResources, h / ".local/share/krita"}}, SetupUnsupportedReason::ProgramVersion},
      {"inkscape debian", "inkscape", InstallSource::System, "1.2.2", ScopeKind::UserProfile,
       {{R::InkscapeProfile, h / ".config/inkscape"}}, std::nullopt},
      {"inkscape flatpak", "inkscape", InstallSource::Flatpak, "1.3", ScopeKind::FlatpakProfile,
       {{R::InkscapeProfile, h / ".var/app/org.inkscape.Inkscape/config/inkscape"}}, std::nullopt},
      {"inkscape snap", "inkscape", InstallSource::Snap, "1.3", ScopeKind::SnapProfile,
       {{R::InkscapeProfile, h / ".config/inkscape"}}, SetupUnsupportedReason::InstallKind},
      {"kdenlive debian", "kdenlive", InstallSource::System, "22.12.3", ScopeKind::UserProfile,
       {{R::KdenliveData, h / ".local/share/kdenlive"}, {R::KdenliveLocalData, h / ".local/share/kdenlive"}},
       std::nullopt},
      {"kdenlive flatpak", "kdenlive", InstallSource::Flatpak, "24.08", ScopeKind::FlatpakProfile,
       {{R::KdenliveData, h / ".var/app/org.kde.kdenlive/data/kdenlive"},
        {R::KdenliveLocalData, h / ".var/app/org.kde.kdenlive/data/kdenlive"}},
       std::nullopt},
      {"blender debian", "blender", InstallSource::System, "3.4.1", ScopeKind::UserProfile,
       {{R::BlenderConfig, h / ".config/blender/3.4"},
        {R::BlenderScripts, h / ".config/blender/3.4/scripts"},
        {R::BlenderExtensions, h / ".config/blender/3.4/extensions"},
        {R::BlenderExtensionConfig, h / ".config/blender/3.4/extensions/.user/user_default/veltro_export"}},
       std::nullopt},
      {"blender flatpak", "blender", InstallSource::Flatpak, "4", ScopeKind::FlatpakProfile,
       {{R::BlenderConfig, h / ".var/app/org.blender.Blender/config/blender/4.0"},
        {R::BlenderScripts, h / ".var/app/org.blender.Blender/config/blender/4.0/scripts"},
        {R::BlenderExtensions, h / ".var/app/org.blender.Blender/config/blender/4.0/extensions"},
        {R::BlenderExtensionConfig,
         h / ".var/app/org.blender.Blender/config/blender/4.0/extensions/.user/user_default/veltro_export"}},
       std::nullopt},
      {"blender ours", "blender", InstallSource::Veltro, "4.2.3", ScopeKind::PortableInstall,
       {{R::BlenderConfig, appimage / "portable"},
        {R::BlenderScripts, appimage / "portable/scripts"},
        {R::BlenderExtensions, appimage / "portable/extensions"},
        {R::BlenderExtensionConfig, appimage / "portable/extensions/.user/user_default/veltro_export"}},
       std::nullopt},
      {"blender without version", "blender", InstallSource::System, std::nullopt, ScopeKind::UserProfile, {},
       SetupUnsupportedReason::NoPack},
      {"blender snap", "blender", InstallSource::Snap, "4.2-beta", ScopeKind::SnapProfile,
       {{R::BlenderConfig, h / ".config/blender/4.2"},
        {R::BlenderScripts, h / ".config/blender/4.2/scripts"},
        {R::BlenderExtensions, h / ".config/blender/4.2/extensions"},
        {R::BlenderExtensionConfig, h / ".config/blender/4.2/extensions/.user/user_default/veltro_export"}},
       SetupUnsupportedReason::InstallKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only Krita gets a range, so 4.4.2 is refused with ProgramVersion while 5.2.2 and 5.2.6 pass.
    // The other programs are accepted at whatever version their case names.
    const SetupPack pack = pack_for(c.program, c.program == "krita" ? std::optional<std::string>(">=5") : std::nullopt);
    // The gimp installation comes first on purpose: it must be skipped because its program differs
    // from the pack's, leaving "i1" as the only id in the result.
    const auto scopes = resolve_setup_scopes(
        pack, {install("other", "gimp", InstallSource::System, "2.10"), install("i1", c.program, c.source, c.version, appimage)},
        env);
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(scopes.size(), 1u);
    const ResolvedScope& s = scopes[0];
    // The case is const, so the shared templates root is added to a copy. That copy also feeds the
    // id check below.
    auto roots = c.roots;
    roots[RootKind::ProjectTemplates] = templates;
    // Comparing the whole map also catches a root too many, not just a wrong or missing folder.
    EXPECT_EQ(s.roots, roots);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.unsupported, c.reason);
    EXPECT_EQ(s.installation_ids, std::vector<std::string>{"i1"});
    EXPECT_EQ(s.program_id, c.program);
    EXPECT_EQ(s.install_source, c.source);
    // The id follows from program, kind and roots alone; installation id, version and source are
    // not passed in.
    EXPECT_EQ(s.scope_id, make_setup_scope(c.program, c.kind, roots));
    EXPECT_EQ(s.scope_id.size(), 12u);
  }
}

TEST(SetupScopes, WindowsAndMacosFolders) {
  // The state folder lies on another drive than the profile, so a folder derived from the wrong
  // base shows up in the comparison.
  ScopeEnv win;
  win.os = Os::Windows;
  win.home = "C:/Users/n";
  win.appdata = "C:/Users/n/AppData/Roaming";
  win.local_appdata = "C:/Users/n/AppData/Local";
  win.state_dir = "D:/Daten";
  // No application data folders are set here: the macOS paths have to come from home.
  ScopeEnv mac;
  mac.os = Os::Macos;
  mac.home = "/Users/n";
  mac.state_dir = "/Users/n/Library/Application Support/de.veltro.studio";
  struct Case {
    const char* name;
    // Points at win or mac above, which therefore must not go out of scope before the table.
    const ScopeEnv* env;
    std::string program;
    InstallSource source;
    RootKind root;
    fs::path folder;
    ScopeKind kind;
  };
  // Each row checks a single root. All rows are resolved with version 4.2.1 and install root
  // C:/P/blender, hence the 4.2 in the Blender folders. Our own Blender is portable on Windows,
  // with its config below the install root, but on macOS it uses the normal user profile under
  // Application Support.
  const Case cases[] = {
      {"krita win", &win, "krita", InstallSource::System, RootKind::KritaResources, "C:/Users/n/AppData/Roaming/krita",
       ScopeKind::UserProfile},
      {"inkscape win", &win, "inkscape", InstallSource::System, RootKind::InkscapeProfile,
       "C:/Users/n/AppData/Roaming/inkscape", ScopeKind::UserProfile},
      {"kdenlive win local", &win, "kdenlive", InstallSource::System, RootKind::KdenliveLocalData,
       "C:/Users/n/AppData/Local/kdenlive", ScopeKind::UserProfile},
      {"blender win", &win, "blender", InstallSource::System, RootKind::BlenderConfig,
       "C:/Users/n/AppData/Roaming/Blender Foundation/Blender/4.2", ScopeKind::UserProfile},
      {"blender ours win", &win, "blender", InstallSource::Veltro, RootKind::BlenderConfig, "C:/P/blender/portable",
       ScopeKind::PortableInstall},
      {"krita mac", &mac, "krita", InstallSource::System, RootKind::KritaResources,
       "/Users/n/Library/Application Support/Krita", ScopeKind::UserProfile},
      {"inkscape mac", &mac, "inkscape", InstallSource::System, RootKind::InkscapeProfile,
       "/Users/n/Library/Application Support/org.inkscape.Inkscape/config/inkscape", ScopeKind::UserProfile},
      {"kdenlive mac", &mac, "kdenlive", InstallSource::System, RootKind::KdenliveData,
       "/Users/n/Library/Application Support/kdenlive", ScopeKind::UserProfile},
      {"blender ours mac", &mac, "blender", InstallSource::Veltro, RootKind::BlenderScripts,
       "/Users/n/Library/Application Support/Blender/4.2/scripts", ScopeKind::UserProfile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One version serves all four programs because the pack is built without a range.
    auto scopes = resolve_setup_scopes(pack_for(c.program), {install("i", c.program, c.source, "4.2.1", "C:/P/blender")},
                                       *c.env);
    ASSERT_EQ(scopes.size(), 1u);
    // at() throws if the root is absent, so a missing root fails the case as well as a wrong
    // folder.
    EXPECT_EQ(scopes[0].roots.at(c.root), c.folder);
    EXPECT_EQ(scopes[0].kind, c.kind);
    EXPECT_FALSE(scopes[0].unsupported);
  }

  // An explicit Inkscape profile is used unchanged; a missing local folder
  // leaves Kdenlive without roots.
  ScopeEnv custom = win;
  custom.inkscape_profile_dir = "E:/Profil";
  EXPECT_EQ(resolve_setup_scopes(pack_for("inkscape"), {install("i", "inkscape", InstallSource::System, "1.3")}, custom)[0]
                .roots.at(RootKind::InkscapeProfile),
            fs::path("E:/Profil"));
  // Done after the Inkscape check. The roaming folder stays set, so what follows shows the effect
  // of the local folder alone.
  custom.local_appdata.reset();
  const auto kdenlive =
      resolve_setup_scopes(pack_for("kdenlive"), {install("i", "kdenlive", InstallSource::System, "24.08")}, custom);
  // KdenliveData is gone too, although its own base folder is still known: the program's roots are
  // given all or none.
  EXPECT_EQ(kdenlive[0].roots, (std::map<RootKind, fs::path>{{RootKind::ProjectTemplates, "D:/Daten/templates"}}));
  EXPECT_EQ(kdenlive[0].unsupported, SetupUnsupportedReason::NoPack);
  // Without a local folder there is no font scope on Windows.
  EXPECT_TRUE(resolve_setup_scopes(pack_for(std::nullopt), {}, custom).empty());
}

TEST(SetupScopes, SharedFoldersShareOneScopeAndIdsAreStable) {
  ScopeEnv env;
  env.os = Os::Linux;
  env.home = "/home/n";
  // Takes the place of ~/.local/share, so Krita's folder becomes /data/krita and the fonts go
  // below /data/fonts.
  env.xdg_data_home = "/data";
  env.state_dir = "/state";
  // Four installations make two scopes: system, store and manual share /data/krita, while the
  // flatpak has its own profile. Scopes come in the order of their first installation.
  const auto scopes = resolve_setup_scopes(
      pack_for("krita"),
      {install("sys", "krita", InstallSource::System, "5.2"), install("fp", "krita", InstallSource::Flatpak, "5.2"),
       install("msstore", "krita", InstallSource::MsStore, "5.2"), install("manual", "krita", InstallSource::Manual, "5.2")},
      env);
  ASSERT_EQ(scopes.size(), 2u);
  // Input order is kept inside a scope, even though the flatpak stood between the first and the
  // third.
  EXPECT_EQ(scopes[0].installation_ids, (std::vector<std::string>{"sys", "msstore", "manual"}));
  EXPECT_FALSE(scopes[0].unsupported);  // the first installation decides
  EXPECT_EQ(scopes[0].roots.at(RootKind::KritaResources), fs::path("/data/krita"));
  EXPECT_EQ(scopes[0].start_file, fs::path("/usr/bin/program/start"));
  EXPECT_EQ(scopes[1].kind, ScopeKind::FlatpakProfile);

  // The Krita installation is passed to show that a pack without a program ignores it; the scope
  // lists no installations.
  const auto fonts = resolve_setup_scopes(pack_for(std::nullopt), {install("sys", "krita", InstallSource::System, "5.2")}, env);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].kind, ScopeKind::UserFonts);
  EXPECT_TRUE(fonts[0].installation_ids.empty());
  EXPECT_EQ(fonts[0].roots, (std::map<RootKind, fs::path>{{RootKind::UserFonts, "/data/fonts/veltro"},
                                                          {RootKind::ProjectTemplates, "/state/templates"}}));
  // A program pack without any installation gets no scope, unlike the fonts pack, which needs
  // none.
  EXPECT_TRUE(resolve_setup_scopes(pack_for("krita"), {}, env).empty());

  // The documented id texts, hashed.
  EXPECT_EQ(make_setup_scope("krita", ScopeKind::UserProfile,
                             {{RootKind::KritaResources, "C:\\Users\\Nutzer\\AppData\\Roaming\\krita"},
                              {RootKind::ProjectTemplates, "D:\\Daten\\templates"}}),
            "28ad8717aa6c");
  // The roots are a map ordered by RootKind, so the order in which they are written here has no
  // influence on the hash.
  EXPECT_EQ(make_setup_scope(std::nullopt, ScopeKind::UserFonts,
                             {{RootKind::ProjectTemplates, "D:\\Daten\\templates"},
                              {RootKind::UserFonts, "C:\\Users\\Nutzer\\AppData\\Local\\Microsoft\\Windows\\Fonts"}}),
            "234ead6cf166");
}

TEST(SetupScopes, UnknownProgramsAndSnapsGetNoRoots) {
  ScopeEnv env;
  env.home = "/home/n";
  env.state_dir = "/state";
  // The range ">=3" rejects "a" (2.10) and accepts the three others, so the reasons below show
  // which rule applied to which group.
  const auto scopes = resolve_setup_scopes(
      pack_for("gimp", ">=3"),
      {install("a", "gimp", InstallSource::System, "2.10"), install("b", "gimp", InstallSource::Manual, "3.0"),
       install("c", "gimp", InstallSource::Snap, "3.0"), install("d", "gimp", InstallSource::Snap, "3.0")},
      env);
  ASSERT_EQ(scopes.size(), 2u);
  EXPECT_EQ(scopes[0].installation_ids, (std::vector<std::string>{"a", "b"}));
  // "b" alone would satisfy the range, but "a" came first and decides for both.
  EXPECT_EQ(scopes[0].unsupported, SetupUnsupportedReason::ProgramVersion);
  EXPECT_EQ(scopes[1].kind, ScopeKind::SnapProfile);
  // Version 3.0 fits the range, so the install kind is what rules the snaps out.
  EXPECT_EQ(scopes[1].unsupported, SetupUnsupportedReason::InstallKind);
  EXPECT_EQ(scopes[1].installation_ids, (std::vector<std::string>{"c", "d"}));
}

}  // namespace
}  // namespace veltro
