/*
 * Gathers bursts of folder changes into single rescan requests on a thread of its own. The watcher
 * feeds a ChangeChannel; watch_library_changes takes the messages, adds up the paths that
 * change_counts accepts and calls start_rescan after a quiet period without any message.
 * LibraryWatch and its thread share the channel and the stop flag through shared pointers, so the
 * loop can outlast the object.
 */
#include "library/library_watch.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <variant>

#include "library/classify.hpp"
#include "library/library_file.hpp"
#include "library/scan.hpp"
#include "library/sidecar.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace fs = std::filesystem;

bool change_counts(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    // Whole components are compared, so "/lib2/a" is not inside "/lib".
    if (p == path.end() || *p != *r) return false;
  }
  std::vector<std::string> rest;
  for (; p != path.end(); ++p) {
    if (!p->empty()) rest.push_back(path_text(*p));
  }
  if (!rest.empty()) {
    // Must come before the dot test, which would reject .veltro and with it the changes under its
    // meta folder.
    if (rest[0] == kAppFolder) return rest.size() >= 2 && rest[1] == kMetaFolder;
    if (rest[0].front() == '.') return false;
  }
  const std::string name = rest.empty() ? std::string() : rest.back();
  // The project file counts even where its name is on the ignored side.
  return !is_ignored_name(name) || name == kProjectFile;
}

void watch_library_changes(ChangeChannel& channel, const fs::path& root, const std::atomic<bool>& stop,
                           const StartRescan& start_rescan, std::chrono::milliseconds quiet,
                           const RootGone& root_gone, const CheckRoot& check_root,
                           std::chrono::milliseconds check_every) {
  using Clock = std::chrono::steady_clock;
  std::uint64_t pending = 0;
  // Never reset: once the root is gone, this loop asks for no more rescans.
  bool gone = false;
  auto next_check = Clock::now() + check_every;
  // Set by every message: the end of the quiet period it starts (none
  // while no message came since the last one ended).
  constexpr auto kNoQuiet = Clock::time_point::max();
  auto quiet_until = kNoQuiet;
  while (!stop.load()) {
    const auto now = Clock::now();
    if (check_root && now >= next_check) {
      check_root();
      next_check = now + check_every;
    }
    if (quiet_until != kNoQuiet && now >= quiet_until) {
      if (pending > 0 && !gone && start_rescan) start_rescan(pending);
      pending = 0;
      quiet_until = kNoQuiet;
    }
    // Never longer than a quiet period, so a stop is seen within one.
    auto wait = quiet;
    // Rounded up: 0.4 ms left becomes 1 ms, where cutting it to 0 would spin until the deadline.
    if (check_root) wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(next_check - now));
    if (quiet_until != kNoQuiet) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(quiet_until - now));
    }
    auto received = channel.receive_for(std::max(wait, std::chrono::milliseconds(0)));
    if (std::holds_alternative<ChangeChannel::Closed>(received)) return;
    if (std::holds_alternative<ChangeChannel::TimedOut>(received)) continue;
    // Error and Access messages prolong the wait too, though they add nothing. With a quiet time
    // of 500 ms, messages at 0, 300 and 600 ms lead to one rescan at about 1100 ms.
    quiet_until = Clock::now() + quiet;
    const auto& change = std::get<FolderChange>(received);
    switch (change.kind) {
      case FolderChange::Kind::Error:
      case FolderChange::Kind::Access:
        break;
      case FolderChange::Kind::Overflow:
        // No paths are examined here; the one added is enough to bring a rescan.
        pending += 1;
        break;
      case FolderChange::Kind::RootGone:
        pending = 0;
        if (!std::exchange(gone, true) && root_gone) root_gone();
        break;
      case FolderChange::Kind::Change:
        for (const auto& path : change.paths) pending += change_counts(root, path);
        break;
    }
  }
}

tl::expected<std::unique_ptr<LibraryWatch>, OsError> LibraryWatch::start(
    const fs::path& root, StartRescan start_rescan, std::chrono::milliseconds quiet, RootGone root_gone,
    CheckRoot check_root, std::chrono::milliseconds check_every) {
  std::unique_ptr<LibraryWatch> watch(new LibraryWatch());
  watch->channel_ = std::make_shared<ChangeChannel>();
  watch->stop_ = std::make_shared<std::atomic<bool>>(false);
  auto watcher = start_folder_watcher(root, watch->channel_);
  // Returning here destroys `watch` before it has a thread, which is why the destructor must cope
  // with one that isn't joinable.
  if (!watcher) return tl::unexpected(std::move(watcher.error()));
  watch->watcher_ = std::move(*watcher);
  try {
    // The lambda captures shared pointers and its own copies, never the LibraryWatch itself.
    watch->thread_ =
        std::thread([channel = watch->channel_, stop = watch->stop_, root, start = std::move(start_rescan),
                     gone = std::move(root_gone), check = std::move(check_root), quiet, check_every] {
          watch_library_changes(*channel, root, *stop, start, quiet, gone, check, check_every);
        });
  } catch (const std::system_error& e) {
    // No thread to be had: the library opens unwatched, as without a watcher.
    return tl::unexpected(OsError::custom(OsErrorKind::Other, e.what()));
  }
  return watch;
}

LibraryWatch::~LibraryWatch() {
  // The flag is set before the channel closes, so the loop finds a reason to end whichever it sees
  // first.
  stop_->store(true);
  watcher_.reset();
  channel_->close();
  if (!thread_.joinable()) return;
  // True when a callback run by the loop drops the LibraryWatch; a thread can't join itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // it owns all it still uses and ends right after
  } else {
    thread_.join();
  }
}

}  // namespace veltro::library
