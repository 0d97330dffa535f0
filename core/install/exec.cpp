#include "install/exec.hpp"

#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "download/fetch.hpp"
#include "detect/text_path.hpp"
#include "download/policy.hpp"
#include "install/archive.hpp"
#include "install/content_check.hpp"
#include "install/dmg.hpp"
#include "install/exe_installer.hpp"
#include "net/url.hpp"
#include "paths/rel_path.hpp"
#include "platform/remove_tree.hpp"
#include "programs/views.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "verify/artifact.hpp"
#include "verify/digest.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

using Failure = tl::unexpected<InstallError>;

Failure fail(InstallError error) { return tl::unexpected(std::move(error)); }
Failure cancelled() { return fail(InstallError{Cancelled{}}); }
Failure verification_failed(std::string message) {
  return fail(InstallError{InstallError::VerificationFailed{std::move(message)}});
}
Failure task_failed(std::string_view prefix, const std::string& text) {
  return fail(InstallError{InstallError::Process{std::string(prefix) + text}});
}

Failure no_runner() { return fail(InstallError{InstallError::Process{"kein Prozessstarter für Hilfsprogramme"}}); }

constexpr std::string_view kTaskAborted = "Hintergrundarbeit abgebrochen: ";

bool is_archive(ArtifactKind kind) {
  switch (kind) {
    case ArtifactKind::Zip:
    case ArtifactKind::SevenZ:
    case ArtifactKind::TarXz:
    case ArtifactKind::TarGz:
    case ArtifactKind::Sfx7z:
      return true;
    default:
      return false;
  }
}

tl::expected<void, IoError> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return tl::unexpected(IoError{IoOp::CreateDir, dir, os_error_from(ec)});
  return {};
}

// A regular file, not a link and not a folder.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

void remove_file_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

template <class E>
void send(const InstallRunContext& ctx, E e) {
  if (ctx.sink) ctx.sink(InstallEvent{std::move(e)});
}
void send_phase(const InstallRunContext& ctx, InstallPhase phase) { send(ctx, InstallEvent::Phase{phase}); }

// The download client's events as install events; started is dropped.
DownloadEventSink forward_download_events(const InstallRunContext& ctx) {
  return [&ctx](const DownloadEvent& event) {
    if (const auto* p = std::get_if<DownloadProgress>(&event)) {
      send(ctx, InstallEvent::DownloadProgress{p->downloaded, p->total, p->bytes_per_second});
    } else if (const auto* r = std::get_if<DownloadResumed>(&event)) {
      send(ctx, InstallEvent::Resumed{r->from_byte});
    } else if (const auto* t = std::get_if<DownloadRetrying>(&event)) {
      send(ctx, InstallEvent::Retrying{t->attempt, t->max_attempts, t->delay_ms, t->reason});
    }
  };
}

// A reusable complete download, or nullopt. A read error counts as a mismatch.
tl::expected<bool, InstallError> cached_download_matches(const InstallRunContext& ctx, const fs::path& dest,
                                                         const Sha256Bytes& expected) {
  if (!is_plain_file(dest)) return false;
  auto hashed = run_blocking_step(ctx.blocking, [dest, token = ctx.cancel] { return sha256_file(dest, token); });
  if (!hashed) return task_failed(kTaskAborted, hashed.error());
  return *hashed && **hashed == expected;
}

tl::expected<fs::path, InstallError> download_artifact(const InstallRunContext& ctx, const ArtifactSpec& artifact,
                                                       const Url& url, const Sha256Bytes& digest) {
  const fs::path downloads = ctx.data_dir / "downloads";
  DownloadRequest request;
  request.url = url;
  request.part_path = partial_download_path(downloads, artifact);
  request.dest_path = complete_download_path(downloads, artifact);
  request.label = artifact.file_name;
  request.retry_delays = program_download_retry_delays();
  request.expected_size = artifact.size;
  request.expected_sha256 = digest;
  request.max_attempts = kProgramDownloadAttempts;
  request.purpose = RequestPurpose::ProgramDownload;

  auto cached = cached_download_matches(ctx, request.dest_path, digest);
  if (!cached) return tl::unexpected(std::move(cached.error()));
  if (*cached) {
    send(ctx, InstallEvent::DownloadProgress{artifact.size, artifact.size, 0});
    return request.dest_path;
  }

  auto download_failed = [](DownloadError e) { return fail(InstallError{std::move(e)}); };
  if (ctx.clients.policy) {
    if (auto allowed = check_download_url(*ctx.clients.policy, url); !allowed) {
      return download_failed(std::move(allowed.error()));
    }
  }
  for (const fs::path& dir : {request.part_path.parent_path(), request.dest_path.parent_path()}) {
    if (auto made = create_dirs(dir); !made) return download_failed(DownloadError{std::move(made.error())});
  }
  auto done = download_with_retry(ctx.clients, request, forward_download_events(ctx), ctx.cancel);
  if (!done) return download_failed(std::move(done.error()));
  return done->path;
}

// Fetches and checks the publisher's signature; false when it was not
// enforced and could not be checked.
tl::expected<bool, InstallError> check_signature(const InstallRunContext& ctx, const ArtifactSpec& artifact,
                                                 const fs::path& download) {
  const SignatureSpec& spec = *artifact.signature;
  auto url = parse_url(spec.url);
  if (!url) return fail(InstallError{InvalidInput{"signature.url", url.error()}});
  auto bytes = fetch_bytes(ctx.clients, *url, kArtifactSignatureFetchLimit, RequestPurpose::ProgramDownload, ctx.cancel);
  if (!bytes) {
    if (spec.enforce) return fail(InstallError{std::move(bytes.error())});
    spdlog::warn("Signatur ({}) nicht ladbar, nicht durchgesetzt: {}", spec.url, download_error_text(bytes.error()));
    return false;
  }
  auto checked = run_blocking_step(ctx.blocking, [download, sig = std::move(*bytes), spec, origin = artifact.checksum_origin,
                                                  token = ctx.cancel]() mutable {
    return verify_artifact_signature(download, std::move(sig), spec.type, spec.public_keys, spec.fingerprints, origin,
                                     token);
  });
  if (!checked) return task_failed(kTaskAborted, checked.error());
  if (*checked) return true;
  if (std::holds_alternative<Cancelled>(checked->error().v)) return cancelled();
  if (spec.enforce) {
    remove_file_quietly(download);
    return fail(InstallError{std::move(checked->error())});
  }
  spdlog::warn("Upstream-Signatur nicht gültig, nicht durchgesetzt: {}", verify_error_text(checked->error()));
  return false;
}

// Unpacks on the blocking pool and forwards its progress on every tick and
// once more at the end.
tl::expected<void, InstallError> extract_with_progress(const InstallRunContext& ctx, const ArtifactSpec& artifact,
                                                       const fs::path& download, const fs::path& staging) {
  ExtractProgressReceiver progress;
  ExtractRequest request;
  request.progress = progress.sender();
  request.archive = download;
  request.staging = staging;
  request.strip_components = artifact.strip_components;
  request.cancel = ctx.cancel;
  request.limits.max_bytes = artifact.unpacked_size_max;
  request.kind = artifact.kind;
  auto forward = [&] {
    for (const ExtractProgress& p : progress.drain()) {
      send(ctx, InstallEvent::ExtractProgress{p.entries_done, p.entries_total, p.bytes_written});
    }
  };
  auto task = submit_blocking(ctx.blocking, [request = std::move(request)]() mutable {
    return extract_archive(std::move(request));
  });
  while (!task.wait_for(ctx.extract_tick)) forward();
  forward();
  auto extracted = task.get();
  if (!extracted) return task_failed("Entpacken abgebrochen: ", extracted.error());
  if (!*extracted) return fail(InstallError{std::move(extracted->error())});
  return {};
}

struct FillResult {
  bool not_notarized = false;
};

tl::expected<FillResult, InstallError> fill_staging(const InstallRunContext& ctx, const InstallPlanRecord& plan,
                                                    const fs::path& download, const fs::path& staging) {
  const ArtifactSpec& artifact = plan.artifact;
  if (auto made = create_dirs(staging); !made) return fail(InstallError{std::move(made.error())});
  if (is_archive(artifact.kind)) {
    if (auto done = extract_with_progress(ctx, artifact, download, staging); !done) {
      return tl::unexpected(std::move(done.error()));
    }
    return FillResult{};
  }
  switch (artifact.kind) {
    case ArtifactKind::Dmg: {
      if (!artifact.mac_app_name) return verification_failed("macAppName fehlt im Katalog");
      if (!ctx.runner) return no_runner();
      const fs::path mount = dmg_mount_dir(plan.programs_root, ctx.job_id);
      if (auto made = create_dirs(mount); !made) return fail(InstallError{std::move(made.error())});
      auto bundle = content_path_error(join_rel_path(staging, *artifact.mac_app_name));
      if (!bundle) return tl::unexpected(std::move(bundle.error()));
      auto ran = run_blocking_step(ctx.blocking, [runner = ctx.runner, download, mount, name = *artifact.mac_app_name,
                                                  dest = *bundle] {
        return install_from_dmg(*runner, download, mount, name, dest);
      });
      if (!ran) return task_failed(kTaskAborted, ran.error());
      if (!*ran) return tl::unexpected(std::move(ran->error()));
      (void)platform::remove_tree(mount);
      if (!(*ran)->codesign_valid) return verification_failed("Signatur der App ist ungültig (codesign)");
      return FillResult{!(*ran)->spctl_accepted};
    }
    case ArtifactKind::AppImage: {
      auto target = content_path_error(join_rel_path(staging, artifact.file_name));
      if (!target) return tl::unexpected(std::move(target.error()));
      std::error_code ec;
      fs::copy_file(download, *target, fs::copy_options::overwrite_existing, ec);
#ifndef _WIN32
      if (!ec) {
        // Runnable by everyone, writable by the owner only; never set-id or sticky.
        fs::permissions(*target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::replace, ec);
      }
#endif
      if (ec) return fail(InstallError{IoError{IoOp::Copy, *target, os_error_from(ec)}});
      return FillResult{};
    }
    case ArtifactKind::ExeInstaller: {
      if (!artifact.installer_type) return verification_failed("installerType fehlt im Katalog");
      if (!ctx.runner) return no_runner();
      auto ran = run_blocking_step(ctx.blocking, [runner = ctx.runner, download, staging,
                                                  type = *artifact.installer_type] {
        return run_exe_installer(*runner, download, staging, type);
      });
      if (!ran) return task_failed(kTaskAborted, ran.error());
      if (!*ran) return tl::unexpected(std::move(ran->error()));
      return FillResult{};
    }
    default:
      return verification_failed("unbekannte Art des Downloads");
  }
}

}  // namespace

std::vector<std::chrono::milliseconds> program_download_retry_delays() {
  return {std::chrono::milliseconds{1000}, std::chrono::milliseconds{4000}, std::chrono::milliseconds{15000}};
}

std::string_view artifact_extension(ArtifactKind kind) {
  switch (kind) {
    case ArtifactKind::Zip: return "zip";
    case ArtifactKind::SevenZ: return "7z";
    case ArtifactKind::TarXz: return "tar.xz";
    case ArtifactKind::TarGz: return "tar.gz";
    case ArtifactKind::Dmg: return "dmg";
    case ArtifactKind::AppImage: return "AppImage";
    case ArtifactKind::Sfx7z:
    case ArtifactKind::ExeInstaller: return "exe";
  }
  return "bin";
}

std::string_view stored_artifact_kind(ArtifactKind kind) {
  switch (kind) {
    case ArtifactKind::Zip: return "Zip";
    case ArtifactKind::SevenZ: return "SevenZ";
    case ArtifactKind::TarXz: return "TarXz";
    case ArtifactKind::TarGz: return "TarGz";
    case ArtifactKind::Dmg: return "Dmg";
    case ArtifactKind::AppImage: return "AppImage";
    case ArtifactKind::Sfx7z: return "Sfx7z";
    case ArtifactKind::ExeInstaller: return "ExeInstaller";
  }
  return "Zip";
}

std::optional<Sha256Bytes> decode_sha256_text(std::string_view text) {
  Sha256Bytes out{};
  if (text.size() != out.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

fs::path partial_download_path(const fs::path& downloads, const ArtifactSpec& artifact) {
  return downloads / fs_path_from_text(artifact.sha256 + ".part");
}

fs::path complete_download_path(const fs::path& downloads, const ArtifactSpec& artifact) {
  return downloads / fs_path_from_text(artifact.sha256 + "." + std::string(artifact_extension(artifact.kind)));
}

fs::path dmg_mount_dir(const fs::path& programs_root, std::string_view job_id) {
  return programs_root / ".staging" / fs_path_from_text(std::string(job_id) + "-mnt");
}

tl::expected<InstallationView, InstallError> run_install(const InstallRunContext& ctx, const InstallPlanRecord& plan,
                                                         const fs::path& staging) {
  const ArtifactSpec& artifact = plan.artifact;
  send(ctx, InstallEvent::Started{ctx.job_id, artifact.size});
  send_phase(ctx, InstallPhase::Download);

  const auto digest = decode_sha256_text(artifact.sha256);
  if (!digest) return fail(InstallError{InvalidInput{"sha256", "keine gültige SHA-256"}});
  auto url = parse_url(artifact.url);
  if (!url) return fail(InstallError{InvalidInput{"url", url.error()}});

  auto download = download_artifact(ctx, artifact, *url, *digest);
  if (!download) return tl::unexpected(std::move(download.error()));

  if (ctx.cancel.is_cancelled()) return cancelled();
  send_phase(ctx, InstallPhase::VerifyChecksum);

  bool signature_checked = false;
  if (artifact.signature) {
    send_phase(ctx, InstallPhase::VerifySignature);
    auto checked = check_signature(ctx, artifact, *download);
    if (!checked) return tl::unexpected(std::move(checked.error()));
    signature_checked = *checked;
  }
  send(ctx, InstallEvent::Verified{artifact.sha256, signature_checked});
  if (ctx.cancel.is_cancelled()) return cancelled();

  send_phase(ctx, InstallPhase::Extract);
  auto filled = fill_staging(ctx, plan, *download, staging);
  if (!filled) return tl::unexpected(std::move(filled.error()));

  if (ctx.cancel.is_cancelled()) return cancelled();
  send_phase(ctx, InstallPhase::CheckContent);
  auto located = run_blocking_step(ctx.blocking, [staging, artifact] { return locate_launcher(staging, artifact); });
  if (!located) return task_failed(kTaskAborted, located.error());
  if (!*located) return tl::unexpected(std::move(located->error()));
  StoredLauncher launcher = std::move(**located);
  if (artifact.launch.portable_marker && artifact.kind != ArtifactKind::Dmg) {
    auto marker = content_path_error(join_rel_path(staging, *artifact.launch.portable_marker));
    if (!marker) return tl::unexpected(std::move(marker.error()));
    if (auto made = create_dirs(*marker); !made) return fail(InstallError{std::move(made.error())});
  }
  // A disk image's target folder is the application bundle itself: the bundle
  // is what moves into place, and the launcher is the installation folder.
  fs::path swapped = staging;
  if (artifact.kind == ArtifactKind::Dmg) {
    swapped = staging / fs_path_from_text(*artifact.mac_app_name);
    launcher = StoredLauncher{StoredLauncher::MacApp{""}};
  }

  if (ctx.cancel.is_cancelled()) return cancelled();
  send_phase(ctx, InstallPhase::Register);
  StoredInstallation installation;
  installation.id = plan.installation_id;
  installation.program_id = plan.program_id;
  installation.version = plan.version;
  installation.kind = std::string(managed_install_kind());
  installation.path = fs_path_from_text(path_text(plan.target_dir));
  installation.launcher = std::move(launcher);
  installation.programs_root = fs_path_from_text(path_text(plan.programs_root));
  installation.installed_at = now_rfc3339();
  installation.verified = StoredVerified{artifact.sha256, plan.catalog_sequence, signature_checked};
  installation.artifact = StoredArtifact{artifact.url, std::string(stored_artifact_kind(artifact.kind))};
  installation.not_notarized = filled->not_notarized;
  if (!ctx.commit) return fail(InstallError{InstallError::Process{"kein Austausch des Installationsordners"}});
  if (auto committed = ctx.commit(plan, swapped, installation); !committed) {
    return tl::unexpected(std::move(committed.error()));
  }
  if (swapped != staging) (void)platform::remove_tree(staging);

  if (!ctx.keep_cache) remove_file_quietly(*download);
  InstallationView view = stored_installation_view(installation, ctx.home);
  send(ctx, InstallEvent::Finished{view});
  return view;
}

}  // namespace veltro
