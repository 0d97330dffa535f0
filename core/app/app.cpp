/*
 * Brings the core object up in one fixed sequence: open_app loads what is on disk, fills the parts
 * the caller left unset and moves everything into the App constructor. The order carries
 * dependencies: the state supplies the highest catalog sequence, the download policy is needed by
 * both the catalog and the HTTP clients, and the request log must exist before the clients that
 * share it. A step that cannot be done without returns its error before an App exists, so callers
 * get either a complete object or none.
 */
#include "app/app.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

#include "bgremove/cut_out.hpp"
#include "setup/pack_load.hpp"
#include "util/text.hpp"

namespace veltro {

// The system and processor are fixed when the program is compiled; only the version text comes
// from the caller. Whatever is neither Windows nor Apple counts as Linux, and whatever is not
// ARM64 as X86_64, so an x86-64 build running under emulation on an ARM machine still reports
// X86_64.
HostInfo current_host(std::string os_version) {
  HostInfo host;
  host.os_version = std::move(os_version);
#if defined(_WIN32)
  host.os = Os::Windows;
#elif defined(__APPLE__)
  host.os = Os::Macos;
#else
  host.os = Os::Linux;
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
  host.arch = Arch::Aarch64;
#else
  host.arch = Arch::X86_64;
#endif
  return host;
}

// Members are initialised in the order the class declares them, not in the order of this list.
// Several read earlier members because the matching fields of params have already been moved out:
// setup_dir needs paths, setup_packs needs assets_dir, and fonts needs detect_env. Moving one of
// these declarations behind its reader would make it read an unconstructed member. A font registry
// given by the caller wins; otherwise one is built, with no runner and no search folders when
// detect_env is null.
App::App(AppOpenParams params, SemVer version_, SettingsStore settings_, std::filesystem::path state_path,
         PersistedState state_, CatalogOpening catalog_, std::shared_ptr<RequestLog> request_log_,
         HttpClients clients_, std::shared_ptr<JobRegistry> jobs_, EventSink events_)
    : paths(std::move(params.paths)),
      app_version(std::move(params.app_version)),
      version(std::move(version_)),
      host(std::move(params.host)),
      assets_dir(std::move(params.assets_dir)),
      setup_dir(paths.data_dir / "setup"),
      setup_packs(std::make_shared<const LoadedPacks>(load_setup_packs(assets_dir))),
      build_channel(params.build_channel),
      settings(std::move(settings_)),
      state(std::move(state_path), std::move(state_)),
      catalog(std::move(catalog_)),
      download_policy(std::move(params.download_policy)),
      request_log(std::move(request_log_)),
      clients(std::move(clients_)),
      jobs(std::move(jobs_)),
      detect_env(std::move(params.detect_env)),
      volume_probe(std::move(params.volume_probe)),
      fonts(params.font_registry ? std::move(params.font_registry)
                                 : make_user_font_registry(detect_env ? detect_env->runner : nullptr,
                                                           detect_env ? detect_env->path_dirs
                                                                      : std::vector<std::filesystem::path>{})),
      events(std::move(events_)) {}

namespace {

// Folders that already exist are no error. The first failure stops the loop and is returned with
// its path; folders created before it stay.
Result<void> create_app_folders(const AppPaths& paths) {
  for (const auto* dir : {&paths.data_dir, &paths.config_dir, &paths.cache_dir, &paths.logs_dir}) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return fail(CoreError{IoError{IoOp::CreateDir, *dir, OsError::from_errno(ec.value())}});
  }
  return {};
}

// The library folder is recorded both in the settings and in the state. When
// the settings were lost (missing or set aside) but the state still names the
// folder, the state wins, so the user keeps the library they had.
void restore_library_root(LoadedSettings& loaded, const PersistedState& state, bool settings_file_existed) {
  if (!state.library_root) return;
  // A usable settings file is the authority even when it names no library folder, so the state
  // does not bring an old one back.
  if (settings_file_existed && !loaded.unusable) return;
  const auto current = loaded.store.snapshot();
  if (current.library_root) return;
  const std::string root = path_text(*state.library_root);
  auto saved = loaded.store.modify([&](Settings& s) -> Result<void> {
    s.library_root = root;
    return {};
  });
  // Failing to save the folder is only logged; the program still opens, without the restored
  // library.
  if (saved) {
    spdlog::warn("Bibliotheksordner aus state.json übernommen: {}", root);
  } else {
    spdlog::warn("Bibliotheksordner aus state.json nicht übernommen: {}", core_error_text(saved.error()));
  }
}

}  // namespace

Result<std::shared_ptr<App>> open_app(AppOpenParams params, EventSink events) {
  const AppPaths& paths = params.paths;

  if (auto created = create_app_folders(paths); !created) return fail(std::move(created.error()));
  // Cut-outs of an earlier run have no handle any more; nothing reaches them.
  prune_cutout_folder(paths.cache_dir / "bgremove");

  std::error_code ec;
  // Asked before load_settings, so the answer describes the disk as it was before loading. With
  // the error code overload a failed query gives false and counts as a missing file, instead of
  // throwing.
  const bool settings_file_existed = std::filesystem::exists(paths.config_dir / "settings.json", ec);
  LoadedSettings loaded = load_settings(paths);

  auto state = load_state(paths.data_dir);
  if (!state) return fail(std::move(state.error()));
  restore_library_root(loaded, *state, settings_file_existed);

  auto version = parse_semver(params.app_version);
  if (!version) return fail(CoreError{CoreError::Internal{"App-Version ungültig: " + version.error()}});

  // The catalog: the built-in copy, or the cached one when its sequence is
  // newer than the built-in one and not below the highest sequence seen.
  // Read before App exists, so no other thread can see the state yet.
  const std::uint64_t highest_seen = state->catalog_highest_sequence;
  // Filled in before open_catalog dereferences the pointer and before the HTTP clients and App
  // come to share it.
  if (!params.download_policy) {
    params.download_policy = std::make_shared<const DownloadPolicy>(builtin_download_policy());
  }
  if (!params.catalog_keys) {
    auto keys = builtin_catalog_keys();
    if (!keys) return fail(CoreError{std::move(keys.error())});
    params.catalog_keys = std::move(*keys);
  }
  auto catalog = open_catalog(paths.data_dir / "catalog", std::move(*params.catalog_keys),
                              *params.download_policy, *version, highest_seen);
  if (!catalog) return fail(CoreError{std::move(catalog.error())});

  auto request_log = load_request_log(paths.data_dir / "network-log.json");

  auto clients = build_http_clients(user_agent_for(params.app_version), params.download_policy, request_log,
                                    params.http_options);
  if (!clients) return fail(CoreError{std::move(clients.error())});

  const auto history_path = paths.data_dir / "jobs-history.json";
  // The registry gets events as an lvalue here because the same sink is moved into App at the end.
  auto jobs = make_job_registry(history_path, events, load_job_history(history_path));

  if (!params.detect_env) params.detect_env = make_detect_env(params.host.os, params.host.os_version);
  if (!params.volume_probe) {
    // The system probe lives for the whole process; the pointer does not own it.
    params.volume_probe = std::shared_ptr<const platform::VolumeProbe>(std::shared_ptr<void>(),
                                                                        &platform::system_volume_probe());
  }

  // The name paths refers into params, so it must not be used once params has been moved into App
  // below.
  auto state_path = state_file_path(paths.data_dir);
  return std::make_shared<App>(std::move(params), std::move(*version), std::move(loaded.store),
                               std::move(state_path), std::move(*state), std::move(*catalog),
                               std::move(request_log), std::move(*clients), std::move(jobs), std::move(events));
}

}  // namespace veltro
