/*
 * Turns what is installed on the machine into the views shown for each catalog program. Findings
 * of the platform's strategy are cleaned per program by clean_findings and converted by
 * view_from_detected; stored manual paths are then checked again through detect_chosen_path and
 * appended. Nothing is kept between calls: the system, file access and home directory come in
 * through DetectEnv, and the path flavour derived from its os must be the same for all steps of
 * one run.
 */
#include "detect/driver.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "detect/glob.hpp"
#include "detect/strategies.hpp"
#include "detect/text_path.hpp"
#include "paths/names.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace veltro {

namespace {

std::vector<DetectedInstallation> findings_for(const DetectEnv& env, const ProgramSpec& program) {
  switch (env.os) {
    case Os::Windows:
      return detect_windows(env, program);
    case Os::Macos:
      return detect_macos(env, program);
    case Os::Linux:
      return detect_linux(env, program);
  }
  // Reached only by a value outside the enumerators; it then counts as nothing found.
  return {};
}

std::string display_of(std::string_view location, const std::optional<std::filesystem::path>& home,
                       PathFlavour flavour) {
  // home_view points into home_text, so the string has to live until display_path has returned.
  std::optional<std::string> home_text;
  if (home) home_text = path_text(*home);
  std::optional<std::string_view> home_view;
  if (home_text) home_view = *home_text;
  return display_path(location, home_view, flavour);
}

// Keeps a stored entry in the list when its path is no longer recognised. Every recognition
// failure ends here, so ExecutableMissing also covers a file that exists but matches none of the
// program's names.
InstallationView unrecognised_manual(const StoredManual& manual, const std::optional<std::filesystem::path>& home,
                                     PathFlavour flavour) {
  InstallationView view;
  view.id = manual.id;
  view.program_id = manual.program_id;
  view.kind = InstallSource::Manual;
  view.location = display_of(path_text(manual.path), home, flavour);
  view.launchable = false;
  view.problems.push_back(InstallationProblem{InstallationProblem::ExecutableMissing{}});
  view.detected_at = now_rfc3339();
  return view;
}

}  // namespace

std::vector<DetectedInstallation> clean_findings(std::vector<DetectedInstallation> findings,
                                                 const std::vector<std::string>& managed_folders,
                                                 PathFlavour flavour) {
  // Must come first: the folder test, the duplicate key and later the id hash all work on this
  // text, and two spellings of one path would otherwise count as two installations.
  for (auto& f : findings) {
    if (f.location_is_path) f.location = normalize_path_text(f.location, flavour);
  }
  std::erase_if(findings, [&](const DetectedInstallation& f) {
    if (!f.location_is_path) return false;
    return std::any_of(managed_folders.begin(), managed_folders.end(),
                       [&](const std::string& folder) { return path_is_within(folder, f.location, flavour); });
  });
  // The first finding of a kind and location wins, so the strategy's order decides which version
  // text survives. C:\Apps\X and c:\apps\x of one kind merge into one; the same path under two
  // kinds stays twice. Locations that are not paths are compared exactly.
  std::set<std::pair<InstallSource, std::string>> seen;
  std::vector<DetectedInstallation> kept;
  for (auto& f : findings) {
    std::string key = f.location_is_path ? unicode_lower(f.location) : f.location;
    if (!seen.emplace(f.kind, std::move(key)).second) continue;
    kept.push_back(std::move(f));
  }
  // Kinds sort in the order their enumerators are declared, then locations by bytes, so the result
  // does not depend on the order of discovery.
  std::stable_sort(kept.begin(), kept.end(), [](const DetectedInstallation& a, const DetectedInstallation& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.location < b.location;
  });
  return kept;
}

// The id hashes the full location, not the display text, so it stays the same between runs as long
// as the location is spelled the same. Snap and MsStore findings share the "system:" prefix with
// ordinary ones.
InstallationView view_from_detected(const DetectedInstallation& finding, const std::optional<std::filesystem::path>& home,
                                    PathFlavour flavour) {
  InstallationView view;
  if (finding.kind == InstallSource::Flatpak) {
    view.id = "flatpak:" + finding.location;
  } else if (finding.kind == InstallSource::Manual) {
    view.id = "manual:" + finding.program_id + ":" + short_hash(finding.location);
  } else {
    view.id = "system:" + finding.program_id + ":" + short_hash(finding.location);
  }
  view.program_id = finding.program_id;
  view.version = finding.version;
  view.kind = finding.kind;
  view.managed_by_veltro = false;
  view.location = finding.location_is_path ? display_of(finding.location, home, flavour) : finding.location;
  view.launchable = true;
  // Problems only inform here; launchable stays true even with an unknown version.
  if (!finding.version) view.problems.push_back(InstallationProblem{InstallationProblem::VersionUnknown{}});
  if (finding.kind == InstallSource::Snap || finding.kind == InstallSource::MsStore) {
    view.problems.push_back(
        InstallationProblem{InstallationProblem::SetupNotSupported{SetupUnsupportedReason::InstallKind}});
  }
  view.detected_at = now_rfc3339();
  return view;
}

// Judges one path by the rules of the current system. The path text is not normalised as in
// clean_findings, so the id depends on the spelling passed in.
Result<InstallationView> detect_chosen_path(const DetectEnv& env, const ProgramSpec& program,
                                            const std::filesystem::path& path) {
  const PathFlavour flavour = path_flavour_for(env.os);
  const std::string text = path_text(path);
  auto not_recognized = [&]() { return fail(CoreError{DetectError{DetectError::NotRecognized{program.name, path}}}); };
  auto name = path_file_name(text, flavour);
  if (!name) return not_recognized();
  const std::string lower = unicode_lower(*name);
  auto listed = [&](const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return unicode_lower(n) == lower; });
  };

  std::optional<std::string> version;
  bool recognised = false;
  // Each early break leaves recognised false, so a program without rules for this system and a
  // missing path both end as NotRecognized.
  switch (env.os) {
    case Os::Windows: {
      if (!program.detect.windows || !env.fs->fs_exists(path)) break;
      recognised = listed(program.detect.windows->exe_names);
      // The version comes from the parent folder's name: for C:\Tools\Blender 4.2\blender.exe,
      // "Blender 4.2" is what extract_version sees.
      if (auto parent = path_parent(text, flavour)) {
        if (auto folder = path_file_name(*parent, flavour)) version = extract_version(*folder);
      }
      break;
    }
    case Os::Macos: {
      // An app bundle is a directory, hence fs_is_dir instead of a plain existence test.
      if (!program.detect.macos || !env.fs->fs_is_dir(path) || !lower.ends_with(".app")) break;
      auto info = read_info_plist(*env.fs, path / "Contents" / "Info.plist");
      const auto& ids = program.detect.macos->bundle_ids;
      const bool id_listed = info && info->bundle_identifier &&
                             std::find(ids.begin(), ids.end(), *info->bundle_identifier) != ids.end();
      // Either match is enough: a renamed bundle is still found by its identifier, and one without
      // a readable Info.plist by its name, then without a version.
      recognised = id_listed || listed(program.detect.macos->app_names);
      if (info) version = info->version;
      break;
    }
    case Os::Linux: {
      if (!program.detect.linux || !env.fs->fs_exists(path)) break;
      // A pattern that does not compile is skipped. Globs see the name as written, while bin_names
      // are compared in lower case.
      for (const auto& pattern : program.detect.linux->app_image_globs) {
        auto glob = GlobPattern::compile(pattern);
        if (glob && glob->matches(*name)) recognised = true;
      }
      recognised = recognised || listed(program.detect.linux->bin_names);
      version = extract_version(*name);
      break;
    }
  }
  if (!recognised) return not_recognized();
  DetectedInstallation finding{program.id, text, std::move(version), true, InstallSource::Manual};
  return view_from_detected(finding, env.system_dirs.home, flavour);
}

// Cleaning runs per program, so two programs may report the same location. Manual entries bypass
// it and follow all findings, in stored order.
std::vector<InstallationView> detect_installations(const DetectEnv& env, const Catalog& catalog,
                                                   const std::vector<std::filesystem::path>& managed_folders,
                                                   const std::vector<StoredManual>& manuals) {
  const PathFlavour flavour = path_flavour_for(env.os);
  std::vector<std::string> managed;
  for (const auto& folder : managed_folders) managed.push_back(path_text(folder));

  std::vector<InstallationView> out;
  for (const auto& program : catalog.programs) {
    for (const auto& finding : clean_findings(findings_for(env, program), managed, flavour)) {
      out.push_back(view_from_detected(finding, env.system_dirs.home, flavour));
    }
  }
  for (const auto& manual : manuals) {
    auto program = std::find_if(catalog.programs.begin(), catalog.programs.end(),
                                [&](const ProgramSpec& p) { return p.id == manual.program_id; });
    // An entry whose program is not in this catalog is left out of the result; the stored record
    // is not touched.
    if (program == catalog.programs.end()) continue;
    auto view = detect_chosen_path(env, *program, manual.path);
    if (!view) {
      out.push_back(unrecognised_manual(manual, env.system_dirs.home, flavour));
      continue;
    }
    // The stored id replaces the hashed one, so an entry keeps its id whether or not its path is
    // recognised.
    view->id = manual.id;
    view->kind = InstallSource::Manual;
    out.push_back(std::move(*view));
  }
  return out;
}

}  // namespace veltro
