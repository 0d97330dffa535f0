#pragma once

// The operations on the App's library slot: opening a root with its watcher,
// installing it, the background refresh and the watcher's rescan task.
// Blocking; callers run them off the window thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app.hpp"
#include "library/library_watch.hpp"
#include "library/slot.hpp"
#include "library/state.hpp"

namespace veltro {

// Where the watcher's rescans run: `spawn` queues a task on the program's
// runtime and answers false when it took none. Unset: changes are counted but
// no rescan is started.
struct LibraryTasks {
  std::function<bool(std::function<void()>)> spawn;
  std::chrono::milliseconds quiet = library::kQuietPeriod;
  std::chrono::milliseconds root_check = library::kRootCheckPeriod;
  // Starts a library's folder watch; unset: the system's watcher. A system
  // with no watch left is one where it fails.
  std::function<decltype(library::LibraryWatch::start)> start_watch;
};

// Builds the library of `root` and starts its watcher; changes no slot. A
// folder that cannot be watched opens unwatched (with a warning when the
// system has no watch left). A root without .veltro (an unmounted share's
// mount point, empty or holding something of its own) fails as a missing
// one, unless it was just `chosen`; one whose library file alone went gets
// that file written again, nothing else.
// The root is looked at every `tasks.root_check`, watched or not, and the
// library goes once it is out of reach; a watch that lost its root while the
// folder came back is started anew. The looks of an unwatched library are
// held by the returned library and end with it.
Result<library::OpenLibrary> open_library(App& app, const std::filesystem::path& root,
                                          const LibraryTasks& tasks, bool chosen = false);

// Stores the library in the slot under the write lock; the previous one, its
// watcher or its looks go, after the lock.
void install_library(App& app, library::OpenLibrary opened);

// Rescans the open library without a lock held and installs the result into
// that same library only. One refresh runs at a time; a caller that comes
// while one runs waits for the next. Failures keep the library as it was.
void refresh_library_index(App& app);

// How a finished scan was received by the slot.
enum class ScanInstall : std::uint8_t {
  Installed,
  NoLibrary,     // none open any more: dropped
  OtherLibrary,  // another library was opened meanwhile: dropped
  EditedMeanwhile,  // an entry was edited or the entries replaced during the scan: dropped, to be walked again
};

// What a walk of the open library starts from, copied under the read lock.
struct ScanStart {
  std::filesystem::path root;
  std::uint64_t generation = 0;
  std::uint64_t edits = 0;  // the library's edit serial
  std::uint64_t walk = 0;   // counts the walks started, so a later one has a higher number
  bool chosen_bare = false;  // the library's folder was chosen without .veltro
  std::shared_ptr<library::FirstRead> first_read;  // set while the library was never read
};
// None when no library is open.
std::optional<ScanStart> copy_scan_start(const App& app);

// The entries of the open library for the scan of `generation`, copied under
// the read lock while the walk runs; none when another library is open, as
// that scan's result is dropped anyway. An edit after the start is caught
// by the edit serial.
library::PreviousEntries copy_previous_entries(const App& app, std::uint64_t generation);

// The write-lock step of a refresh or a scan: installs `result` into the
// open library when it is still the one of `start` and no entry was edited
// since; `status`, when given, receives the library's status right after an
// install.
ScanInstall install_scan_result(App& app, const ScanStart& start, library::ScanResult result,
                                library::LibraryStatus* status = nullptr);

// The status of the open library when it is still the one of `generation`
// and what was installed last comes from a walk started at `walk` or later:
// that result looked at the folder no earlier than the walk did.
std::optional<library::LibraryStatus> status_if_walked_since(const App& app, std::uint64_t generation,
                                                             std::uint64_t walk);

// The open library of `generation` lets go of its root once that is out of
// reach (renamed, deleted, unmounted: no folder, or a folder without its
// .veltro): the slot empties, as when the folder was away at
// start, and the pages are told ("library:changed" with `reason`,
// "projects:changed"). The look at the disk runs without the lock, so
// readers never wait on a hung mount. Nothing on disk is touched, so a retry
// opens the library again from its index cache and sidecars. False when
// nothing was closed, also while the root is back.
bool close_unreachable_library(App& app, std::uint64_t generation, LibraryChangeReason reason);

// Whether a walk failed because its root is out of reach.
bool is_root_invalid(const CoreError& error);

// The walk of a refresh or a scan job. What the walk throws (memory ran out,
// a thread failed) is its error, in German; the system's words go to the log.
// A library whose folder holds no .veltro after the walk (a share dropped)
// fails as a root gone; a first read counts its files found.
Result<library::ScanResult> walk_open_library(App& app, const ScanStart& start,
                                              const library::ScanProgress& progress, const CancellationToken& cancel,
                                              const library::ScanHooks& hooks = {});

// A refresh, then "library:changed" (watcher) with the counted changes,
// whatever the refresh did.
void rescan_after_changes(App& app, std::uint64_t counted);

// The start-up step: when the settings name a library, open it (a failure is
// the warning "Bibliothek {} nicht geöffnet: {}"), install it and refresh it.
// A first read tells the pages when it ended ("library:changed", scan).
void open_configured_library(App& app, const LibraryTasks& tasks);

// When the settings name a library but none is open (its folder was out of
// reach at start, a drive not mounted), opens and installs it and tells the
// pages. Nothing to do while one is open; NotConfigured without a root in
// the settings; the opening error while the folder is still away.
Result<void> reopen_configured_library(App& app, const LibraryTasks& tasks);

// The status of the open library, none when there is none.
std::optional<library::LibraryStatus> library_status(const App& app);

}  // namespace veltro
