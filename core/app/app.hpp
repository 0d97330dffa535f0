#pragma once

// The one core object of the process. The shell's start-up hook builds it once
// with open_app and hands a shared reference to every command. Each part has
// its own guard; nothing holds two of them at once.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/recovery_gate.hpp"
#include "brand/kit.hpp"
#include "catalog/store.hpp"
#include "detect/env.hpp"
#include "download/http_client.hpp"
#include "download/policy.hpp"
#include "download/request_log.hpp"
#include "error/core_error.hpp"
#include "events/events.hpp"
#include "files/handles.hpp"
#include "install/plan_record.hpp"
#include "jobs/cancel.hpp"
#include "jobs/registry.hpp"
#include "library/candidate_list.hpp"
#include "library/file_watch.hpp"
#include "library/slot.hpp"
#include "paths/app_paths.hpp"
#include "plans/plan_store.hpp"
#include "printcheck/image_cache.hpp"
#include "platform/volume_space.hpp"
#include "settings/store.hpp"
#include "setup/fonts.hpp"
#include "setup/pack.hpp"
#include "setup/plan_record.hpp"
#include "state/state.hpp"
#include "util/semver.hpp"

namespace veltro {

struct HostInfo {
  std::string os_version;
  Os os = Os::Linux;
  Arch arch = Arch::X86_64;
};

enum class BuildChannel : std::uint8_t { Stable, Beta, Dev };

// The running system as the program was built for it.
HostInfo current_host(std::string os_version);

struct AppOpenParams {
  AppPaths paths;
  std::string app_version;  // SemVer text, kept as given
  HostInfo host;
  std::filesystem::path assets_dir;  // content shipped beside the program
  BuildChannel build_channel = BuildChannel::Stable;
  // The keys catalog signatures are checked against; the shell reads the
  // built-in key list. Unset: that built-in list.
  std::optional<std::vector<TrustedKey>> catalog_keys;
  // The allowed-host policy of all downloads, shared. Unset: the built-in table.
  SharedDownloadPolicy download_policy;
  // Time-outs, address rule and trust of the two HTTPS clients. Production
  // keeps the defaults; tests point the clients at a local server.
  HttpClientOptions http_options;
  // The detection environment, shared for the life of the process. Unset:
  // open_app builds the one of this machine.
  std::shared_ptr<const DetectEnv> detect_env;
  // Free-space queries of install planning. Unset: the system's volumes.
  std::shared_ptr<const platform::VolumeProbe> volume_probe;
  // Per-user font registration of setups. Unset: this system's, refreshing
  // fontconfig through the detection environment's process runner.
  std::shared_ptr<FontRegistry> font_registry;
};

class App : public std::enable_shared_from_this<App> {
 public:
  App(AppOpenParams params, SemVer version, SettingsStore settings, std::filesystem::path state_path,
      PersistedState state, CatalogOpening catalog, std::shared_ptr<RequestLog> request_log,
      HttpClients clients, std::shared_ptr<JobRegistry> jobs, EventSink events);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppPaths paths;
  const std::string app_version;
  const SemVer version;
  const HostInfo host;
  const std::filesystem::path assets_dir;  // the packs folder: resource folder / "packs"
  const std::filesystem::path setup_dir;  // data_dir/"setup", created by its users
  // The setup packs of assets_dir, loaded once while App is built and never
  // reloaded, so readers share the pointer without a lock.
  const std::shared_ptr<const LoadedPacks> setup_packs;
  const BuildChannel build_channel;

  SettingsStore settings;
  StateStore state;
  // The active program catalog; readers take its current() without a lock.
  CatalogStore catalog;
  const SharedDownloadPolicy download_policy;
  const std::shared_ptr<RequestLog> request_log;
  // The normal and the strict HTTPS client with the same policy and log.
  const HttpClients clients;
  const std::shared_ptr<JobRegistry> jobs;
  FileHandleRegistry file_handles;
  PlanStore<InstallPlanRecord> install_plans;
  PlanStore<SetupPlanRecord> setup_plans;
  const std::shared_ptr<const DetectEnv> detect_env;
  const std::shared_ptr<const platform::VolumeProbe> volume_probe;
  // Shared by every apply, undo and roll-back; it says once per batch that
  // the user's fonts changed.
  const std::shared_ptr<FontRegistry> fonts;
  // The views found by the latest programs rescan; empty until the first.
  DetectedViewsCache detected_views;
  // The last decoded images of the print check.
  PrintImageCache print_image_cache;
  // The open asset library, empty until one is opened.
  library::LibrarySlot library;
  // The brand kit, empty until its first successful load.
  brand::BrandKitSlot brand_kit;
  // The folders the root chooser handed out; never saved.
  library::RootCandidates library_candidates;

  // Set once when the application is closed with force.
  std::atomic<bool> closing{false};
  // Triggered when the process ends: background work that is not a job (the
  // start-up catalog refresh) gives up instead of outliving the shutdown wait.
  const CancellationToken background_cancel;
  // Closed while the start-up crash recovery runs (see recovery_gate.hpp).
  // Every command that installs, removes or sets up a program calls
  // wait_for_recovery() first.
  RecoveryGate recovery_gate;
  void wait_for_recovery() const { recovery_gate.wait(); }
  const EventSink events;

  // The file the print check analysed last, watched so that its page checks
  // it anew when it changes on disk. Declared last: its thread ends first.
  struct FollowedPrintFile {
    std::mutex mutex;
    std::string handle_id;
    std::unique_ptr<library::FileWatch> watch;
  } followed_print_file;
};

// Creates the application folders, loads settings, state, the program catalog
// (built-in, or the cached copy when the sequence rule allows), the request log
// and the job history, and assembles App. Missing or damaged files give defaults
// (some with a warning); what the program cannot do without ends the opening
// with its error. Blocks while it reads files; no network access.
Result<std::shared_ptr<App>> open_app(AppOpenParams params, EventSink events);

}  // namespace veltro
