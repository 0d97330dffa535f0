/*
 * Serializes one install plan with its optional parts filled in and compares the result with a
 * fixed JSON text. The same plan is then stripped of its optional parts and serialized again, to
 * check how absent values and empty lists are written. A helper makes the installations, which
 * appear both as the one to be replaced and in the list of existing ones.
 */
#include <gtest/gtest.h>

#include "install/plan_json.hpp"

namespace veltro {
namespace {

// Version, installation time, verification and setup scope are left unset, so an installation used
// as it comes from here shows the null form of those keys.
InstallationView installation(std::string id, InstallSource kind) {
  InstallationView v;
  v.id = std::move(id);
  v.program_id = "krita";
  v.kind = kind;
  // The managed flag is derived from the source, so the Flatpak entry is written with
  // managedByVeltro false.
  v.managed_by_veltro = kind == InstallSource::Veltro;
  v.location = "~/Programme/krita";
  v.detected_at = "2026-03-01T08:00:00Z";
  return v;
}

// The front end reads these keys by name and position; one string pins them all.
TEST(InstallPlanJson, WritesEveryKeyInItsOrder) {
  // This installation gets the optional values the helper leaves out, so that both forms of each
  // key occur in one plan.
  InstallationView replaced = installation("veltro:krita:5.2.6", InstallSource::Veltro);
  replaced.version = "5.2.6";
  replaced.launchable = true;
  // Every problem has its own key beside kind: fallback, reason, latest and until. One of each
  // pins all four names.
  replaced.problems = {{InstallationProblem::FuseMissing{FuseFallback::Extracted}},
                       {InstallationProblem::SetupNotSupported{SetupUnsupportedReason::ProgramVersion}},
                       {InstallationProblem::StaleCatalogVersion{"5.2.16"}},
                       {InstallationProblem::EndOfSupportSoon{"2026-12-31"}}};
  replaced.installed_at = "2026-02-01T10:00:00Z";
  replaced.verified = InstallationVerified{"ab12", 7, true};
  replaced.setup_scope_id = "0123456789ab";

  InstallPlan plan;
  plan.plan_id = "6f1c2a4e-0b7d-4c59-9a3e-2d8f1b6c7e90";
  plan.program_id = "krita";
  plan.program_name = "Krita";
  plan.version = "5.2.16";
  plan.channel = ReleaseChannel::Lts;
  plan.source = PlanSource{"download.kde.org (offizielle Quelle, Spiegelserver möglich)", "download.kde.org",
                           "https://download.kde.org/stable/krita/5.2.16/krita-5.2.16-x86_64.appimage", true};
  plan.artifact = PlanArtifact{ArtifactKind::AppImage, "krita-5.2.16-x86_64.appimage", 325000000, "cd34",
                               "https://download.kde.org/stable/krita/5.2.16/krita-5.2.16-x86_64.appimage.sha256",
                               ChecksumOrigin::VeltroPinned,
                               PlanSignature{SignatureType::Pgp, true, "https://download.kde.org/k.sig",
                                             {"AAAA", "BBBB"}}};
  // The quotation marks inside the license name check escaping: they must come out as \" in the
  // JSON string.
  plan.license = LicenseInfo{"GPL-3.0-or-later", "GNU GPL \"3\"", "https://krita.org/"};
  // 9000000000 is above 4294967295, the largest 32-bit value, so a byte count cut to 32 bits would
  // show in the text.
  plan.target = PlanTarget{"~/Programme/krita/5.2.16", 1325000000, 9000000000, true, false};
  plan.replaces = replaced;
  // The replaced installation is listed again beside a bare one, so its JSON is expected twice and
  // must be the same in both places.
  plan.existing = {replaced, installation("flatpak:org.kde.krita", InstallSource::Flatpak)};
  // Some notes consist of their kind alone, others carry one value under a key of its own:
  // version, fallback, bytes, bytesDone or dir. The list is expected in exactly this order.
  plan.notes = {{PlanNote::MacosNotarizationCheck{}},
                {PlanNote::MacosNotNotarized{}},
                {PlanNote::IntelMacOldRelease{"5.2.6"}},
                {PlanNote::LinuxFuseMissing{FuseFallback::ExtractAndRun}},
                {PlanNote::WindowsSmartScreenNotExpected{}},
                {PlanNote::LargeDownload{325000000}},
                {PlanNote::CatalogExpired{}},
                {PlanNote::ResumeAvailable{1024}},
                {PlanNote::TargetFolderExists{"~/Programme/krita/5.2.16"}}};
  plan.created_at = "2026-03-01T08:00:00Z";
  plan.expires_at = "2026-03-01T08:10:00Z";

  // Kept apart because it is inserted twice below, once after replaces and once as the first entry
  // of existing.
  const std::string replaced_json =
      R"({"id":"veltro:krita:5.2.6","programId":"krita","version":"5.2.6","kind":"veltro","managedByVeltro":true,)"
      R"("location":"~/Programme/krita","launchable":true,"problems":[{"kind":"fuseMissing","fallback":"extracted"},)"
      R"({"kind":"setupNotSupported","reason":"programVersion"},{"kind":"staleCatalogVersion","latest":"5.2.16"},)"
      R"({"kind":"endOfSupportSoon","until":"2026-12-31"}],"installedAt":"2026-02-01T10:00:00Z",)"
      R"("detectedAt":"2026-03-01T08:00:00Z","verified":{"sha256":"ab12","catalogSequence":7,"signatureChecked":true},)"
      R"("setupScopeId":"0123456789ab"})";
  // The output has no white space between its parts. The label's piece uses the raw string
  // delimiter j because its text has a closing parenthesis followed by a quotation mark, which
  // would end a plain raw string early.
  EXPECT_EQ(serialize_install_plan(plan),
            R"({"planId":"6f1c2a4e-0b7d-4c59-9a3e-2d8f1b6c7e90","programId":"krita","programName":"Krita",)"
            R"("version":"5.2.16","channel":"lts","source":{"label":)"
            R"j("download.kde.org (offizielle Quelle, Spiegelserver möglich)",)j"
            R"("host":"download.kde.org","url":"https://download.kde.org/stable/krita/5.2.16/)"
            R"(krita-5.2.16-x86_64.appimage","mirrorRedirects":true},"artifact":{"kind":"appImage",)"
            R"("fileName":"krita-5.2.16-x86_64.appimage","size":325000000,"sha256":"cd34","checksumSource":)"
            R"("https://download.kde.org/stable/krita/5.2.16/krita-5.2.16-x86_64.appimage.sha256",)"
            R"("checksumOrigin":"veltroPinned","signature":{"type":"pgp","enforced":true,)"
            R"("url":"https://download.kde.org/k.sig","signerFingerprints":["AAAA","BBBB"]}},)"
            R"("license":{"spdx":"GPL-3.0-or-later","name":"GNU GPL \"3\"","url":"https://krita.org/"},)"
            R"("target":{"dir":"~/Programme/krita/5.2.16","requiredBytes":1325000000,"availableBytes":9000000000,)"
            R"("portable":true,"needsAdmin":false},"replaces":)" +
                replaced_json + R"(,"existing":[)" + replaced_json +
                R"(,{"id":"flatpak:org.kde.krita","programId":"krita","version":null,"kind":"flatpak",)"
                R"("managedByVeltro":false,"location":"~/Programme/krita","launchable":false,"problems":[],)"
                R"("installedAt":null,"detectedAt":"2026-03-01T08:00:00Z","verified":null,"setupScopeId":null}],)"
                R"("notes":[{"kind":"macosNotarizationCheck"},{"kind":"macosNotNotarized"},)"
                R"({"kind":"intelMacOldRelease","version":"5.2.6"},{"kind":"linuxFuseMissing","fallback":"extractAndRun"},)"
                R"({"kind":"windowsSmartScreenNotExpected"},{"kind":"largeDownload","bytes":325000000},)"
                R"({"kind":"catalogExpired"},{"kind":"resumeAvailable","bytesDone":1024},)"
                R"({"kind":"targetFolderExists","dir":"~/Programme/krita/5.2.16"}],)"
                R"("createdAt":"2026-03-01T08:00:00Z","expiresAt":"2026-03-01T08:10:00Z"})");

  // Absent values stay as null, empty lists as [].
  plan.artifact.signature.reset();
  // The plan from above is reused, so the keys not touched here keep their earlier values, such as
  // the checksum origin.
  plan.replaces.reset();
  plan.existing.clear();
  plan.notes.clear();
  plan.channel = ReleaseChannel::Preview;
  const auto bare = serialize_install_plan(plan);
  // Only fragments are searched for from here on, as the full text is pinned above.
  EXPECT_NE(bare.find(R"("channel":"preview")"), std::string::npos) << bare;
  // The fragment runs from the key before to the closing brace, so it also fixes signature as the
  // last key of the artifact.
  EXPECT_NE(bare.find(R"("checksumOrigin":"veltroPinned","signature":null},)"), std::string::npos) << bare;
  // Neighbouring keys are matched in one piece: a key left out because it is empty, or moved
  // elsewhere, would break the match.
  EXPECT_NE(bare.find(R"("replaces":null,"existing":[],"notes":[],"createdAt")"), std::string::npos) << bare;
}

}  // namespace
}  // namespace veltro
