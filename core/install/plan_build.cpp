/*
 * Builds the plan of an install and the record kept with it from one set of inputs.
 * build_install_plan runs in stages: find the program, choose its release, check the download URL,
 * derive the target folder, compare free space, look for a partial download, then fill in the
 * plan. Each stage up to the space checks can end the build with an error; what comes later only
 * adds details and notes. The helpers keep no state of their own, so the result depends on the
 * inputs, the file system, the clock and a fresh id.
 */
#include "install/plan_build.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "detect/text_path.hpp"
#include "download/partial.hpp"
#include "install/target_folder.hpp"
#include "net/url.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "platform/fsx.hpp"
#include "util/id.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {

CoreError install_error(InstallError error) { return CoreError{std::move(error)}; }

// Turns a refused path component into InvalidInput that carries the caller's field name, so the
// user learns which value was refused.
tl::expected<void, InstallError> check_component(std::string_view field, std::string_view text) {
  if (auto ok = check_path_component(text); !ok) {
    return tl::unexpected(InstallError{InvalidInput{std::string(field), std::string(rel_path_error_text(ok.error()))}});
  }
  return {};
}

// The nearest folder at or above `path` that exists; the top of the path
// when none does, so that the query itself reports the failure.
std::filesystem::path nearest_existing_folder(std::filesystem::path path) {
  // An empty path has no parent to climb to, so the search starts at the current folder.
  if (path.empty()) path = ".";
  while (true) {
    std::error_code ec;
    // The error code overload keeps an unreadable or missing folder from throwing; it simply
    // counts as not there. With only "/a" present, "/a/b/c" is tried, then "/a/b", then "/a" is
    // returned.
    if (std::filesystem::is_directory(path, ec)) return path;
    auto parent = path.parent_path();
    // The parent of a relative name such as "apps" is empty; the search goes on with the current
    // folder.
    if (parent.empty()) parent = ".";
    // A root is its own parent, and "." becomes its own through the line above. Without this test
    // the loop would never end for a path of which nothing exists.
    if (parent == path) return path;
    path = std::move(parent);
  }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The test subtracts instead of adding, because a + b could already have wrapped round to a
  // small number by the time it was compared.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

PlanArtifact plan_artifact(const ArtifactSpec& a) {
  PlanArtifact out{a.kind, a.file_name, a.size, a.sha256, a.checksum_source, a.checksum_origin, std::nullopt};
  if (a.signature) {
    out.signature = PlanSignature{a.signature->type, a.signature->enforce, a.signature->url, a.signature->fingerprints};
  }
  return out;
}

// Collects the notes that follow from the choice and the host alone, general ones first and then
// those of the operating system. The note about an existing target folder is appended later by
// build_install_plan, since it needs the finished target.
std::vector<PlanNote> plan_notes(const ProgramSpec& program, const ReleaseChoice& choice, HostPlatform host,
                                 bool catalog_expired, std::uint64_t bytes_done) {
  std::vector<PlanNote> notes;
  if (choice.artifact.size >= kLargeDownloadBytes) notes.push_back({PlanNote::LargeDownload{choice.artifact.size}});
  if (catalog_expired) notes.push_back({PlanNote::CatalogExpired{}});
  // Zero stands for nothing to resume.
  if (bytes_done > 0) notes.push_back({PlanNote::ResumeAvailable{bytes_done}});
  switch (host.os) {
    case Os::Windows:
      notes.push_back({PlanNote::WindowsSmartScreenNotExpected{}});
      break;
    case Os::Macos:
      notes.push_back({PlanNote::MacosNotarizationCheck{}});
      if (host.arch == Arch::X86_64) {
        const auto newest = newest_release_version(program);
        const auto chosen = parse_program_version(choice.release.version);
        // The newest version is taken over all releases, including those that do not run on this
        // host. With 3.0 the newest and 2.8 chosen the note appears; if either version does not
        // parse, it is left out.
        if (newest && chosen && *chosen < *newest) {
          notes.push_back({PlanNote::IntelMacOldRelease{choice.release.version}});
        }
      }
      break;
    case Os::Linux:
      if (choice.artifact.kind == ArtifactKind::AppImage) {
        notes.push_back({PlanNote::LinuxFuseMissing{FuseFallback::ExtractAndRun}});
      }
      break;
  }
  return notes;
}

}  // namespace

tl::expected<std::filesystem::path, InstallError> plan_target_dir(const std::filesystem::path& programs_root,
                                                                  std::string_view program_id,
                                                                  std::string_view version,
                                                                  const ArtifactSpec& artifact) {
  // Both name the installation (and the folder below), so both are checked
  // even when a disk image gives the folder its bundle's name.
  if (auto ok = check_component("programId", program_id); !ok) return tl::unexpected(ok.error());
  if (auto ok = check_component("version", version); !ok) return tl::unexpected(ok.error());
  if (artifact.kind == ArtifactKind::Dmg && artifact.mac_app_name) {
    return path_join(programs_root, *artifact.mac_app_name);
  }
  // Program "foo" in version "1.2" goes to "foo/1.2" below the programs root, so versions of one
  // program lie side by side.
  return path_join(path_join(programs_root, std::string(program_id)), std::string(version));
}

tl::expected<std::uint64_t, IoError> available_space(const std::filesystem::path& path,
                                                     const platform::VolumeProbe& volumes) {
  const auto folder = nearest_existing_folder(path);
  auto bytes = volumes.available_bytes(folder);
  // The error names the folder that was asked, which may be an ancestor of the path passed in.
  if (!bytes) return tl::unexpected(IoError{IoOp::Metadata, folder, std::move(bytes.error())});
  return *bytes;
}

std::filesystem::path path_join(const std::filesystem::path& base, std::string name) {
  // Goes through the text conversion because building a path straight from a std::string on
  // Windows would read the bytes in the native narrow encoding, not as UTF-8.
  return base / fs_path_from_text(name);
}

std::optional<InstallationView> find_replaced_installation(const std::vector<InstallationView>& installations,
                                                           std::string_view program_id) {
  for (const auto& view : installations) {
    // The list's order decides when several match; installations not managed by this application
    // are passed over.
    if (view.managed_by_veltro && view.program_id == program_id) return view;
  }
  return std::nullopt;
}

std::vector<InstallationView> installations_of_program(const std::vector<InstallationView>& installations,
                                                       std::string_view program_id) {
  std::vector<InstallationView> out;
  for (const auto& view : installations) {
    if (view.program_id == program_id) out.push_back(view);
  }
  return out;
}

std::optional<ProgramVersion> newest_release_version(const ProgramSpec& program) {
  std::optional<ProgramVersion> newest;
  for (const auto& release : program.releases) {
    auto parsed = parse_program_version(release.version);
    // Strictly greater, so of two equal versions the first is kept; releases whose version does
    // not parse are skipped, and if none parses the result is empty.
    if (parsed && (!newest || *parsed > *newest)) newest = std::move(*parsed);
  }
  return newest;
}

Result<InstallPlanRecord> build_install_plan(const InstallPlanInputs& in, const InstallPreviewReq& req) {
  // The whole build reads this one catalog snapshot, whatever a refresh swaps in meanwhile.
  const Catalog* catalog = in.catalog ? in.catalog->catalog.get() : nullptr;
  // Points into the catalog, which the shared pointer in the inputs keeps alive for the whole
  // build.
  const ProgramSpec* program = nullptr;
  if (catalog != nullptr) {
    for (const auto& p : catalog->programs) {
      if (p.id == req.program_id) {
        program = &p;
        break;
      }
    }
  }
  // No catalog and an unknown program end the same way. Past this line catalog, in.catalog and
  // program are all non-null, which the later dereferences rely on.
  if (program == nullptr) return fail(CoreError{CoreError::NotFound{EntityKind::Program, req.program_id}});

  auto chosen = select_release(catalog->programs, req.program_id, req.version, req.channel, in.host);
  if (!chosen) return fail(install_error(InstallError{std::move(chosen.error())}));
  // Both references point into chosen, so chosen must stay unmoved until the record has taken its
  // copies.
  const ReleaseSpec& release = chosen->release;
  const ArtifactSpec& artifact = chosen->artifact;

  auto url = parse_url(artifact.url);
  if (!url) return fail(install_error(InstallError{InvalidInput{"url", url.error()}}));
  // The policy has its say before any disk query, and its answer also tells whether mirrors may be
  // involved, which shapes the source label below.
  auto allowed = check_download_url(in.policy, *url);
  if (!allowed) return fail(install_error(InstallError{std::move(allowed.error())}));
  const bool mirror_redirects = (*allowed)->mirror_redirects;

  const auto programs_root = fs_path_from_text(in.settings.programs_dir);
  auto target_dir = plan_target_dir(programs_root, req.program_id, release.version, artifact);
  if (!target_dir) return fail(install_error(std::move(target_dir.error())));
  const std::string installation_id = fmt::format("veltro:{}:{}", req.program_id, release.version);
  const auto downloads_dir = in.data_dir / "downloads";

  // Each folder is checked against its own share, also when both lie on one volume.
  auto available = available_space(programs_root, *in.volumes);
  if (!available) return fail(install_error(InstallError{std::move(available.error())}));
  auto downloads_free = available_space(downloads_dir, *in.volumes);
  if (!downloads_free) return fail(install_error(InstallError{std::move(downloads_free.error())}));
  // Exactly enough space passes; only less than the need is refused. The error carries the need
  // and what was found.
  if (*available < artifact.unpacked_size_max) {
    return fail(install_error(InstallError{InstallError::DiskFull{programs_root, artifact.unpacked_size_max, *available}}));
  }
  if (*downloads_free < artifact.size) {
    return fail(install_error(InstallError{InstallError::DiskFull{downloads_dir, artifact.size, *downloads_free}}));
  }

  // An earlier partial download of the same file can be continued.
  const auto part_path = path_join(downloads_dir, artifact.sha256 + ".part");
  const std::uint64_t bytes_done = read_part_meta(part_path, url->text(), artifact.size);

  InstallPlan plan;
  plan.program_id = req.program_id;
  plan.program_name = program->name;
  plan.version = release.version;
  plan.channel = release.channel;
  plan.notes = plan_notes(*program, *chosen, in.host, in.catalog->expired(), bytes_done);
  // A managed installation found here is also part of the existing list below, which does not
  // filter by origin.
  plan.replaces = find_replaced_installation(in.installations, req.program_id);
  plan.existing = installations_of_program(in.installations, req.program_id);
  plan.source.host = url->host;
  plan.source.label = mirror_redirects ? fmt::format("{} (offizielle Quelle, Spiegelserver möglich)", url->host)
                                       : fmt::format("{} (offizielle Quelle)", url->host);
  plan.source.url = artifact.url;
  plan.source.mirror_redirects = mirror_redirects;
  plan.artifact = plan_artifact(artifact);
  plan.license = program->license;
  // The size shown is the download plus the unpacked content, 100 and 300 bytes giving 400, while
  // the checks above compared each share with its own folder. The free space shown is that of the
  // programs root.
  plan.target = PlanTarget{display_path(*target_dir, in.home), saturating_add(artifact.size, artifact.unpacked_size_max),
                           *available, true, false};
  const bool target_recorded = is_recorded_folder(*target_dir, in.recorded_folders);
  // Looks at the entry itself without following a link, so a dangling link with the target's name
  // counts as present. This has to come after plan.notes and plan.target are assigned: it appends
  // to the one and reads the display path from the other.
  if (!target_recorded && platform::exists_no_follow(*target_dir)) {
    plan.notes.push_back({PlanNote::TargetFolderExists{plan.target.dir}});
  }
  plan.plan_id = new_id();
  plan.created_at = now_rfc3339();
  plan.expires_at = expires_at_rfc3339();

  InstallPlanRecord record;
  // The plan is moved from here on, so the remaining fields are taken from the request, the
  // release and the locals instead.
  record.plan = std::move(plan);
  record.program_id = req.program_id;
  record.version = release.version;
  record.installation_id = installation_id;
  record.artifact = artifact;
  // Last use of the target folder; the display text and the recorded check needed it before the
  // move.
  record.target_dir = std::move(*target_dir);
  record.target_recorded = target_recorded;
  record.programs_root = programs_root;
  record.catalog_sequence = catalog->sequence;
  record.app_image_mode = in.settings.linux_settings.app_image_mode;
  return record;
}

}  // namespace veltro
