#include "app/library_ops.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <spdlog/spdlog.h>

#include "detect/text_path.hpp"
#include "error/thrown.hpp"
#include "library/first_read_walk.hpp"
#include "library/library_file.hpp"
#include "library/root_looks.hpp"
#include "library/scan.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> home_of(const App& app) {
  if (app.paths.home_dir.empty()) return std::nullopt;
  return app.paths.home_dir;
}

// One pass: copy under the read lock, scan without a lock, install under the
// write lock if the same library is still open and no edit came between. A
// root that is gone closes the library rather than empty it.
void refresh_once(App& app) {
  auto start = copy_scan_start(app);
  if (!start) return;
  auto scanned = walk_open_library(app, *start, nullptr, CancellationToken());
  if (!scanned) {
    if (is_root_invalid(scanned.error())) {
      close_unreachable_library(app, start->generation, LibraryChangeReason::Watcher);
    }
    return;
  }
  if (install_scan_result(app, *start, std::move(*scanned)) == ScanInstall::EditedMeanwhile) {
    app.library.refreshes.request_again();
  }
}

struct Following {
  std::unique_ptr<library::LibraryWatch> watch;
  std::unique_ptr<library::RootLooks> looks;
  bool watching = false;
};

using Spawn = std::function<bool(std::function<void()>)>;

// Queues `task` on the runtime, where it takes the App if that is still there. The watch's and the looks'
// threads take no App themselves: were theirs its last reference, it would end there, after the runtime.
bool queue_with_app(const std::weak_ptr<App>& weak, const Spawn& spawn, std::function<void(App&)> task) {
  if (!spawn) return false;
  return spawn([weak, task = std::move(task)] {
    if (auto app = weak.lock()) task(*app);
  });
}

Following follow_root(const std::weak_ptr<App>& weak, const fs::path& root, std::uint64_t generation,
                      const LibraryTasks& tasks);

// The watch lost the root (renamed, deleted) and the close found it back:
// the old watch counts nothing more, so the library gets a fresh one.
void follow_again(App& app, std::uint64_t generation, const LibraryTasks& tasks) {
  fs::path root;
  {
    std::shared_lock lock(app.library.lock);
    if (!app.library.open || app.library.open->library.generation != generation) return;
    root = app.library.open->library.root;
  }
  Following fresh = follow_root(app.weak_from_this(), root, generation, tasks);
  std::unique_ptr<library::LibraryWatch> old_watch;
  std::unique_ptr<library::RootLooks> old_looks;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open || app.library.open->library.generation != generation) return;
    old_watch = std::exchange(app.library.open->watch, std::move(fresh.watch));
    old_looks = std::exchange(app.library.open->looks, std::move(fresh.looks));
    app.library.open->library.watching = fresh.watching;
  }
  // The old ones stop outside the lock, as on a change of library.
}

// The watch of an open library: its changes counted and rescanned, its root
// looked at every `tasks.root_check`. A folder that cannot be watched is
// still looked at, so a share that drops is noticed without a watcher too.
Following follow_root(const std::weak_ptr<App>& weak, const fs::path& root, std::uint64_t generation,
                      const LibraryTasks& tasks) {
  const Spawn spawn = tasks.spawn;
  auto start_rescan = [weak, spawn](std::uint64_t counted) {
    queue_with_app(weak, spawn, [counted](App& app) { rescan_after_changes(app, counted); });
  };
  // A look at a hung mount holds its task's thread: one at a time.
  auto looking = std::make_shared<std::atomic<bool>>(false);
  auto look_at_root = [weak, spawn, generation, looking] {
    if (!spawn || looking->exchange(true)) return;
    const bool queued = spawn([weak, generation, looking] {
      if (auto app = weak.lock()) close_unreachable_library(*app, generation, LibraryChangeReason::Watcher);
      looking->store(false);
    });
    if (!queued) looking->store(false);
  };
  // Told once per watch, so it need not wait for a look under way.
  auto root_gone = [weak, tasks, generation] {
    queue_with_app(weak, tasks.spawn, [tasks, generation](App& app) {
      if (!close_unreachable_library(app, generation, LibraryChangeReason::Watcher)) {
        follow_again(app, generation, tasks);
      }
    });
  };
  // Unmounted, the root may still be there as a folder: the close looks for
  // its .veltro too.
  auto start_watch = tasks.start_watch ? tasks.start_watch : library::LibraryWatch::start;
  auto watch = start_watch(root, std::move(start_rescan), tasks.quiet, std::move(root_gone), look_at_root,
                           tasks.root_check);
  if (watch) return Following{std::move(*watch), nullptr, true};
  if (watch.error().kind == OsErrorKind::StorageFull) {
    spdlog::warn("Bibliothek {} wird nicht überwacht: das System hat keine Ordnerüberwachung mehr frei ({})",
                 path_text(root), watch.error().text());
  }
  // Looked at for as long as the library holds the looks; a look before its
  // install, or after another library came, finds its generation not open.
  if (!spawn) return Following{};
  return Following{nullptr, library::RootLooks::start(std::move(look_at_root), tasks.root_check), false};
}

}  // namespace

Result<library::OpenLibrary> open_library(App& app, const fs::path& root, const LibraryTasks& tasks,
                                          bool chosen) {
  auto state =
      library::open_library_state(root, library::OpenInputs{app.paths.cache_dir, app.assets_dir, chosen});
  if (!state) return fail(CoreError{std::move(state.error())});
  library::OpenLibrary opened{std::move(*state), nullptr, nullptr};
  // The thread keeps no App alive; a rescan due after the App went is dropped.
  Following following = follow_root(app.weak_from_this(), root, opened.library.generation, tasks);
  opened.watch = std::move(following.watch);
  opened.looks = std::move(following.looks);
  opened.library.watching = following.watching;
  return opened;
}

std::optional<ScanStart> copy_scan_start(const App& app) {
  static std::atomic<std::uint64_t> next_walk{1};
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return std::nullopt;
  const auto& lib = app.library.open->library;
  return ScanStart{lib.root,
                   lib.generation,
                   lib.edit_serial,
                   next_walk.fetch_add(1),
                   lib.chosen_bare,
                   lib.last_scan_at ? nullptr : lib.first_read};
}

library::PreviousEntries copy_previous_entries(const App& app, std::uint64_t generation) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open || app.library.open->library.generation != generation) return {};
  return library::previous_entries(app.library.open->library);
}

ScanInstall install_scan_result(App& app, const ScanStart& start, library::ScanResult result,
                                library::LibraryStatus* status) {
  std::unique_lock lock(app.library.lock);
  if (!app.library.open) return ScanInstall::NoLibrary;
  auto& lib = app.library.open->library;
  if (lib.generation != start.generation) return ScanInstall::OtherLibrary;
  // The scan may have read a sidecar from before the edit; its result would
  // undo the edit in memory, and the sidecars it moves the edit on disk.
  if (lib.edit_serial != start.edits) return ScanInstall::EditedMeanwhile;
  // Another scan was installed since this one copied the entries.
  if (!library::scan_result_fits(lib, result)) return ScanInstall::EditedMeanwhile;
  auto installed = library::apply_scan_result(lib, std::move(result), home_of(app));
  lib.installed_walk = start.walk;
  if (status != nullptr) *status = std::move(installed);
  return ScanInstall::Installed;
}

std::optional<library::LibraryStatus> status_if_walked_since(const App& app, std::uint64_t generation,
                                                             std::uint64_t walk) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return std::nullopt;
  const auto& lib = app.library.open->library;
  if (lib.generation != generation || lib.installed_walk < walk) return std::nullopt;
  return library::library_status_snapshot(lib, home_of(app));
}

bool is_root_invalid(const CoreError& error) {
  const auto* library = std::get_if<LibraryError>(&error.v);
  return library != nullptr && std::holds_alternative<LibraryError::RootInvalid>(library->v);
}

bool close_unreachable_library(App& app, std::uint64_t generation, LibraryChangeReason reason) {
  fs::path root;
  bool chosen_bare = false;
  {
    std::shared_lock lock(app.library.lock);
    if (!app.library.open || app.library.open->library.generation != generation) return false;
    root = app.library.open->library.root;
    chosen_bare = app.library.open->library.chosen_bare;
  }
  if (library::library_root_reachable(root, chosen_bare)) return false;
  std::optional<library::OpenLibrary> closed;
  {
    std::unique_lock lock(app.library.lock);
    if (!app.library.open || app.library.open->library.generation != generation) return false;
    closed = std::move(app.library.open);
    app.library.open.reset();
  }
  spdlog::warn("Bibliothek {} nicht erreichbar: der Ordner ist weg", path_text(closed->library.root));
  // The watcher or the looks stop outside the lock.
  closed.reset();
  send_event(app.events, LibraryChanged{0, reason});
  send_event(app.events, ProjectsChanged{std::nullopt});
  return true;
}

namespace {

// The walk itself; a failure of its own or a throw is an error value.
Result<library::ScanResult> walk_root(App& app, const ScanStart& start, const library::ScanProgress& progress,
                                      const CancellationToken& cancel, const library::ScanHooks& hooks) {
  const std::uint64_t generation = start.generation;
  const auto failed = [&start](std::string_view logged, std::string_view said) {
    spdlog::error("Bibliothek {} nicht gelesen: {}", path_text(start.root), logged);
    return CoreError{CoreError::Internal{"Die Bibliothek wurde nicht gelesen: " + std::string(said)}};
  };
  constexpr std::string_view kWalkBroke = "Beim Durchsuchen des Ordners ging etwas schief.";
  try {
    auto scanned = library::rescan_library(
        start.root, [&app, generation] { return copy_previous_entries(app, generation); }, progress, cancel,
        hooks);
    if (!scanned) return fail(CoreError{std::move(scanned.error())});
    // A mount point walks as an empty library, or as another disk's.
    if (!library::library_root_reachable(start.root, start.chosen_bare)) {
      return fail(CoreError{LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}}});
    }
    return std::move(*scanned);
  } catch (...) {
    const ThrownFailure thrown = current_thrown_failure();
    return fail(failed(thrown.logged, thrown.out_of_memory ? kOutOfMemoryText : kWalkBroke));
  }
}

}  // namespace

Result<library::ScanResult> walk_open_library(App& app, const ScanStart& start,
                                              const library::ScanProgress& progress, const CancellationToken& cancel,
                                              const library::ScanHooks& hooks) {
  if (!start.first_read) return walk_root(app, start, progress, cancel, hooks);
  // Each walk of a first read, a refresh's or a scan job's, counts for
  // itself; its failure or cancel leaves the others reading.
  library::FirstReadWalk walk(start.first_read);
  const library::ScanProgress counted = [&walk, &progress](std::uint32_t scanned, std::uint32_t found) {
    walk.count(found);
    if (progress) progress(scanned, found);
  };
  auto walked = walk_root(app, start, counted, cancel, hooks);
  walk.finish(!walked);
  return walked;
}

void install_library(App& app, library::OpenLibrary opened) {
  std::unique_ptr<library::LibraryWatch> old_watch;
  std::unique_ptr<library::RootLooks> old_looks;
  {
    std::unique_lock lock(app.library.lock);
    if (app.library.open) {
      old_watch = std::move(app.library.open->watch);
      old_looks = std::move(app.library.open->looks);
    }
    app.library.open = std::move(opened);
  }
  // The old watcher or looks stop outside the lock; their threads need none,
  // but readers need not wait for them either.
}

void refresh_library_index(App& app) {
  app.library.refreshes.run([&app] { refresh_once(app); });
}

void rescan_after_changes(App& app, std::uint64_t counted) {
  refresh_library_index(app);
  LibraryChanged event;
  event.reason = LibraryChangeReason::Watcher;
  event.changed_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(counted, UINT32_MAX));
  send_event(app.events, event);
}

void open_configured_library(App& app, const LibraryTasks& tasks) {
  const auto root = settings_snapshot(app.settings).library_root;
  if (!root) return;
  auto opened = open_library(app, fs_path_from_text(*root), tasks);
  if (!opened) {
    spdlog::warn("Bibliothek {} nicht geöffnet: {}", *root, core_error_text(opened.error()));
    return;
  }
  const bool first_read = !opened->library.last_scan_at;
  install_library(app, std::move(*opened));
  refresh_library_index(app);
  // Until then the page says that the folder is being read.
  if (first_read) send_event(app.events, LibraryChanged{0, LibraryChangeReason::Scan});
}

Result<void> reopen_configured_library(App& app, const LibraryTasks& tasks) {
  {
    std::shared_lock lock(app.library.lock);
    if (app.library.open) return {};
  }
  const auto root = settings_snapshot(app.settings).library_root;
  if (!root) return fail(CoreError{LibraryError{LibraryError::NotConfigured{}}});
  auto opened = open_library(app, fs_path_from_text(*root), tasks);
  if (!opened) return fail(std::move(opened.error()));
  install_library(app, std::move(*opened));
  send_event(app.events, LibraryChanged{0, LibraryChangeReason::RootChanged});
  send_event(app.events, ProjectsChanged{std::nullopt});
  return {};
}

std::optional<library::LibraryStatus> library_status(const App& app) {
  std::shared_lock lock(app.library.lock);
  if (!app.library.open) return std::nullopt;
  return library::library_status_snapshot(app.library.open->library, home_of(app));
}

}  // namespace veltro
