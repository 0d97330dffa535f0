/*
 * Checks the catalog rules by breaking a valid catalog one field at a time and comparing the exact
 * error. valid_catalog() builds the base, a Case changes a fresh copy, and run_cases() passes it
 * through run(), which fixes the policy, the app version and the clock. Short helpers reach into
 * the nested specs and build the expected errors, whose paths come from shared string constants.
 * Further tests cover the order of the rules, the expiry warning, the clock, the given policy and
 * the shipped catalog. The last group calls the single rule functions directly to pin down their
 * accepted forms.
 */
#include "catalog/validate.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "catalog/builtin.hpp"
#include "catalog/reader.hpp"
#include "paths/rel_path.hpp"

namespace veltro {
namespace {

// 64 lower-case hex digits, the only form that the sha256 rule accepts.
const std::string kSha(64, 'a');
// 40 hex digits in mixed case; unlike sha256, a fingerprint may use both.
const std::string kFingerprint = "0123456789ABCDEF0123456789abcdef01234567";
// Mixes CRLF and LF on purpose: both line endings must pass the check for printable ASCII.
const std::string kKey =
    "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQINBF0\nabc=\n-----END PGP PUBLIC KEY BLOCK-----\n";

// Fills in everything that the artifact rules need, so callers set only what differs. The size of
// 1000 is the base for the limit cases on the unpacked size, where 999 fails and 1000 passes.
ArtifactSpec artifact(Os os, ArtifactArch arch, ArtifactKind kind, std::string file) {
  ArtifactSpec a;
  a.os = os;
  a.arch = arch;
  a.kind = kind;
  a.url = "https://download.kde.org/stable/krita/5.3.4.1/" + file;
  a.file_name = file;
  a.size = 1000;
  a.sha256 = kSha;
  // Derived from the address at this moment; a caller that changes url later must set this field
  // as well.
  a.checksum_source = a.url + ".sha256";
  a.unpacked_size_max = 5000;
  a.strip_components = 1;
  a.launch.exe = "bin/krita.exe";
  return a;
}

// A catalog that passes every rule; each case below breaks one field.
Catalog valid_catalog() {
  // The cases address parts of this catalog by position, so the order of programs, artifacts,
  // links, profiles and models is part of the contract.
  Catalog c;
  c.schema_version = 1;
  c.sequence = 7;
  c.generated_at = "2026-01-01T00:00:00Z";
  c.expires_at = "2027-01-01T00:00:00Z";
  // Equal to the default app version of run(), so the base sits exactly on the limit.
  c.min_app_version = "0.1.0";

  ProgramSpec krita;
  krita.id = "krita";
  krita.name = "Krita";
  krita.vendor = "KDE";
  krita.category = ProgramCategory::Raster;
  krita.description = "Malprogramm für Illustrationen";
  krita.homepage = "https://krita.org/";
  krita.release_notes_url = "https://krita.org/en/release-notes/";
  krita.license = {"GPL-3.0-or-later", "GNU GPL 3", "https://www.gnu.org/licenses/gpl-3.0.html"};
  // A range is a comma-separated list of comparisons. The cases show that a caret form and a list
  // without any comparison are refused.
  krita.setup = SetupSpec{"krita-basis", ">=5.2, <6", {RootKind::KritaResources}, ConfigVersionDir::None};

  ReleaseSpec release;
  release.version = "5.3.4.1";
  ArtifactSpec zip = artifact(Os::Windows, ArtifactArch::X86_64, ArtifactKind::Zip, "krita-x64-5.3.4.1.zip");
  zip.launch.exe_glob = "bin/*.exe";
  // Four options are the maximum, so the case that appends one more crosses the limit.
  zip.launch.args = {"--nosplash", "-b", "--app-template=name_1.x-y", "--factory-startup"};
  zip.launch.portable_marker = "portable.txt";
  ArtifactSpec appimage =
      artifact(Os::Linux, ArtifactArch::X86_64, ArtifactKind::AppImage, "krita-5.3.4.1-x86_64.AppImage");
  appimage.strip_components = 0;
  // This is the only signature in the catalog, and sig() depends on finding it at artifact 1.
  appimage.signature = SignatureSpec{SignatureType::Pgp, true, appimage.url + ".sig", {kKey}, {kFingerprint}};
  ArtifactSpec dmg = artifact(Os::Macos, ArtifactArch::Universal, ArtifactKind::Dmg, "krita-5.3.4.1.dmg");
  // A dmg must name its app bundle, while the other kinds may leave the name out.
  dmg.mac_app_name = "krita.app";
  dmg.launch.exe = "krita.app/Contents/MacOS/krita";
  // Windows now has an X86_64 and a Universal artifact. They do not collide, because uniqueness
  // compares the architecture as written and Universal counts as a value of its own.
  ArtifactSpec installer = artifact(Os::Windows, ArtifactArch::Universal, ArtifactKind::ExeInstaller,
                                    "krita-x64-5.3.4.1-setup.exe");
  installer.installer_type = InstallerType::Nsis;
  // Index 0 is the zip, 1 the AppImage, 2 the dmg and 3 the installer; A0 to A3 and art() rely on
  // it.
  release.artifacts = {zip, appimage, dmg, installer};
  krita.releases = {release};

  ProgramSpec blender;
  blender.id = "blender";
  blender.name = "Blender";
  blender.homepage = "https://www.blender.org/";
  blender.license = {"GPL-3.0-or-later", "GNU GPL 3", "https://www.gnu.org/licenses/gpl-3.0.html"};
  ReleaseSpec lts;
  lts.version = "4.2.3";
  lts.channel = ReleaseChannel::Lts;
  ArtifactSpec blender_zip =
      artifact(Os::Windows, ArtifactArch::X86_64, ArtifactKind::Zip, "blender-4.2.3-windows-x64.zip");
  // Both addresses are replaced because the helper filled in those of the other program.
  blender_zip.url = "https://download.blender.org/release/Blender4.2/blender-4.2.3-windows-x64.zip";
  blender_zip.checksum_source = "https://download.blender.org/release/Blender4.2/blender-4.2.3.sha256";
  blender_zip.launch.exe = "blender.exe";
  lts.artifacts = {blender_zip};
  ReleaseSpec empty;  // a release may list no artifact
  empty.version = "5.1";
  blender.releases = {lts, empty};

  c.programs = {krita, blender};
  // The second link shares its id with a program, which is allowed: ids are unique within their
  // own section only.
  c.links = {LinkSpec{"affinity", "Affinity", "https://affinity.serif.com/", "Design", std::nullopt},
             LinkSpec{"krita", "Krita-Handbuch", "https://docs.krita.org/", "Handbuch", std::nullopt}};

  PrintProfile profile;
  profile.id = "shirtigo-tee-front";
  profile.techniques = {PrintTechnique::Dtg};
  profile.print_area_mm = {300.0, 400.0};
  // The gap between 300 and 150 leaves room for the threshold cases: an error threshold of 300
  // still passes and 301 does not.
  profile.target_dpi = 300;
  profile.error_below_dpi = 150;
  profile.min_px_per_side = 1000;
  profile.max_px_per_side = 12000;
  profile.alpha.semi_min = 1;
  profile.alpha.semi_max = 254;
  c.print_profiles = {profile};

  // The only download here that comes from its host, which lets a later test remove that host from
  // the policy and hit nothing but this model.
  ModelSpec model;
  model.id = "u2net";
  model.name = "U2-Net";
  model.url = "https://github.com/veltro-studio/models/releases/download/v1/u2net.onnx";
  model.size = 176000000;
  model.sha256 = kSha;
  c.models = {model};
  return c;
}

// Lies between generated_at and expires_at of the base catalog, so the expiry does not depend on
// the day the tests run.
const UtcTime kNow = *parse_rfc3339("2026-06-01T12:00:00Z");

// The text must be a full version, since the result is dereferenced without a check.
SemVer app_version(std::string_view text = "0.1.0") { return *parse_semver(text); }

tl::expected<CatalogWarnings, CatalogError> run(const Catalog& c, std::string_view version = "0.1.0") {
  return validate_catalog(c, builtin_download_policy(), app_version(version), kNow);
}

// The errors built here are compared as whole values, so a case fixes the kind, the path and the
// German reason together.
CatalogError schema(std::string path, std::string reason) {
  return CatalogError{CatalogError::Schema{std::move(path), std::move(reason)}};
}
CatalogError incompatible(std::uint32_t schema_version, std::string min_app) {
  return CatalogError{CatalogError::Incompatible{schema_version, std::move(min_app)}};
}
CatalogError host(std::string h) { return CatalogError{CatalogError::HostNotAllowed{std::move(h)}}; }

// Asks the path splitter for its own error text, so the expectation follows its wording. Use it
// only with a path that is refused, as a valid one has no error to read.
std::string rel_reason(std::string_view rel) {
  return "unsicherer Pfad `" + std::string(rel) +
         "`: " + std::string(rel_path_error_text(split_rel_path(rel).error()));
}

// Each constant is built from the ones before it, so they must stay in this order: objects in one
// file are initialized from top to bottom. Programs and releases are named by id and version,
// artifacts by index.
const std::string P = "programs[krita]";
const std::string R = P + ".releases[5.3.4.1]";
const std::string A0 = R + ".artifacts[0]";
const std::string A1 = R + ".artifacts[1]";
const std::string A2 = R + ".artifacts[2]";
const std::string A3 = R + ".artifacts[3]";
const std::string F = "printProfiles[shirtigo-tee-front]";
const std::string M = "models[u2net]";

// These accessors return references into the catalog passed in. Adding to one of the vectors can
// move its elements, so call them again afterwards and do not keep the result.
ProgramSpec& krita(Catalog& c) { return c.programs[0]; }
ReleaseSpec& release(Catalog& c) { return c.programs[0].releases[0]; }
ArtifactSpec& art(Catalog& c, std::size_t i) { return c.programs[0].releases[0].artifacts[i]; }
SignatureSpec& sig(Catalog& c) { return *art(c, 1).signature; }

// One change to the valid catalog and its outcome. The change receives a catalog of its own, so
// cases cannot influence each other.
struct Case {
  const char* name;
  std::function<void(Catalog&)> mutate;
  std::optional<CatalogError> error;  // none: still valid
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Catalog catalog = valid_catalog();
    c.mutate(catalog);
    auto result = run(catalog);
    if (c.error) {
      // A failed ASSERT returns from this helper, so the remaining cases of the table are skipped;
      // a failed EXPECT goes on with the next case.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error) << catalog_error_text(result.error());
    } else {
      EXPECT_TRUE(result) << catalog_error_text(result.error());
    }
  }
}

// Confirms the premise of all the tables below: without a change there is neither an error nor a
// warning, so an error in a case comes from its change.
TEST(ValidateCatalog, ValidCatalogPassesWithoutWarnings) {
  auto result = run(valid_catalog());
  ASSERT_TRUE(result) << catalog_error_text(result.error());
  EXPECT_TRUE(result->empty());
}

// Times are compared as instants and not as text: 01:00 at offset +01:00 is 00:00 UTC, the same
// moment as generatedAt, and is therefore refused. One second later is enough to pass.
TEST(ValidateCatalog, TopLevel) {
  // "0.1" lacks the third number. The reason is taken from the parser, so a change in its wording
  // does not break the case.
  const std::string semver_error = parse_semver("0.1").error();
  // The app version is 0.1.0. A pre-release ranks below its release, so a minimum of 0.1.0-rc.1 is
  // met. Build metadata takes part in this comparison, so 0.1.0+b1 ranks above plain 0.1.0 and the
  // catalog counts as incompatible.
  run_cases({
      {"minAppVersion not a full version", [](Catalog& c) { c.min_app_version = "0.1"; },
       schema("minAppVersion", semver_error)},
      {"schema 2", [](Catalog& c) { c.schema_version = 2; }, incompatible(2, "0.1.0")},
      {"schema 2 beats everything after it",
       [](Catalog& c) {
         // Breaks four fields at once. Only the incompatibility is reported, so a catalog in a
         // newer schema is not described as malformed.
         c.schema_version = 2;
         c.sequence = 0;
         c.generated_at = "gestern";
         c.programs[0].id = "Krita";
       },
       incompatible(2, "0.1.0")},
      {"minAppVersion above the app", [](Catalog& c) { c.min_app_version = "0.2.0"; },
       incompatible(1, "0.2.0")},
      {"minAppVersion equal to the app", [](Catalog& c) { c.min_app_version = "0.1.0"; }, std::nullopt},
      {"minAppVersion a pre-release of the app", [](Catalog& c) { c.min_app_version = "0.1.0-rc.1"; },
       std::nullopt},
      {"build metadata breaks the tie", [](Catalog& c) { c.min_app_version = "0.1.0+b1"; },
       incompatible(1, "0.1.0+b1")},
      {"schema 0 with a too high minAppVersion",
       [](Catalog& c) {
         // Schema 0 breaks a rule by itself, but the app version is compared first: with a minimum
         // of 1.0.0 the result is the incompatibility and not the schema error.
         c.schema_version = 0;
         c.min_app_version = "1.0.0";
       },
       incompatible(0, "1.0.0")},
      {"schema 0", [](Catalog& c) { c.schema_version = 0; },
       schema("schemaVersion", "muss mindestens 1 sein")},
      {"sequence 0", [](Catalog& c) { c.sequence = 0; }, schema("sequence", "muss mindestens 1 sein")},
      {"generatedAt a date only", [](Catalog& c) { c.generated_at = "2026-01-01"; },
       schema("generatedAt", "kein RFC-3339-Zeitpunkt")},
      {"expiresAt no time", [](Catalog& c) { c.expires_at = "morgen"; },
       schema("expiresAt", "kein RFC-3339-Zeitpunkt")},
      {"expiresAt equal to generatedAt", [](Catalog& c) { c.expires_at = c.generated_at; },
       schema("expiresAt", "muss nach generatedAt liegen")},
      {"expiresAt the same instant at another offset",
       [](Catalog& c) { c.expires_at = "2026-01-01T01:00:00+01:00"; },
       schema("expiresAt", "muss nach generatedAt liegen")},
      {"expiresAt before generatedAt", [](Catalog& c) { c.expires_at = "2025-12-31T23:59:59Z"; },
       schema("expiresAt", "muss nach generatedAt liegen")},
      {"expiresAt one second later", [](Catalog& c) { c.expires_at = "2026-01-01T00:00:01Z"; }, std::nullopt},
  });
}

// Information links such as the homepage, the license and the release notes need https and no
// credentials but may name any host; the download policy does not apply to them.
TEST(ValidateCatalog, Programs) {
  // The path quotes the id as it was written, even when the id itself is the fault, so the
  // expected text contains the upper-case or overlong id. The length limit is inclusive: 40
  // characters pass and 41 fail.
  run_cases({
      {"second program with the same id", [](Catalog& c) { c.programs.push_back(c.programs[0]); },
       schema(P + ".id", "doppelt")},
      {"upper-case id", [](Catalog& c) { krita(c).id = "Krita"; },
       schema("programs[Krita].id", "kebab-case mit höchstens 40 Zeichen erwartet")},
      {"id of 41 characters", [](Catalog& c) { krita(c).id = std::string(41, 'k'); },
       schema("programs[" + std::string(41, 'k') + "].id", "kebab-case mit höchstens 40 Zeichen erwartet")},
      {"id of 40 characters", [](Catalog& c) { krita(c).id = std::string(40, 'k'); }, std::nullopt},
      {"homepage over http", [](Catalog& c) { krita(c).homepage = "http://krita.org/"; },
       schema(P + ".homepage", "nur https erlaubt")},
      {"homepage relative", [](Catalog& c) { krita(c).homepage = "krita.org"; },
       schema(P + ".homepage", "ungültige Adresse: relative URL without a base")},
      {"homepage with credentials", [](Catalog& c) { krita(c).homepage = "https://me:pw@krita.org/"; },
       schema(P + ".homepage", "Zugangsdaten in der Adresse")},
      {"homepage on any https host", [](Catalog& c) { krita(c).homepage = "https://krita.example.org/"; },
       std::nullopt},
      {"license url", [](Catalog& c) { krita(c).license.url = "ftp://gnu.org/gpl"; },
       schema(P + ".license.url", "nur https erlaubt")},
      {"release notes url", [](Catalog& c) { krita(c).release_notes_url = "https://user@krita.org/"; },
       schema(P + ".releaseNotesUrl", "Zugangsdaten in der Adresse")},
      {"no release notes", [](Catalog& c) { krita(c).release_notes_url.reset(); }, std::nullopt},
      {"description of 400 umlauts",
       [](Catalog& c) {
         // Clears the old text first so that the length is exactly 400. Each umlaut takes two
         // bytes in UTF-8, so 800 bytes pass and the limit is shown to count characters.
         krita(c).description.clear();
         for (int i = 0; i < 400; ++i) krita(c).description += "ä";
       },
       std::nullopt},
      {"description of 401 characters", [](Catalog& c) { krita(c).description = std::string(401, 'x'); },
       schema(P + ".description", "höchstens 400 Zeichen")},
      {"setup pack id", [](Catalog& c) { krita(c).setup->pack_id = "krita_basis"; },
       schema(P + ".setup.packId", "kebab-case erwartet")},
      {"setup version range", [](Catalog& c) { krita(c).setup->version_range = "^5.2"; },
       schema(P + ".setup.versionRange", "ungültiger Versionsbereich")},
      {"setup version range empty", [](Catalog& c) { krita(c).setup->version_range = " , "; },
       schema(P + ".setup.versionRange", "ungültiger Versionsbereich")},
      {"setup without roots", [](Catalog& c) { krita(c).setup->roots.clear(); },
       schema(P + ".setup.roots", "mindestens eine Wurzel")},
      {"no setup", [](Catalog& c) { krita(c).setup.reset(); }, std::nullopt},
      {"no releases", [](Catalog& c) { krita(c).releases.clear(); },
       schema(P + ".releases", "mindestens ein Release")},
  });
}

TEST(ValidateCatalog, Releases) {
  // "5" has one group and fails, "5.0" has two and passes, and "5.x" fails because a group is not
  // a number.
  const std::string reason = "punktnumerische Version mit mindestens zwei Gruppen erwartet";
  // The path takes over the version without escaping, which is why the case with a closing bracket
  // in the version expects two brackets in a row.
  run_cases({
      {"version with one group", [](Catalog& c) { release(c).version = "5"; },
       schema(P + ".releases[5].version", reason)},
      {"version with two groups", [](Catalog& c) { release(c).version = "5.0"; }, std::nullopt},
      {"version that does not parse", [](Catalog& c) { release(c).version = "5.x"; },
       schema(P + ".releases[5.x].version", reason)},
      {"version named as written", [](Catalog& c) { release(c).version = "v 5.3]"; },
       schema(P + ".releases[v 5.3]].version", reason)},
      {"same version twice", [](Catalog& c) { krita(c).releases.push_back(release(c)); },
       schema(R + ".version", "doppelt")},
      {"4.2 and 4.2.0 are different texts",
       [](Catalog& c) {
         // The copy is equal to the first release at this point; the two lines below make the
         // texts differ. 4.2 and 4.2.0 may be equal as numbers, but duplicates are found by text.
         krita(c).releases.push_back(release(c));
         krita(c).releases[0].version = "4.2";
         krita(c).releases[1].version = "4.2.0";
       },
       std::nullopt},
  });
}

// Download addresses need https, no credentials and a host from the policy. The host must match as
// a whole, so a subdomain of a permitted host is refused, and so is another port. Host errors give
// the name in lower case, while scheme and credential errors quote the address without its query
// and user part.
TEST(ValidateCatalog, Artifacts) {
  // One reason covers the number, the length and the characters of the keys, so the cases for all
  // three expect the same text.
  const std::string key_reason = "höchstens 8 Schlüssel aus druckbarem ASCII (bis 32 KiB)";
  // A duplicate pair of system and architecture is reported at the later artifact and without a
  // field name. The numbers sit on the limits: 196 letters plus ".zip" give 200 bytes and pass,
  // 197 give 201 and fail; 3 stripped components pass and 4 fail. The .app ending is matched
  // without regard to case, and a bundle name is checked even on a zip, which does not need one.
  run_cases({
      {"two artifacts for one system and arch", [](Catalog& c) { art(c, 1).os = Os::Windows; },
       schema(A1, "mehr als ein Artefakt für windows X86_64")},
      {"two macos aarch64 artifacts",
       [](Catalog& c) {
         // The dmg starts out as Universal, so both artifacts have to be moved to Aarch64 before
         // they collide. The second of them carries the error.
         art(c, 1).os = Os::Macos;
         art(c, 1).arch = ArtifactArch::Aarch64;
         art(c, 2).arch = ArtifactArch::Aarch64;
       },
       schema(A2, "mehr als ein Artefakt für macos Aarch64")},
      {"two universal artifacts", [](Catalog& c) { art(c, 3).os = Os::Macos; },
       schema(A3, "mehr als ein Artefakt für macos Universal")},
      {"same pair in another release",
       [](Catalog& c) {
         // A separate copy, because its version changes before it is added. The same pairs of
         // system and architecture are fine here, since uniqueness is checked within one release.
         ReleaseSpec other = release(c);
         other.version = "5.2.6";
         krita(c).releases.push_back(other);
       },
       std::nullopt},
      {"url on a foreign host",
       [](Catalog& c) { art(c, 0).url = "https://cdn.download.kde.org/stable/krita/x.zip"; },
       host("cdn.download.kde.org")},
      {"url host in upper case", [](Catalog& c) { art(c, 0).url = "https://EVIL.org/x.zip"; },
       host("evil.org")},
      {"url on another port", [](Catalog& c) { art(c, 0).url = "https://download.kde.org:8443/x.zip"; },
       host("download.kde.org:8443")},
      {"url over http", [](Catalog& c) { art(c, 0).url = "http://download.kde.org/x.zip?t=1"; },
       schema(A0 + ".url", "unsichere Adresse: http://download.kde.org/x.zip")},
      {"url with credentials", [](Catalog& c) { art(c, 0).url = "https://a:b@download.kde.org/x.zip"; },
       schema(A0 + ".url", "unsichere Adresse: https://download.kde.org/x.zip")},
      {"url not parsable", [](Catalog& c) { art(c, 0).url = "https://download.kde.org:99999/x.zip"; },
       schema(A0 + ".url", "ungültige Adresse: invalid port number")},
      {"file name of 200 bytes", [](Catalog& c) { art(c, 0).file_name = std::string(196, 'k') + ".zip"; },
       std::nullopt},
      {"file name of 201 bytes", [](Catalog& c) { art(c, 0).file_name = std::string(197, 'k') + ".zip"; },
       schema(A0 + ".fileName", "nur Buchstaben, Ziffern und . _ + -")},
      {"file name with a blank", [](Catalog& c) { art(c, 0).file_name = "krita 5.zip"; },
       schema(A0 + ".fileName", "nur Buchstaben, Ziffern und . _ + -")},
      {"empty file name", [](Catalog& c) { art(c, 0).file_name.clear(); },
       schema(A0 + ".fileName", "nur Buchstaben, Ziffern und . _ + -")},
      {"file name with a slash", [](Catalog& c) { art(c, 0).file_name = "a/b.zip"; },
       schema(A0 + ".fileName", "nur Buchstaben, Ziffern und . _ + -")},
      {"sha256 in upper case", [](Catalog& c) { art(c, 0).sha256 = std::string(64, 'A'); },
       schema(A0 + ".sha256", "64 Hex-Zeichen in Kleinbuchstaben erwartet")},
      {"sha256 too short", [](Catalog& c) { art(c, 0).sha256 = std::string(63, 'a'); },
       schema(A0 + ".sha256", "64 Hex-Zeichen in Kleinbuchstaben erwartet")},
      {"size 0", [](Catalog& c) { art(c, 0).size = 0; }, schema(A0 + ".size", "muss größer als 0 sein")},
      {"unpacked below size", [](Catalog& c) { art(c, 0).unpacked_size_max = 999; },
       schema(A0 + ".unpackedSizeMax", "darf nicht kleiner als size sein")},
      {"unpacked equal to size", [](Catalog& c) { art(c, 0).unpacked_size_max = 1000; }, std::nullopt},
      {"checksum source on a foreign host",
       [](Catalog& c) { art(c, 0).checksum_source = "https://checksums.example.org/x.sha256"; },
       host("checksums.example.org")},
      {"checksum source over http",
       [](Catalog& c) { art(c, 0).checksum_source = "http://download.kde.org/x.sha256"; },
       schema(A0 + ".checksumSource", "unsichere Adresse: http://download.kde.org/x.sha256")},
      {"strip 3", [](Catalog& c) { art(c, 0).strip_components = 3; }, std::nullopt},
      {"strip 4", [](Catalog& c) { art(c, 0).strip_components = 4; },
       schema(A0 + ".stripComponents", "höchstens 3")},
      {"exe outside", [](Catalog& c) { art(c, 0).launch.exe = "../krita.exe"; },
       schema(A0 + ".launch.exe", rel_reason("../krita.exe"))},
      {"exe absolute", [](Catalog& c) { art(c, 0).launch.exe = "/usr/bin/krita"; },
       schema(A0 + ".launch.exe", rel_reason("/usr/bin/krita"))},
      {"exe empty", [](Catalog& c) { art(c, 0).launch.exe = ""; },
       schema(A0 + ".launch.exe", rel_reason(""))},
      {"glob climbing", [](Catalog& c) { art(c, 0).launch.exe_glob = "../x"; },
       schema(A0 + ".launch.exeGlob", "unsicheres Muster")},
      {"glob absolute", [](Catalog& c) { art(c, 0).launch.exe_glob = "/x"; },
       schema(A0 + ".launch.exeGlob", "unsicheres Muster")},
      {"glob with backslash", [](Catalog& c) { art(c, 0).launch.exe_glob = "\\x"; },
       schema(A0 + ".launch.exeGlob", "unsicheres Muster")},
      {"glob with drive", [](Catalog& c) { art(c, 0).launch.exe_glob = "C:x"; },
       schema(A0 + ".launch.exeGlob", "unsicheres Muster")},
      {"glob empty", [](Catalog& c) { art(c, 0).launch.exe_glob = ""; },
       schema(A0 + ".launch.exeGlob", "unsicheres Muster")},
      {"five args", [](Catalog& c) { art(c, 0).launch.args.push_back("-c"); },
       schema(A0 + ".launch.args", "höchstens 4 einfache Optionen wie --app-template=name")},
      {"arg with a blank", [](Catalog& c) { art(c, 0).launch.args = {"--a b"}; },
       schema(A0 + ".launch.args", "höchstens 4 einfache Optionen wie --app-template=name")},
      {"portable marker outside", [](Catalog& c) { art(c, 0).launch.portable_marker = "a/../../p"; },
       schema(A0 + ".launch.portableMarker", rel_reason("a/../../p"))},
      {"installer without type", [](Catalog& c) { art(c, 3).installer_type.reset(); },
       schema(A3 + ".installerType", "exeInstaller braucht nsis oder inno")},
      {"dmg without app name", [](Catalog& c) { art(c, 2).mac_app_name.reset(); },
       schema(A2 + ".macAppName", "dmg braucht den Namen des .app")},
      {"app name .app alone", [](Catalog& c) { art(c, 2).mac_app_name = ".app"; },
       schema(A2 + ".macAppName", "ein einzelner Name, der auf .app endet, ohne Pfadteile")},
      {"app name with a folder", [](Catalog& c) { art(c, 2).mac_app_name = "a/b.app"; },
       schema(A2 + ".macAppName", "ein einzelner Name, der auf .app endet, ohne Pfadteile")},
      {"app name not an app", [](Catalog& c) { art(c, 2).mac_app_name = "krita.dmg"; },
       schema(A2 + ".macAppName", "ein einzelner Name, der auf .app endet, ohne Pfadteile")},
      {"app name in upper case", [](Catalog& c) { art(c, 2).mac_app_name = "Krita.APP"; }, std::nullopt},
      {"app name on a zip", [](Catalog& c) { art(c, 0).mac_app_name = "x/y"; },
       schema(A0 + ".macAppName", "ein einzelner Name, der auf .app endet, ohne Pfadteile")},
      {"signature on a foreign host", [](Catalog& c) { sig(c).url = "https://keys.example.org/x.sig"; },
       host("keys.example.org")},
      {"signature without fingerprints", [](Catalog& c) { sig(c).fingerprints.clear(); },
       schema(A1 + ".signature", "Schlüssel und Fingerprints fehlen")},
      {"minisign signature without fingerprints",
       [](Catalog& c) {
         // The need for fingerprints does not depend on the signature type.
         sig(c).type = SignatureType::Minisign;
         sig(c).fingerprints.clear();
       },
       schema(A1 + ".signature", "Schlüssel und Fingerprints fehlen")},
      {"signature without keys", [](Catalog& c) { sig(c).public_keys.clear(); },
       schema(A1 + ".signature", "Schlüssel und Fingerprints fehlen")},
      {"eight keys", [](Catalog& c) { sig(c).public_keys.assign(8, kKey); }, std::nullopt},
      {"nine keys", [](Catalog& c) { sig(c).public_keys.assign(9, kKey); },
       schema(A1 + ".signature.publicKeys", key_reason)},
      {"key of 32768 bytes", [](Catalog& c) { sig(c).public_keys = {std::string(32768, 'k')}; },
       std::nullopt},
      {"key of 32769 bytes", [](Catalog& c) { sig(c).public_keys = {std::string(32769, 'k')}; },
       schema(A1 + ".signature.publicKeys", key_reason)},
      {"key with a tab", [](Catalog& c) { sig(c).public_keys = {"abc\tdef"}; },
       schema(A1 + ".signature.publicKeys", key_reason)},
      {"key with non-ASCII", [](Catalog& c) { sig(c).public_keys = {"Schlüssel"}; },
       schema(A1 + ".signature.publicKeys", key_reason)},
      {"empty key",
       [](Catalog& c) {
         // One bad entry refuses the whole list, even beside a good key.
         sig(c).public_keys = {kKey, ""};
       },
       schema(A1 + ".signature.publicKeys", key_reason)},
      {"fingerprint of 39 digits", [](Catalog& c) { sig(c).fingerprints = {kFingerprint.substr(1)}; },
       schema(A1 + ".signature.fingerprints", "40 Hex-Zeichen erwartet")},
      {"fingerprint with a non-hex letter",
       [](Catalog& c) {
         // 39 letters plus the "g" make the right length of 40, so only the character can be the
         // cause.
         sig(c).fingerprints = {kFingerprint, std::string(39, 'a') + "g"};
       },
       schema(A1 + ".signature.fingerprints", "40 Hex-Zeichen erwartet")},
  });
}

// Links and models report a bad form and a duplicate id with the same reason. Profiles report only
// duplicates, because the form of their id is free.
TEST(ValidateCatalog, LinksProfilesAndModels) {
  // The limits are inclusive where equal values make sense: a target of 300 with an error
  // threshold of 300 passes and 301 fails; a minimum of 12000 pixels with the same maximum passes
  // and 12001 fails. Zero is refused for the threshold, the minimum and the width. A model's hash
  // and size share one error at the model itself, without a field name.
  run_cases({
      {"link id in upper case", [](Catalog& c) { c.links[0].id = "Affinity"; },
       schema("links[Affinity].id", "kebab-case und eindeutig erwartet")},
      {"link id twice", [](Catalog& c) { c.links[1].id = "affinity"; },
       schema("links[affinity].id", "kebab-case und eindeutig erwartet")},
      {"link url over http", [](Catalog& c) { c.links[0].url = "http://affinity.serif.com/"; },
       schema("links[affinity].url", "nur https erlaubt")},
      {"profile id twice", [](Catalog& c) { c.print_profiles.push_back(c.print_profiles[0]); },
       schema(F + ".id", "doppelt")},
      {"profile id form is free", [](Catalog& c) { c.print_profiles[0].id = "Shirtigo_Tee.Front"; },
       std::nullopt},
      {"no technique", [](Catalog& c) { c.print_profiles[0].techniques.clear(); },
       schema(F + ".techniques", "mindestens ein Verfahren")},
      {"zero width", [](Catalog& c) { c.print_profiles[0].print_area_mm.width = 0.0; },
       schema(F + ".printAreaMm", "Maße müssen positiv sein")},
      {"negative height", [](Catalog& c) { c.print_profiles[0].print_area_mm.height = -1.0; },
       schema(F + ".printAreaMm", "Maße müssen positiv sein")},
      {"target equal to error threshold", [](Catalog& c) { c.print_profiles[0].error_below_dpi = 300; },
       std::nullopt},
      {"error threshold 0", [](Catalog& c) { c.print_profiles[0].error_below_dpi = 0; },
       schema(F + ".targetDpi", "targetDpi >= errorBelowDpi > 0 erwartet")},
      {"target below error threshold", [](Catalog& c) { c.print_profiles[0].error_below_dpi = 301; },
       schema(F + ".targetDpi", "targetDpi >= errorBelowDpi > 0 erwartet")},
      {"min equal to max", [](Catalog& c) { c.print_profiles[0].min_px_per_side = 12000; }, std::nullopt},
      {"min above max", [](Catalog& c) { c.print_profiles[0].min_px_per_side = 12001; },
       schema(F + ".minPxPerSide", "0 < min <= max erwartet")},
      {"min 0", [](Catalog& c) { c.print_profiles[0].min_px_per_side = 0; },
       schema(F + ".minPxPerSide", "0 < min <= max erwartet")},
      {"semi alpha reversed", [](Catalog& c) { c.print_profiles[0].alpha.semi_min = 255; },
       schema(F + ".alpha", "semiMin darf nicht größer als semiMax sein")},
      {"model id with underscore", [](Catalog& c) { c.models[0].id = "u2_net"; },
       schema("models[u2_net].id", "kebab-case und eindeutig erwartet")},
      {"model id twice", [](Catalog& c) { c.models.push_back(c.models[0]); },
       schema(M + ".id", "kebab-case und eindeutig erwartet")},
      {"model id equal to a program id", [](Catalog& c) { c.models[0].id = "krita"; }, std::nullopt},
      {"model on a foreign host", [](Catalog& c) { c.models[0].url = "https://huggingface.co/x/u2net.onnx"; },
       host("huggingface.co")},
      {"model over http", [](Catalog& c) { c.models[0].url = "http://github.com/x"; },
       schema(M + ".url", "unsichere Adresse: http://github.com/x")},
      {"model sha256", [](Catalog& c) { c.models[0].sha256 = "abc"; }, schema(M, "sha256 und size erwartet")},
      {"model size", [](Catalog& c) { c.models[0].size = 0; }, schema(M, "sha256 und size erwartet")},
  });
}

// Only the first broken rule is reported, in the fixed order of sections and rules.
TEST(ValidateCatalog, FirstBrokenRuleWins) {
  // Each case breaks two rules in different places and expects only the one that is checked first.
  // Changing the order of the checks in the validator shows up here.
  run_cases({
      {"top level before programs",
       [](Catalog& c) {
         c.sequence = 0;
         krita(c).id = "Krita";
       },
       schema("sequence", "muss mindestens 1 sein")},
      {"a whole program before the next",
       [](Catalog& c) {
         // The first program is checked down to its artifacts before the second is looked at, so a
         // fault deep in krita wins over the bad id of the next program.
         art(c, 0).size = 0;
         c.programs[1].id = "Blender";
       },
       schema(A0 + ".size", "muss größer als 0 sein")},
      {"program fields before releases",
       [](Catalog& c) {
         // Within one program its own fields come first, so the overlong description hides the
         // size of 0.
         art(c, 0).size = 0;
         krita(c).description = std::string(401, 'x');
       },
       schema(P + ".description", "höchstens 400 Zeichen")},
      {"artifact url before file name",
       [](Catalog& c) {
         // Written in the opposite order to show that the order of the checks decides and not the
         // order of the changes.
         art(c, 0).file_name = "a b";
         art(c, 0).url = "https://evil.org/x";
       },
       host("evil.org")},
      {"earlier artifact first",
       [](Catalog& c) {
         // All rules of artifact 0 are finished before artifact 1 starts, so the bad hash of the
         // second is not reached.
         art(c, 0).strip_components = 9;
         art(c, 1).sha256 = "x";
       },
       schema(A0 + ".stripComponents", "höchstens 3")},
      {"programs before links",
       [](Catalog& c) {
         // The fault sits in the last program, which shows that the whole program section is done
         // before the links begin.
         c.links[0].id = "X";
         c.programs[1].releases[0].version = "4";
       },
       schema("programs[blender].releases[4].version",
              "punktnumerische Version mit mindestens zwei Gruppen erwartet")},
      {"links before profiles",
       [](Catalog& c) {
         c.print_profiles[0].techniques.clear();
         // A bare word has no scheme and counts as a relative address, so the parser's message is
         // expected and not the one about https.
         c.links[1].url = "krita";
       },
       schema("links[krita].url", "ungültige Adresse: relative URL without a base")},
      {"profiles before models",
       [](Catalog& c) {
         c.models[0].size = 0;
         // Below the semi_min of 1 from the base catalog, which reverses the alpha range.
         c.print_profiles[0].alpha.semi_max = 0;
       },
       schema(F + ".alpha", "semiMin darf nicht größer als semiMax sein")},
  });
}

TEST(ValidateCatalog, DisplayText) {
  Catalog c = valid_catalog();
  // Adds a copy of the first program to obtain a duplicate id, a simple error whose full sentence
  // is compared below.
  c.programs.push_back(c.programs[0]);
  auto result = run(c);
  ASSERT_FALSE(result);
  EXPECT_EQ(catalog_error_text(result.error()),
            "Katalog verletzt das Schema bei programs[krita].id: doppelt");
}

// Expiry is no error: validation succeeds and returns the expiry text as its only warning.
// generated_at stays at the start of the year, so the rule that expiry follows generation still
// holds in all cases.
TEST(ValidateCatalog, ExpiredCatalogIsAcceptedWithItsExpiryAsWarning) {
  struct Case {
    const char* expires_at;
    bool expired;
  };
  // Measured against kNow, 12:00:00 UTC. 13:59:59 at offset +02:00 is 11:59:59 UTC, one second in
  // the past, and so counts as expired.
  const Case cases[] = {
      {"2026-06-01T11:59:59Z", true},
      {"2026-06-01T13:59:59+02:00", true},  // the text is kept as written
      {"2026-06-01T12:00:00Z", false},      // not later than the expiry itself
      {"2026-06-01T12:00:01Z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires_at);
    Catalog catalog = valid_catalog();
    catalog.expires_at = c.expires_at;
    auto result = run(catalog);
    ASSERT_TRUE(result) << catalog_error_text(result.error());
    // The warning must be the original text; a time converted to UTC would not match the case with
    // the offset.
    EXPECT_EQ(*result, c.expired ? CatalogWarnings{c.expires_at} : CatalogWarnings{});
  }
}

TEST(ValidateCatalog, ReadsTheClockWithoutAGivenTime) {
  Catalog catalog = valid_catalog();
  // Must move along with the expiry; otherwise the catalog would expire before it was generated
  // and fail with an error in place of the warning.
  catalog.generated_at = "2001-01-01T00:00:00Z";
  catalog.expires_at = "2001-02-01T00:00:00Z";
  // Leaves out the time argument, so the system clock is read. 2001 is past and 2200 is far ahead,
  // so the result does not hang on the exact day.
  auto expired = validate_catalog(catalog, builtin_download_policy(), app_version());
  ASSERT_TRUE(expired);
  EXPECT_EQ(*expired, CatalogWarnings{"2001-02-01T00:00:00Z"});

  catalog.expires_at = "2200-01-01T00:00:00Z";
  auto fresh = validate_catalog(catalog, builtin_download_policy(), app_version());
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->empty());
}

TEST(ValidateCatalog, HostsComeFromTheGivenPolicy) {
  Catalog catalog = valid_catalog();
  DownloadPolicy policy = builtin_download_policy();
  // Only the model is downloaded from this host, so the programs still pass and the error comes
  // from the model section.
  std::erase_if(policy.hosts, [](const AllowedHost& h) { return h.host == "github.com"; });
  auto result = validate_catalog(catalog, policy, app_version(), kNow);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), host("github.com"));
}

// The shipped catalog obeys the same rules, with the shipped policy and this
// build's own version; the expiry is its only possible warning.
TEST(ValidateCatalog, BuiltinCatalogPasses) {
  auto catalog = parse_catalog_document(builtin_catalog_text());
  ASSERT_TRUE(catalog) << catalog.error();
  // Uses the catalog's own creation time as the current time. The expiry must lie after it, so no
  // warning can arise and the test does not start to fail when the shipped catalog gets old.
  auto result = validate_catalog(*catalog, builtin_download_policy(), *parse_semver(VELTRO_VERSION),
                                 *parse_rfc3339(catalog->generated_at));
  ASSERT_TRUE(result) << catalog_error_text(result.error());
  EXPECT_TRUE(result->empty());
}

// --- Single rules ---------------------------------------------------------------------------

TEST(CatalogRules, KebabIds) {
  // A digit may come first, and hyphens stand singly between groups of lower-case letters and
  // digits.
  for (const char* id : {"a", "a-b", "krita", "3d-tool", "a1-b2-c3"}) EXPECT_TRUE(is_kebab_id(id)) << id;
  // Covers a hyphen at the start, at the end, doubled and alone, then characters outside the
  // permitted set, including a non-ASCII letter.
  for (const char* id : {"", "-ab", "ab-", "a--b", "A-b", "a_b", "a.b", "a b", "ä", "-"}) {
    EXPECT_FALSE(is_kebab_id(id)) << id;
  }
  // The length limit belongs to this function itself, so its other callers get it too.
  EXPECT_TRUE(is_kebab_id(std::string(40, 'a')));
  EXPECT_FALSE(is_kebab_id(std::string(41, 'a')));
}

TEST(CatalogRules, LaunchOptions) {
  // Capitals, dots and underscores are allowed in the value after the equals sign. "---x" passes
  // as well, so a further hyphen may open the name.
  for (const char* arg : {"--app-template=name", "-b", "--factory-startup", "--x=A.b_c-1", "---x"}) {
    EXPECT_TRUE(is_launch_option(arg)) << arg;
  }
  // The refused forms show the limits: a name is required and is lower-case, an equals sign needs
  // a value, a second one is not allowed, and a value may hold no slash. A leading blank fails
  // because the whole text has to match.
  for (const char* arg :
       {"--", "-", "--x=", "--X", "--a b", "--a=b/c", "file.txt", "--a=b=c", "--a=ä", " -a", "-_"}) {
    EXPECT_FALSE(is_launch_option(arg)) << arg;
  }
  // No options at all are fine. The limit is four, and one entry that is not an option refuses the
  // list.
  EXPECT_TRUE(check_launch_args({}));
  EXPECT_TRUE(check_launch_args({"-a", "-b", "-c", "-d"}));
  EXPECT_FALSE(check_launch_args({"-a", "-b", "-c", "-d", "-e"}));
  EXPECT_FALSE(check_launch_args({"-a", "b"}));
}

TEST(CatalogRules, KeysAndFingerprints) {
  // An empty list passes this check; that a signature needs at least one key is a separate rule in
  // validate_catalog.
  EXPECT_TRUE(check_public_key_texts({}));
  EXPECT_TRUE(check_public_key_texts({"line one\r\nline ~!\n"}));
  // The explicit length of 3 keeps the zero byte in the string; without it the text would end
  // after "a" and pass.
  EXPECT_FALSE(check_public_key_texts({std::string("a\0b", 3)}));
  // 0x7F is the control character right after "~", the last printable one, so it tests the upper
  // edge of the range.
  EXPECT_FALSE(check_public_key_texts({"a\x7F"}));
  EXPECT_TRUE(check_fingerprints({}));
  // Capital hex digits are accepted. As with the keys, an empty list passes here and is refused
  // elsewhere.
  EXPECT_TRUE(check_fingerprints({std::string(40, 'F'), std::string(40, '0')}));
  EXPECT_FALSE(check_fingerprints({std::string(41, 'f')}));
  // 38 letters, a blank and one more letter make 40 characters, so the length is right and the
  // blank alone causes the refusal.
  EXPECT_FALSE(check_fingerprints({std::string(38, 'f') + " f"}));
}

// The path "p" turns up only in schema errors. An address that is well formed but on a foreign
// host gives an error with the host alone.
TEST(CatalogRules, DownloadAddressErrors) {
  const DownloadPolicy policy = builtin_download_policy();
  EXPECT_TRUE(check_catalog_download_url(policy, "https://github.com/a/b/releases/download/v1/x.zip", "p"));
  EXPECT_EQ(check_catalog_download_url(policy, "ftp://github.com/x", "p").error(),
            schema("p", "unsichere Adresse: ftp://github.com/x"));
  EXPECT_EQ(check_catalog_download_url(policy, "", "p").error(),
            schema("p", "ungültige Adresse: relative URL without a base"));
  // An IPv6 host keeps its brackets and its port in the error, so the port cannot be mistaken for
  // a part of the address.
  EXPECT_EQ(check_catalog_download_url(policy, "https://[::1]:8443/x", "p").error(), host("[::1]:8443"));
}

}  // namespace
}  // namespace veltro
