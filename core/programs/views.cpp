/*
 * Chooses catalog releases for a platform and builds the installation views that the rest of the
 * program works with. select_release is the shared choice: collect_installations uses it to mark
 * stored installations that lag behind the catalog. Stored records become views by checking the
 * disk on each call, and detected views are added after them, with a stored record winning when
 * both have the same id. installation_scope_inputs then turns views back into paths, taking them
 * from the stored record where there is one and from the view's location otherwise.
 */
#include "programs/views.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "detect/env.hpp"
#include "detect/program_version.hpp"
#include "paths/names.hpp"
#include "util/overloaded.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {

// Picks the artifact that fits best: native first, then universal, then the emulated case. The
// flag in the pair is true only for an artifact that needs emulation.
std::optional<std::pair<ArtifactSpec, bool>> artifact_for(const ReleaseSpec& release, HostPlatform platform) {
  // Any architecture other than Aarch64 is treated as X86_64.
  const ArtifactArch native = platform.arch == Arch::Aarch64 ? ArtifactArch::Aarch64 : ArtifactArch::X86_64;
  auto find = [&](ArtifactArch arch) -> const ArtifactSpec* {
    for (const auto& a : release.artifacts) {
      if (a.os == platform.os && a.arch == arch) return &a;
    }
    return nullptr;
  };
  if (const auto* a = find(native)) return std::pair{*a, false};
  if (const auto* a = find(ArtifactArch::Universal)) return std::pair{*a, false};
  // Only macOS on Aarch64 may fall back to an X86_64 artifact. Another system on Aarch64 with
  // nothing but X86_64 artifacts gets none.
  if (platform.os == Os::Macos && platform.arch == Arch::Aarch64) {
    if (const auto* a = find(ArtifactArch::X86_64)) return std::pair{*a, true};
  }
  return std::nullopt;
}

}  // namespace

// An explicit version takes precedence and the channel is then ignored; the channel counts only
// without a version. An unknown program gives NotFound, while every other failure gives
// NoArtifact.
tl::expected<ReleaseChoice, CatalogError> select_release(const std::vector<ProgramSpec>& programs,
                                                         std::string_view program_id,
                                                         const std::optional<std::string>& version,
                                                         const std::optional<ReleaseChannel>& channel,
                                                         HostPlatform platform) {
  auto program = std::find_if(programs.begin(), programs.end(), [&](const ProgramSpec& p) { return p.id == program_id; });
  if (program == programs.end()) return tl::unexpected(CatalogError{CatalogError::NotFound{std::string(program_id)}});
  const auto no_artifact = [&] {
    return tl::unexpected(CatalogError{CatalogError::NoArtifact{std::string(program_id), platform.os, platform.arch}});
  };

  // `release` points into the caller's `programs`, which must stay unchanged while candidates are
  // in use.
  struct Candidate {
    ProgramVersion version;
    const ReleaseSpec* release;
    ArtifactSpec artifact;
    bool emulated;
  };
  // A release must pass `keep`, have a parsable version and offer an artifact for the platform.
  // Since all three are tested here, an empty result also covers releases that exist but cannot
  // run on this machine.
  auto candidates_where = [&](auto&& keep) {
    std::vector<Candidate> out;
    for (const auto& release : program->releases) {
      if (!keep(release)) continue;
      auto parsed = parse_program_version(release.version);
      if (!parsed) continue;
      auto artifact = artifact_for(release, platform);
      if (!artifact) continue;
      out.push_back(Candidate{std::move(*parsed), &release, std::move(artifact->first), artifact->second});
    }
    return out;
  };

  std::vector<Candidate> candidates;
  if (version) {
    auto wanted = parse_program_version(*version);
    if (!wanted) return no_artifact();
    // Compares parsed versions, not text, so different spellings match if they parse to equal
    // values.
    candidates = candidates_where([&](const ReleaseSpec& r) {
      auto parsed = parse_program_version(r.version);
      return parsed && *parsed == *wanted;
    });
  } else if (channel) {
    candidates = candidates_where([&](const ReleaseSpec& r) { return r.channel == *channel; });
  } else {
    candidates = candidates_where([](const ReleaseSpec& r) { return r.channel == ReleaseChannel::Lts; });
    // Stable is considered only if no Lts release is usable here. Lts 4.2 therefore beats Stable
    // 4.4, but an Lts release without an artifact for this platform does not block Stable. Other
    // channels have to be asked for by name or by version.
    if (candidates.empty()) {
      candidates = candidates_where([](const ReleaseSpec& r) { return r.channel == ReleaseChannel::Stable; });
    }
  }
  if (candidates.empty()) return no_artifact();
  // Newest first; releases with equal versions keep their catalog order, so the earlier one is
  // chosen.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.version > b.version; });
  auto& best = candidates.front();
  return ReleaseChoice{*best.release, std::move(best.artifact), best.emulated};
}

std::filesystem::path stored_launcher_path(const StoredInstallation& stored) {
  const std::string rel = std::visit(Overloaded{
                                         [](const StoredLauncher::Exe& l) { return l.rel_exe; },
                                         [](const StoredLauncher::MacApp& l) { return l.rel_bundle; },
                                         [](const StoredLauncher::AppImage& l) {
                                           // An AppImage is started through rel_app_run when that
                                           // is set, otherwise through the file itself. Both are
                                           // relative to the stored path, like the other launcher
                                           // kinds.
                                           return l.rel_app_run ? *l.rel_app_run : l.rel_file;
                                         },
                                     },
                                     stored.launcher.v);
  return join_slash_path(stored.path, rel);
}

InstallationView stored_installation_view(const StoredInstallation& stored,
                                          const std::optional<std::filesystem::path>& home) {
  const auto launcher = stored_launcher_path(stored);
  // The error code overload keeps a missing or unreadable launcher from throwing; either case
  // simply counts as not present.
  std::error_code ec;
  const auto status = std::filesystem::status(launcher, ec);
  // A MacApp launcher is a bundle, which is a directory on disk. The other kinds must be regular
  // files, so a directory in their place counts as missing.
  const bool wants_dir = std::holds_alternative<StoredLauncher::MacApp>(stored.launcher.v);
  const bool present = !ec && (wants_dir ? std::filesystem::is_directory(status) : std::filesystem::is_regular_file(status));

  InstallationView view;
  view.id = stored.id;
  view.program_id = stored.program_id;
  view.version = stored.version;
  view.kind = InstallSource::Veltro;
  view.managed_by_veltro = true;
  view.location = display_path(launcher, home);
  // Launchable is the exact opposite of having ExecutableMissing. The notarization problem is
  // independent of it: it does not block launching, and both problems can appear together.
  view.launchable = present;
  if (!present) view.problems.push_back(InstallationProblem{InstallationProblem::ExecutableMissing{}});
  if (stored.not_notarized) view.problems.push_back(InstallationProblem{InstallationProblem::NotNotarized{}});
  view.installed_at = stored.installed_at;
  // For a stored installation this is the time of the present call, since the disk was checked
  // just now.
  view.detected_at = now_rfc3339();
  view.verified = InstallationVerified{stored.verified.sha256, stored.verified.catalog_sequence,
                                       stored.verified.signature_checked};
  return view;
}

std::vector<InstallationView> collect_installations(const std::vector<StoredInstallation>& stored,
                                                    const std::vector<InstallationView>& detected,
                                                    const Catalog& catalog, HostPlatform platform,
                                                    const std::optional<std::filesystem::path>& home) {
  std::vector<InstallationView> out;
  std::set<std::string> ids;
  for (const auto& installation : stored) {
    auto view = stored_installation_view(installation, home);
    // Uses the default selection, so "latest" means the preferred Lts or Stable release and not
    // the highest version in the catalog. Stored 4.2.1 against 4.2.3 is marked stale; a stored
    // 4.4.0 is not.
    auto choice =
        select_release(catalog.programs, installation.program_id, std::nullopt, std::nullopt, platform);
    // A program that has left the catalog, or has no artifact here, still yields its view, only
    // without the stale check.
    if (choice) {
      auto have = parse_program_version(installation.version);
      auto latest = parse_program_version(choice->release.version);
      if (have && latest && *have < *latest) {
        view.problems.push_back(
            InstallationProblem{InstallationProblem::StaleCatalogVersion{choice->release.version}});
      }
    }
    // The id must be recorded before the view is moved into the result, as the moved-from string
    // can no longer be relied on.
    ids.insert(view.id);
    out.push_back(std::move(view));
  }
  for (const auto& view : detected) {
    // Drops a detected view that repeats a stored id. `ids` is not extended here, so repeats among
    // the detected views themselves are kept.
    if (ids.count(view.id) == 0) out.push_back(view);
  }
  return out;
}

std::vector<InstallationScopeInput> installation_scope_inputs(
    const std::vector<StoredInstallation>& stored, const std::optional<std::filesystem::path>& home,
    const std::vector<InstallationView>& views) {
  std::vector<InstallationScopeInput> out;
  for (const auto& view : views) {
    InstallationScopeInput input;
    input.installation_id = view.id;
    input.program_id = view.program_id;
    input.version = view.version;
    input.kind = view.kind;
    // Matches by id. The stored record holds the real path, which is preferred to the view's
    // location because that is a display form.
    auto own = std::find_if(stored.begin(), stored.end(), [&](const StoredInstallation& s) { return s.id == view.id; });
    if (own != stored.end()) {
      input.root = own->path;
      // These kinds take the location unchanged, without home expansion, and set no launcher path:
      // for a flatpak it is an application id and not a file.
      input.launcher_path = stored_launcher_path(*own);
    } else if (view.kind == InstallSource::Flatpak || view.kind == InstallSource::Snap ||
               view.kind == InstallSource::MsStore) {
      input.root = std::filesystem::path(view.location);
    } else {
      // Undoes the display form by expanding the home directory. A detected installation knows
      // just this one path, so it serves as both root and launcher.
      input.root = expand_home(view.location, home);
      input.launcher_path = input.root;
    }
    out.push_back(std::move(input));
  }
  return out;
}

}  // namespace veltro
