/*
 * Checks a parsed catalog against the rules its records must meet and stops at the first breach.
 * validate_catalog starts with the top-level fields, then goes through programs with their
 * releases and artifacts, links, print profiles and models. Each level extends a path such as
 * programs[id].releases[version].artifacts[0] and hands it down, so that a Schema error names the
 * place. Sets of names already seen live exactly as long as the names must be unique: ids for the
 * whole run, versions for one program, platforms for one release. An expired catalog yields a
 * warning, not an error.
 */
#include "catalog/validate.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "detect/program_version.hpp"
#include "paths/rel_path.hpp"
#include "setup/version_range.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

// Plain ASCII ranges, unlike std::isalnum, do not depend on the locale and take negative char
// values without harm.
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_alnum(char c) { return is_lower_alnum(c) || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Upper-case digits are refused here, while is_hex, used for fingerprints, takes both cases.
bool is_lower_sha256(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Unicode scalar values of valid UTF-8: every byte that does not continue a sequence.
std::size_t char_count(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx. "ä" is C3 A4: C3 & C0 gives C0 and is counted, A4 &
  // C0 gives 80 and is not, so the result is 1.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

CatalogError schema(std::string path, std::string reason) {
  return CatalogError{CatalogError::Schema{std::move(path), std::move(reason)}};
}

tl::unexpected<CatalogError> schema_fail(std::string path, std::string reason) {
  return tl::unexpected(schema(std::move(path), std::move(reason)));
}

// Build metadata breaks ties between otherwise equal versions: none below
// some, then identifier by identifier (numeric ones by value and below
// alphanumeric ones, those by bytes), a shorter list below a longer one.
int compare_build(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  // Cuts the first identifier off the list. After the last one the list is left empty, which looks
  // the same as an empty identifier still to come; the caller therefore notes beforehand whether a
  // dot remains.
  const auto next = [](std::string_view& s) {
    const std::size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    return id;
  };
  const auto numeric = [](std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  bool more_a = true;
  bool more_b = true;
  while (more_a && more_b) {
    // Must be read before next() shortens the lists.
    const bool last_a = a.find('.') == std::string_view::npos;
    const bool last_b = b.find('.') == std::string_view::npos;
    const std::string_view x = next(a);
    const std::string_view y = next(b);
    const bool nx = numeric(x);
    const bool ny = numeric(y);
    int c = 0;
    if (nx && ny) {
      // Leading zeros are cut so that length and then digits decide, without a conversion that
      // could overflow: "10" is above "9" because it is longer. For an identifier of zeros alone
      // find_first_not_of gives npos, and the minimum turns that into an empty rest.
      std::string_view tx = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      std::string_view ty = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      c = tx.size() != ty.size() ? (tx.size() < ty.size() ? -1 : 1) : tx.compare(ty);
      // Equal values with different zeros are still told apart by their bytes: "01" is below "1".
      // Only identical identifiers go on to the next pair.
      if (c == 0) c = x.compare(y);
    } else if (nx != ny) {
      c = nx ? -1 : 1;
    } else {
      c = x.compare(y);
    }
    if (c != 0) return c < 0 ? -1 : 1;
    more_a = !last_a;
    more_b = !last_b;
  }
  // Reached when the shared identifiers are equal: "1.2" against "1" leaves more_a set and gives
  // 1.
  return more_a == more_b ? 0 : (more_a ? 1 : -1);
}

bool semver_greater(const SemVer& a, const SemVer& b) {
  // Build metadata is consulted only on a tie, so it can never outweigh a difference in the
  // version itself.
  const auto order = a <=> b;
  if (order != 0) return order > 0;
  return compare_build(a.build, b.build) > 0;
}

std::string_view os_text(Os os) { return catalog_name(os); }

std::string_view arch_label(ArtifactArch arch) {
  switch (arch) {
    case ArtifactArch::X86_64:
      return "X86_64";
    case ArtifactArch::Aarch64:
      return "Aarch64";
    case ArtifactArch::Universal:
      return "Universal";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool is_file_name_char(char c) { return is_alnum(c) || c == '.' || c == '_' || c == '+' || c == '-'; }

// The pattern has to be relative: no leading separator, no ':' as in a drive letter, and no "..".
// The last test looks at the text alone, so "a..b" is refused too.
bool is_safe_glob(std::string_view glob) {
  return !glob.empty() && glob.front() != '\\' && glob.front() != '/' &&
         glob.find("..") == std::string_view::npos && glob.find(':') == std::string_view::npos;
}

bool is_mac_app_name(std::string_view name) {
  // The length test rules out a bare ".app" and also protects the subtraction below, which would
  // wrap around for a shorter name.
  if (!check_path_component(name) || name.size() <= 4) return false;
  // The ending may be in either case: "Tool.APP" passes.
  return ascii_lower(name.substr(name.size() - 4)) == ".app";
}

using Check = tl::expected<void, CatalogError>;

// check_catalog_url gives only a reason; the place in the document is added here.
Check check_info_url(std::string_view url, const std::string& path) {
  if (auto r = check_catalog_url(url); !r) return schema_fail(path, r.error());
  return {};
}

Check check_rel_path(std::string_view rel, const std::string& path) {
  if (auto r = check_catalog_rel_path(rel); !r) return schema_fail(path, r.error());
  return {};
}

// Order matters: whether the catalog fits this app is settled before its other fields are judged,
// so a newer format is reported as Incompatible and not as a faulty document. The minimum app
// version is parsed first because that decision needs it; an unreadable one is a Schema error even
// when the schema version is too high.
Check check_top_level(const Catalog& catalog, const SemVer& app_version) {
  auto min_app = parse_semver(catalog.min_app_version);
  if (!min_app) return schema_fail("minAppVersion", min_app.error());
  const auto incompatible = [&] {
    return tl::unexpected(
        CatalogError{CatalogError::Incompatible{catalog.schema_version, catalog.min_app_version}});
  };
  if (catalog.schema_version > 1) return incompatible();
  // An app of exactly the minimum version passes.
  if (semver_greater(*min_app, app_version)) return incompatible();
  if (catalog.schema_version < 1) return schema_fail("schemaVersion", "muss mindestens 1 sein");
  if (catalog.sequence < 1) return schema_fail("sequence", "muss mindestens 1 sein");
  const auto generated = parse_rfc3339(catalog.generated_at);
  if (!generated) return schema_fail("generatedAt", "kein RFC-3339-Zeitpunkt");
  const auto expires = parse_rfc3339(catalog.expires_at);
  if (!expires) return schema_fail("expiresAt", "kein RFC-3339-Zeitpunkt");
  // Equal times are refused as well.
  if (!(*expires > *generated)) return schema_fail("expiresAt", "muss nach generatedAt liegen");
  return {};
}

Check check_artifact(const ArtifactSpec& a, const std::string& path, const DownloadPolicy& policy) {
  if (auto r = check_catalog_download_url(policy, a.url, path + ".url"); !r) return r;
  // The length is counted in bytes, which here equals characters because the permitted set is
  // ASCII. That set contains no slash or backslash, so the name cannot hold a separator.
  if (a.file_name.empty() || a.file_name.size() > 200 ||
      !std::all_of(a.file_name.begin(), a.file_name.end(), is_file_name_char)) {
    return schema_fail(path + ".fileName", "nur Buchstaben, Ziffern und . _ + -");
  }
  if (!is_lower_sha256(a.sha256))
    return schema_fail(path + ".sha256", "64 Hex-Zeichen in Kleinbuchstaben erwartet");
  if (a.size == 0) return schema_fail(path + ".size", "muss größer als 0 sein");
  // Equality is allowed, for a download that does not grow when unpacked.
  if (a.unpacked_size_max < a.size)
    return schema_fail(path + ".unpackedSizeMax", "darf nicht kleiner als size sein");
  if (auto r = check_catalog_download_url(policy, a.checksum_source, path + ".checksumSource"); !r) return r;
  if (a.strip_components > 3) return schema_fail(path + ".stripComponents", "höchstens 3");
  if (auto r = check_rel_path(a.launch.exe, path + ".launch.exe"); !r) return r;
  if (a.launch.exe_glob && !is_safe_glob(*a.launch.exe_glob)) {
    return schema_fail(path + ".launch.exeGlob", "unsicheres Muster");
  }
  if (!check_launch_args(a.launch.args)) {
    return schema_fail(path + ".launch.args", "höchstens 4 einfache Optionen wie --app-template=name");
  }
  if (a.launch.portable_marker) {
    if (auto r = check_rel_path(*a.launch.portable_marker, path + ".launch.portableMarker"); !r) return r;
  }
  // The type is demanded of this kind only; given with another kind it is not refused.
  if (a.kind == ArtifactKind::ExeInstaller && !a.installer_type) {
    return schema_fail(path + ".installerType", "exeInstaller braucht nsis oder inno");
  }
  if (a.kind == ArtifactKind::Dmg && !a.mac_app_name) {
    return schema_fail(path + ".macAppName", "dmg braucht den Namen des .app");
  }
  // Applies to whatever kind gives the name, not only to dmg.
  if (a.mac_app_name && !is_mac_app_name(*a.mac_app_name)) {
    return schema_fail(path + ".macAppName", "ein einzelner Name, der auf .app endet, ohne Pfadteile");
  }
  if (a.signature) {
    const SignatureSpec& s = *a.signature;
    if (auto r = check_catalog_download_url(policy, s.url, path + ".signature.url"); !r) return r;
    // Emptiness has to be tested here, because check_public_key_texts and check_fingerprints both
    // accept an empty list.
    if (s.public_keys.empty() || s.fingerprints.empty()) {
      return schema_fail(path + ".signature", "Schlüssel und Fingerprints fehlen");
    }
    if (!check_public_key_texts(s.public_keys)) {
      return schema_fail(path + ".signature.publicKeys",
                         "höchstens 8 Schlüssel aus druckbarem ASCII (bis 32 KiB)");
    }
    if (!check_fingerprints(s.fingerprints)) {
      return schema_fail(path + ".signature.fingerprints", "40 Hex-Zeichen erwartet");
    }
  }
  return {};
}

Check check_release(const ReleaseSpec& release, const std::string& program_path,
                    std::set<std::string>& versions, const DownloadPolicy& policy) {
  const std::string path = program_path + ".releases[" + release.version + "]";
  // The dot test demands a second group whatever the parser accepts, so "5" is refused.
  if (!parse_program_version(release.version) || release.version.find('.') == std::string::npos) {
    return schema_fail(path + ".version", "punktnumerische Version mit mindestens zwei Gruppen erwartet");
  }
  // Versions are compared as text: "1.2" and "1.2.0" count as two releases.
  if (!versions.insert(release.version).second) return schema_fail(path + ".version", "doppelt");

  // Universal counts as an architecture of its own, so it may stand beside Aarch64 for the same
  // system. An empty artifact list passes.
  std::set<std::pair<Os, ArtifactArch>> platforms;
  for (std::size_t i = 0; i < release.artifacts.size(); ++i) {
    const ArtifactSpec& artifact = release.artifacts[i];
    // An artifact is named by its position, counted from 0.
    const std::string artifact_path = path + ".artifacts[" + std::to_string(i) + "]";
    if (!platforms.insert({artifact.os, artifact.arch}).second) {
      return schema_fail(artifact_path, "mehr als ein Artefakt für " + std::string(os_text(artifact.os)) +
                                            " " + std::string(arch_label(artifact.arch)));
    }
    if (auto r = check_artifact(artifact, artifact_path, policy); !r) return r;
  }
  return {};
}

Check check_program(const ProgramSpec& program, std::set<std::string>& ids, const DownloadPolicy& policy) {
  const std::string path = "programs[" + program.id + "]";
  // The set is shared by the whole catalog run; insert reports in its second member whether the id
  // was new.
  if (!ids.insert(program.id).second) return schema_fail(path + ".id", "doppelt");
  if (!is_kebab_id(program.id))
    return schema_fail(path + ".id", "kebab-case mit höchstens 40 Zeichen erwartet");
  if (auto r = check_info_url(program.homepage, path + ".homepage"); !r) return r;
  if (auto r = check_info_url(program.license.url, path + ".license.url"); !r) return r;
  if (program.release_notes_url) {
    if (auto r = check_info_url(*program.release_notes_url, path + ".releaseNotesUrl"); !r) return r;
  }
  // The limit counts characters: 400 times "ä" passes although it takes 800 bytes.
  if (char_count(program.description) > 400)
    return schema_fail(path + ".description", "höchstens 400 Zeichen");
  if (program.setup) {
    const SetupSpec& setup = *program.setup;
    if (!is_kebab_id(setup.pack_id)) return schema_fail(path + ".setup.packId", "kebab-case erwartet");
    if (!parse_version_range(setup.version_range)) {
      return schema_fail(path + ".setup.versionRange", "ungültiger Versionsbereich");
    }
    if (setup.roots.empty()) return schema_fail(path + ".setup.roots", "mindestens eine Wurzel");
  }
  if (program.releases.empty()) return schema_fail(path + ".releases", "mindestens ein Release");

  // A fresh set for each program, so two programs may carry the same version.
  std::set<std::string> versions;
  for (const ReleaseSpec& release : program.releases) {
    if (auto r = check_release(release, path, versions, policy); !r) return r;
  }
  return {};
}

Check check_print_profile(const PrintProfile& profile, std::set<std::string>& ids) {
  const std::string path = "printProfiles[" + profile.id + "]";
  if (!ids.insert(profile.id).second) return schema_fail(path + ".id", "doppelt");
  if (profile.techniques.empty()) return schema_fail(path + ".techniques", "mindestens ein Verfahren");
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with zero and negative sizes.
  if (!(profile.print_area_mm.width > 0.0) || !(profile.print_area_mm.height > 0.0)) {
    return schema_fail(path + ".printAreaMm", "Maße müssen positiv sein");
  }
  // Together the two tests make both values positive: 150 and 300 pass, 300 and 150 do not, equal
  // values do.
  if (profile.error_below_dpi < 1 || profile.target_dpi < profile.error_below_dpi) {
    return schema_fail(path + ".targetDpi", "targetDpi >= errorBelowDpi > 0 erwartet");
  }
  // The maximum needs no test of its own against zero, since it may not be below a minimum of at
  // least 1.
  if (profile.min_px_per_side < 1 || profile.min_px_per_side > profile.max_px_per_side) {
    return schema_fail(path + ".minPxPerSide", "0 < min <= max erwartet");
  }
  if (profile.alpha.semi_min > profile.alpha.semi_max) {
    return schema_fail(path + ".alpha", "semiMin darf nicht größer als semiMax sein");
  }
  return {};
}

}  // namespace

// Splits at each dash and demands a non-empty run of lower-case letters and digits every time.
// "print-tool" gives "print", then start moves to 6 and "tool" is the last part. The empty part is
// what refuses a leading, trailing or doubled dash: "a--b" yields "a" and then "".
bool is_kebab_id(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = id.find('-', start);
    const std::string_view part =
        id.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_lower_alnum)) return false;
    if (dash == std::string_view::npos) return true;
    // After a trailing dash start equals the length; substr accepts that and gives the empty part
    // that fails above.
    start = dash + 1;
  }
}

// For addresses that are shown as information: any host will do, and no DownloadPolicy is asked.
// Addresses to download from go through check_catalog_download_url.
tl::expected<void, std::string> check_catalog_url(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return tl::unexpected("ungültige Adresse: " + parsed.error());
  if (parsed->scheme != "https") return tl::unexpected(std::string("nur https erlaubt"));
  if (!parsed->username.empty() || parsed->password)
    return tl::unexpected(std::string("Zugangsdaten in der Adresse"));
  return {};
}

tl::expected<void, CatalogError> check_catalog_download_url(const DownloadPolicy& policy,
                                                            std::string_view url, std::string_view path) {
  auto parsed = parse_url(url);
  if (!parsed) return schema_fail(std::string(path), "ungültige Adresse: " + parsed.error());
  auto allowed = check_download_url(policy, *parsed);
  if (!allowed) {
    // A refused host keeps its own error kind, carrying the host but no path; other refusals
    // become a Schema error at the given path.
    if (const auto* host = std::get_if<DownloadError::HostNotAllowed>(&allowed.error().v)) {
      return tl::unexpected(CatalogError{CatalogError::HostNotAllowed{host->host}});
    }
    return schema_fail(std::string(path), download_error_text(allowed.error()));
  }
  return {};
}

// Only the verdict of split_rel_path is used; the parts themselves are dropped.
tl::expected<void, std::string> check_catalog_rel_path(std::string_view rel) {
  if (auto parts = split_rel_path(rel); !parts) {
    return tl::unexpected("unsicherer Pfad `" + std::string(rel) +
                          "`: " + std::string(rel_path_error_text(parts.error())));
  }
  return {};
}

bool is_launch_option(std::string_view arg) {
  // The two-dash form has to be tried first, since the single-dash branch would match it too and
  // leave a dash in front of the name.
  if (arg.starts_with("--")) {
    arg.remove_prefix(2);
  } else if (arg.starts_with("-")) {
    arg.remove_prefix(1);
  } else {
    return false;
  }
  const std::size_t eq = arg.find('=');
  // Without '=' the whole rest is the name. "--app-template=name" splits into "app-template" and
  // "name"; "--" alone leaves an empty name and is refused.
  const std::string_view name = arg.substr(0, eq);
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return is_lower_alnum(c) || c == '-'; })) {
    return false;
  }
  if (eq == std::string_view::npos) return true;
  const std::string_view value = arg.substr(eq + 1);
  // An '=' with nothing after it is refused. So are spaces, slashes, quotes and a second '=', none
  // of which belong to the permitted set.
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return is_alnum(c) || c == '-' || c == '.' || c == '_';
  });
}

// No arguments at all is a valid list.
bool check_launch_args(const std::vector<std::string>& args) {
  return args.size() <= 4 &&
         std::all_of(args.begin(), args.end(), [](const std::string& a) { return is_launch_option(a); });
}

bool check_public_key_texts(const std::vector<std::string>& keys) {
  if (keys.size() > 8) return false;
  return std::all_of(keys.begin(), keys.end(), [](const std::string& key) {
    return !key.empty() && key.size() <= 32768 && std::all_of(key.begin(), key.end(), [](char ch) {
      const auto c = static_cast<unsigned char>(ch);
      // Line breaks are allowed because a key text may span several lines; tabs and bytes outside
      // ASCII are not.
      return (c >= 0x21 && c <= 0x7E) || c == ' ' || c == '\n' || c == '\r';
    });
  });
}

bool check_fingerprints(const std::vector<std::string>& fingerprints) {
  return std::all_of(fingerprints.begin(), fingerprints.end(), [](const std::string& f) {
    return f.size() == 40 && std::all_of(f.begin(), f.end(), is_hex);
  });
}

tl::expected<CatalogWarnings, CatalogError> validate_catalog(const Catalog& catalog,
                                                             const DownloadPolicy& policy,
                                                             const SemVer& app_version) {
  // Reads the clock once; the overload below takes the time as an argument, so its expiry check
  // can be repeated with a chosen moment.
  return validate_catalog(catalog, policy, app_version, utc_now());
}

tl::expected<CatalogWarnings, CatalogError> validate_catalog(const Catalog& catalog,
                                                             const DownloadPolicy& policy,
                                                             const SemVer& app_version, UtcTime now) {
  // Comes before the records, so an incompatible catalog is reported as such whatever its programs
  // contain.
  if (auto r = check_top_level(catalog, app_version); !r) return tl::unexpected(r.error());

  std::set<std::string> program_ids;
  for (const ProgramSpec& program : catalog.programs) {
    if (auto r = check_program(program, program_ids, policy); !r) return tl::unexpected(r.error());
  }

  // Each kind of record has its own set, so a link may share its id with a program.
  std::set<std::string> link_ids;
  for (const LinkSpec& link : catalog.links) {
    const std::string path = "links[" + link.id + "]";
    // The first test short-circuits, so a misspelled id never enters the set; both failures give
    // the same message.
    if (!is_kebab_id(link.id) || !link_ids.insert(link.id).second) {
      return schema_fail(path + ".id", "kebab-case und eindeutig erwartet");
    }
    if (auto r = check_info_url(link.url, path + ".url"); !r) return tl::unexpected(r.error());
  }

  std::set<std::string> profile_ids;
  for (const PrintProfile& profile : catalog.print_profiles) {
    if (auto r = check_print_profile(profile, profile_ids); !r) return tl::unexpected(r.error());
  }

  std::set<std::string> model_ids;
  for (const ModelSpec& model : catalog.models) {
    const std::string path = "models[" + model.id + "]";
    if (!is_kebab_id(model.id) || !model_ids.insert(model.id).second) {
      return schema_fail(path + ".id", "kebab-case und eindeutig erwartet");
    }
    // Models are downloaded, so their address has to satisfy the policy like that of an artifact.
    if (auto r = check_catalog_download_url(policy, model.url, path + ".url"); !r)
      return tl::unexpected(r.error());
    if (!is_lower_sha256(model.sha256) || model.size == 0)
      return schema_fail(path, "sha256 und size erwartet");
  }

  CatalogWarnings warnings;
  // Already checked above; an expired catalog stays usable.
  if (const auto expires = parse_rfc3339(catalog.expires_at); expires && now > *expires) {
    // The warning is the expiry time as the document spells it. A catalog is not yet expired at
    // that exact moment, only after it.
    warnings.push_back(catalog.expires_at);
  }
  return warnings;
}

}  // namespace veltro
