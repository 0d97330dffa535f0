/*
 * Builds install plans from a catalog with one program and one artifact and checks what the record
 * and its plan hold. Each test sets up inputs, changes one thing such as a URL, the free space or
 * a folder on disk, and calls build_install_plan. Failures are compared as the JSON text the front
 * end gets, successes field by field. The fixture's fake volumes record which folders were asked
 * about, so tests that reuse them must reset that state themselves.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "download/partial.hpp"
#include "install/target_folder.hpp"
#include "plan_fixture.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

using test::plan_artifact;
using test::preview;
using test::release;
using A = ArtifactArch;
using C = ReleaseChannel;
using K = ArtifactKind;

class PlanBuild : public test::PlanInputsTest {
 protected:
  // The artifact and strings are taken by value and moved into a new catalog, so a caller can
  // change its own copy and call again in a loop.
  InstallPlanInputs one_artifact(ArtifactSpec artifact, HostPlatform host = {Os::Linux, Arch::X86_64},
                                 bool expired = false, std::string version = "4.2.3", std::string id = "blender") {
    return inputs({test::catalog_program(id, "Blender", {release(std::move(version), C::Lts, {std::move(artifact)})})},
                  host, expired);
  }
};

TEST_F(PlanBuild, RecordsWhatThePipelineNeeds) {
  // Download and unpacked sizes differ on purpose: the required bytes checked below are their sum,
  // 300 + 900 = 1200.
  auto artifact = plan_artifact(Os::Linux, A::X86_64, K::TarXz, 300, 900);
  artifact.strip_components = 1;
  artifact.signature = SignatureSpec{SignatureType::Minisign, false, "https://download.blender.org/b.minisig",
                                     {"untrusted comment: key\nRWQ..."}, {std::string(40, 'F')}};
  auto in = one_artifact(artifact);
  // The mode is carried from the settings into the record even though this artifact is a TarXz and
  // not an AppImage.
  in.settings.linux_settings.app_image_mode = AppImageMode::Direct;
  auto built = build_install_plan(in, preview("blender"));
  ASSERT_TRUE(built) << app_error(built);

  EXPECT_EQ(built->program_id, "blender");
  EXPECT_EQ(built->version, "4.2.3");
  EXPECT_EQ(built->installation_id, "veltro:blender:4.2.3");
  EXPECT_EQ(built->artifact, artifact);  // keys, strip count and launch included
  EXPECT_EQ(built->target_dir, programs_dir() / "blender" / "4.2.3");
  EXPECT_EQ(built->programs_root, programs_dir());
  EXPECT_EQ(built->catalog_sequence, 7u);
  EXPECT_EQ(built->app_image_mode, AppImageMode::Direct);

  const InstallPlan& plan = built->plan;
  // The id is new on each call, so only its length can be pinned here; the last check builds again
  // from the same inputs and expects another id.
  EXPECT_EQ(plan.plan_id.size(), 36u);
  EXPECT_EQ(plan.program_name, "Blender");
  EXPECT_EQ(plan.license.spdx, "GPL-3.0-or-later");
  EXPECT_EQ(plan.source, (PlanSource{"download.blender.org (offizielle Quelle)", "download.blender.org",
                                     artifact.url, false}));
  ASSERT_TRUE(plan.artifact.signature);
  // The plan's signature lists the signer fingerprints but not the keys. The keys stay in the
  // record's own artifact, compared as a whole above.
  EXPECT_EQ(*plan.artifact.signature, (PlanSignature{SignatureType::Minisign, false,
                                                     "https://download.blender.org/b.minisig", {std::string(40, 'F')}}));
  // Every plan is portable and needs no administrator, installers included.
  EXPECT_EQ(plan.target, (PlanTarget{"~/data/programs/blender/4.2.3", 1200, test::kPlenty, true, false}));
  auto created = parse_rfc3339(plan.created_at);
  auto expires = parse_rfc3339(plan.expires_at);
  ASSERT_TRUE(created && expires);
  // The lifetime has a lower bound of ten minutes only, so a longer one would pass as well.
  EXPECT_GE(*expires - *created, std::chrono::seconds(600));
  EXPECT_NE(build_install_plan(in, preview("blender"))->plan.plan_id, plan.plan_id);
}

TEST_F(PlanBuild, NamesTheSourceAndItsMirrors) {
  // An installer is used here so that the portable and needs_admin checks below cover a kind that
  // might be expected to need an administrator.
  auto artifact = plan_artifact(Os::Windows, A::X86_64, K::ExeInstaller);
  artifact.url = "https://download.kde.org/stable/krita/5.2.6/krita-x64-5.2.6-setup.exe";
  auto built = build_install_plan(one_artifact(artifact, {Os::Windows, Arch::X86_64}), preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  // With download.kde.org the label gains the remark about mirrors and the flag is true; the
  // download.blender.org plan in the test above has neither.
  EXPECT_EQ(built->plan.source, (PlanSource{"download.kde.org (offizielle Quelle, Spiegelserver möglich)",
                                            "download.kde.org", artifact.url, true}));
  EXPECT_EQ(built->plan.target.portable, true);
  EXPECT_EQ(built->plan.target.needs_admin, false);

  struct Case {
    std::string url;
    std::string want;
  };
  // Three separate refusals: an address without a scheme, an https address on a host that is not
  // admitted, and an admitted host over plain http. The last shows that a permitted host does not
  // make up for a missing TLS scheme.
  const Case refused[] = {
      {"download.blender.org/b.zip", R"({"kind":"invalidInput","field":"url","reason":"relative URL without a base"})"},
      {"https://example.org/b.zip", R"({"kind":"hostNotAllowed","host":"example.org"})"},
      {"http://download.blender.org/b.zip", R"({"kind":"insecureUrl","url":"http://download.blender.org/b.zip"})"},
  };
  for (const auto& c : refused) {
    // Only the URL changes between cases; everything else stays as in the plan that was built
    // above.
    artifact.url = c.url;
    EXPECT_EQ(app_error(build_install_plan(one_artifact(artifact, {Os::Windows, Arch::X86_64}), preview("blender"))),
              c.want)
        << c.url;
  }
}

TEST_F(PlanBuild, PutsEachProgramVersionInItsOwnFolder) {
  auto dmg = plan_artifact(Os::Macos, A::Aarch64, K::Dmg);
  // For a disk image the bundle name is the folder name: the target is Blender.app directly in the
  // programs folder, with neither program id nor version in the path.
  dmg.mac_app_name = "Blender.app";
  auto built = build_install_plan(one_artifact(dmg, {Os::Macos, Arch::Aarch64}), preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  EXPECT_EQ(built->target_dir, programs_dir() / "Blender.app");
  EXPECT_EQ(built->plan.target.dir, "~/data/programs/Blender.app");

  // The version text is the folder name exactly as the catalog writes it.
  built = build_install_plan(one_artifact(plan_artifact(Os::Linux, A::X86_64), {Os::Linux, Arch::X86_64}, false,
                                          "5.2.0-rc1"),
                             preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  // The pre-release suffix stays in the folder name, so 5.2.0-rc1 does not share a folder with
  // 5.2.0.
  EXPECT_EQ(built->target_dir, programs_dir() / "blender" / "5.2.0-rc1");

  // A version or id that is not one plain folder name never reaches a path.
  struct Case {
    std::string id;
    std::string version;
    std::string want;
  };
  // Each reason names the first rule broken: a separator of either kind, a trailing space, a
  // reserved device name or a parent reference. In "4.2-CON" the part before the first dot is "4",
  // which is no device name, while "aux.x" has "aux" there.
  const Case refused[] = {
      {"blender", "4.2-../../../etc", R"({"kind":"invalidInput","field":"version","reason":"unzulässige Zeichen"})"},
      {"blender", "4.2-x\\y", R"({"kind":"invalidInput","field":"version","reason":"unzulässige Zeichen"})"},
      {"blender", "4.2 ",
       R"({"kind":"invalidInput","field":"version","reason":"Komponente endet mit Punkt oder Leerzeichen"})"},
      {"blender", "4.2-CON", "(built)"},  // only the part before the first dot is a device name
      {"aux.x", "4.2", R"({"kind":"invalidInput","field":"programId","reason":"reservierter Name"})"},
      {"..", "4.2", R"({"kind":"invalidInput","field":"programId","reason":"`..` im Pfad"})"},
  };
  for (const auto& c : refused) {
    // The same id goes into the catalog and the request, so the program is found and a refusal
    // comes from the folder name check, not from a failed lookup.
    auto in = one_artifact(plan_artifact(Os::Linux, A::X86_64), {Os::Linux, Arch::X86_64}, false, c.version, c.id);
    EXPECT_EQ(app_error(build_install_plan(in, preview(c.id))), c.want) << c.id << " " << c.version;
  }
  // Also for a disk image, whose folder is named after its bundle.
  EXPECT_EQ(app_error(build_install_plan(one_artifact(dmg, {Os::Macos, Arch::Aarch64}, false, "4.2-a/b"),
                                         preview("blender"))),
            R"({"kind":"invalidInput","field":"version","reason":"unzulässige Zeichen"})");
}

TEST_F(PlanBuild, ChecksEachFolderAgainstItsOwnShare) {
  // 1000 bytes to download and 5000 unpacked: the downloads folder must hold the first figure and
  // the programs folder the second.
  const auto artifact = plan_artifact(Os::Linux, A::X86_64, K::TarXz, 1000, 5000);
  // Neither folder exists yet: the space of the nearest existing folder counts.
  const auto top = dir_.path();
  struct Case {
    std::uint64_t free;  // of the one volume both folders lie on
    std::string want;
  };
  // With 5000 bytes free the plan is built although download and unpacked files together need
  // 6000. Each share is compared with the free space on its own, and an exact fit is enough.
  const Case cases[] = {
      {5000, "(built)"},  // exactly the unpacked maximum; the download fits as well
      {4999, R"({"kind":"diskFull","path":"~/data/programs","neededBytes":5000,"availableBytes":4999})"},
  };
  for (const auto& c : cases) {
    // The fake volumes look up the exact folder asked for and report plenty for others. The 4999
    // case can therefore fail only if the search for an existing folder climbs up to the temporary
    // one.
    volumes_.free = {{top, c.free}};
    // Passing the temporary folder as home makes the error show paths beginning with ~, so the
    // expected text does not depend on where the folder lies.
    EXPECT_EQ(app_error(build_install_plan(one_artifact(artifact), preview("blender")), top), c.want);
  }
  // Once both folders exist, each is asked about itself, which lets the two get different amounts
  // of free space.
  std::filesystem::create_directories(programs_dir());
  std::filesystem::create_directories(downloads_dir());
  volumes_.free = {{programs_dir(), 5000}, {downloads_dir(), 1000}};
  // The loop above has already recorded its queries; without clearing them the comparison of the
  // asked folders below would fail.
  volumes_.asked.clear();
  auto built = build_install_plan(one_artifact(artifact), preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  EXPECT_EQ(volumes_.asked, (std::vector<std::filesystem::path>{programs_dir(), downloads_dir()}));
  // The available bytes are those of the programs folder, while the required bytes are the sum of
  // both shares. A plan can thus be built with 6000 required and 5000 available.
  EXPECT_EQ(built->plan.target.available_bytes, 5000u);
  EXPECT_EQ(built->plan.target.required_bytes, 6000u);

  // One byte below the 1000 of the download, while the programs folder still has exactly its 5000,
  // so the error must name the downloads folder.
  volumes_.free[downloads_dir()] = 999;
  EXPECT_EQ(app_error(build_install_plan(one_artifact(artifact), preview("blender")), top),
            R"({"kind":"diskFull","path":"~/data/downloads","neededBytes":1000,"availableBytes":999})");
  // The programs folder is judged first.
  volumes_.free[programs_dir()] = 0;
  EXPECT_EQ(app_error(build_install_plan(one_artifact(artifact), preview("blender")), top),
            R"({"kind":"diskFull","path":"~/data/programs","neededBytes":5000,"availableBytes":0})");

  // A set failure is returned before the map is looked at, so the 0 bytes left for the programs
  // folder no longer matter.
  volumes_.failure = OsError::from_errno(EACCES);
  EXPECT_EQ(app_error(build_install_plan(one_artifact(artifact), preview("blender")), top),
            R"({"kind":"permissionDenied","path":"~/data/programs"})");
  // An errno with no kind of its own in this test is compared as the core error, which keeps the
  // operation, the folder asked about and the system code.
  volumes_.failure = OsError::from_errno(EIO);
  auto failed = build_install_plan(one_artifact(artifact), preview("blender"));
  ASSERT_FALSE(failed);
  const CoreError want{InstallError{IoError{IoOp::Metadata, programs_dir(), OsError::from_errno(EIO)}}};
  EXPECT_EQ(failed.error(), want);
}

TEST_F(PlanBuild, SaturatesTheRequiredBytes) {
  // Added without a limit, 10 plus the largest 64-bit value would wrap around to 9 and the plan
  // would ask for almost nothing. The free space equals that largest value, so the unpacked share
  // still fits and the sum can be seen.
  auto artifact = plan_artifact(Os::Linux, A::X86_64, K::TarXz, 10, std::numeric_limits<std::uint64_t>::max());
  volumes_.free = {{dir_.path(), std::numeric_limits<std::uint64_t>::max()}};
  auto built = build_install_plan(one_artifact(artifact), preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  EXPECT_EQ(built->plan.target.required_bytes, std::numeric_limits<std::uint64_t>::max());
}

TEST(AvailableSpace, AsksForTheNearestExistingFolder) {
  test::TempDir dir;
  test::FakeVolumes volumes;
  // None of a, b or c exists, so the search climbs three levels and asks about the temporary
  // folder.
  ASSERT_TRUE(available_space(dir.path() / "a" / "b" / "c", volumes));
  ASSERT_TRUE(available_space("", volumes));
  // An empty path, or a relative one of which nothing exists, ends at the current folder. This
  // needs a working directory without an entry of that name.
  ASSERT_TRUE(available_space("nowhere-relative/x", volumes));
  EXPECT_EQ(volumes.asked, (std::vector<std::filesystem::path>{dir.path(), ".", "."}));
  // The real volume of a temporary folder has some space.
  auto real = available_space(dir.path() / "missing", platform::system_volume_probe());
  ASSERT_TRUE(real);
  EXPECT_GT(*real, 0u);
}

TEST_F(PlanBuild, NotesInTheirOrder) {
  using N = PlanNote;
  // The threshold itself counts as large: one byte less gives no note in the first case, exactly
  // that size gives one in the second.
  const N large{N::LargeDownload{kLargeDownloadBytes}};
  const N expired{N::CatalogExpired{}};
  const N fuse{N::LinuxFuseMissing{FuseFallback::ExtractAndRun}};
  const N smartscreen{N::WindowsSmartScreenNotExpected{}};
  const N notarization{N::MacosNotarizationCheck{}};
  struct Case {
    const char* what;
    ArtifactSpec artifact;
    HostPlatform host;
    bool expired;
    std::vector<PlanNote> want;
  };
  const Case cases[] = {
      {"a small zip on Linux", plan_artifact(Os::Linux, A::X86_64, K::Zip, kLargeDownloadBytes - 1),
       {Os::Linux, Arch::X86_64}, false, {}},
      {"a large AppImage from an expired catalog", plan_artifact(Os::Linux, A::X86_64, K::AppImage, kLargeDownloadBytes),
       {Os::Linux, Arch::X86_64}, true, {large, expired, fuse}},
      {"Windows, always", plan_artifact(Os::Windows, A::X86_64, K::ExeInstaller), {Os::Windows, Arch::X86_64}, false,
       {smartscreen}},
      {"macOS, always", plan_artifact(Os::Macos, A::Universal, K::Dmg), {Os::Macos, Arch::X86_64}, true,
       {expired, notarization}},
  };
  for (const auto& c : cases) {
    auto built = build_install_plan(one_artifact(c.artifact, c.host, c.expired), preview("blender"));
    ASSERT_TRUE(built) << c.what << ": " << app_error(built);
    // Comparing whole lists checks the order and also that no further note appears, such as a FUSE
    // note for the zip.
    EXPECT_EQ(built->plan.notes, c.want) << c.what;
  }
}

TEST_F(PlanBuild, OffersToResumeOnlyAMatchingPartialDownload) {
  const auto artifact = plan_artifact(Os::Linux, A::X86_64, K::TarXz, 1000);
  // A partial download is found by the artifact's checksum, so the file has the same name in all
  // four cases and only its length and metadata differ.
  const auto part = downloads_dir() / (artifact.sha256 + ".part");
  struct Case {
    const char* what;
    // The address and expected size go into the metadata file beside the partial download, while
    // part_bytes is the length of that download itself.
    std::string url;
    std::uint64_t expected_size;
    std::size_t part_bytes;
    std::uint64_t want;  // bytesDone; 0: no note
  };
  // 400 of 1000 bytes from the same address can be resumed. A changed address or size rules that
  // out, and with 1000 of 1000 there is nothing left to resume.
  const Case cases[] = {
      {"the same download", artifact.url, 1000, 400, 400},
      {"another address", "https://download.blender.org/release/other.zip", 1000, 400, 0},
      {"another size", artifact.url, 1001, 400, 0},
      {"already complete", artifact.url, 1000, 1000, 0},
  };
  for (const auto& c : cases) {
    // Both files are written again for each case and replace those of the case before, so no state
    // carries over.
    ASSERT_TRUE(write_atomic(part, std::string(c.part_bytes, 'x')));
    ASSERT_TRUE(write_atomic(part_meta_path(part), part_meta_to_json(PartMeta{c.url, std::nullopt, std::nullopt,
                                                                              c.expected_size})));
    auto built = build_install_plan(one_artifact(artifact), preview("blender"));
    ASSERT_TRUE(built) << c.what << ": " << app_error(built);
    const std::vector<PlanNote> want =
        c.want == 0 ? std::vector<PlanNote>{} : std::vector<PlanNote>{{PlanNote::ResumeAvailable{c.want}}};
    EXPECT_EQ(built->plan.notes, want) << c.what;
  }
}

TEST_F(PlanBuild, ListsTheInstallationsOfTheProgram) {
  // The kind follows from the managed flag, so a view is either managed and from Veltro or
  // unmanaged and from the system.
  auto view = [](std::string id, std::string program, bool managed) {
    InstallationView v;
    v.id = std::move(id);
    v.program_id = std::move(program);
    v.managed_by_veltro = managed;
    v.kind = managed ? InstallSource::Veltro : InstallSource::System;
    return v;
  };
  auto in = one_artifact(plan_artifact(Os::Linux, A::X86_64));
  // The unmanaged installation comes first to show that replaces passes over it. The krita entry
  // must be missing from existing, which otherwise keeps the order given here.
  in.installations = {view("system:blender", "blender", false), view("veltro:krita:5.2.6", "krita", true),
                      view("veltro:blender:4.2.1", "blender", true), view("veltro:blender:4.1.0", "blender", true)};
  auto built = build_install_plan(in, preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  ASSERT_TRUE(built->plan.replaces);
  EXPECT_EQ(built->plan.replaces->id, "veltro:blender:4.2.1");
  std::vector<std::string> ids;
  for (const auto& v : built->plan.existing) ids.push_back(v.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"system:blender", "veltro:blender:4.2.1", "veltro:blender:4.1.0"}));

  // An installation Veltro does not manage is listed but never offered for replacement, so
  // replaces stays empty with one existing entry.
  in.installations = {view("system:blender", "blender", false)};
  built = build_install_plan(in, preview("blender"));
  ASSERT_TRUE(built) << app_error(built);
  EXPECT_FALSE(built->plan.replaces);
  EXPECT_EQ(built->plan.existing.size(), 1u);
}

// A folder at the target is replaced only when it is an installation the
// state records; any other is the user's, and the plan says it is there.
TEST_F(PlanBuild, SaysWhenAFolderOfTheTargetsNameIsNotOurs) {
  struct Case {
    const char* name;
    bool folder;    // something stands at the target
    bool recorded;  // the state records an installation there
    bool note;
  };
  const std::vector<Case> cases = {
      {"no folder", false, false, false},
      {"the user's folder", true, false, true},
      {"our recorded installation", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = programs_dir() / "blender" / "4.2.3";
    // Clears what the case before left behind; otherwise the target folder would still be there
    // for a case that wants none.
    std::filesystem::remove_all(programs_dir());
    if (c.folder) {
      std::filesystem::create_directories(target / "sub");
      std::ofstream(target / "mein-plugin.py") << "print('mein')\n";
    }
    auto in = one_artifact(plan_artifact(Os::Linux, A::X86_64));
    // The recorded path has an extra "." in it, so a comparison of the raw texts would miss the
    // match and report our own folder as the user's.
    if (c.recorded) in.recorded_folders = {programs_dir() / "blender" / "." / "4.2.3"};
    auto built = build_install_plan(in, preview("blender"));
    ASSERT_TRUE(built) << app_error(built);
    EXPECT_EQ(built->target_recorded, c.recorded);
    const PlanNote note{PlanNote::TargetFolderExists{"~/data/programs/blender/4.2.3"}};
    const auto& notes = built->plan.notes;
    // Only this one note is searched for, so other notes in the plan do not affect the result.
    EXPECT_EQ(std::find(notes.begin(), notes.end(), note) != notes.end(), c.note);
    // The check made before replacing must agree with the plan: it succeeds exactly in the cases
    // where the plan carries no note about the folder.
    EXPECT_EQ(check_target_replaceable(*built).has_value(), !c.note);
  }
}

}  // namespace
}  // namespace veltro
