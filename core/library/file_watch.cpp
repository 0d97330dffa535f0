/*
 * Reports changes of one file by filtering what a folder watcher says about its folder. The
 * watcher feeds a channel, run_watch reads that channel on its own thread, and the callback runs
 * there once the messages pause. FileWatch owns all three parts and takes them down in a fixed
 * order.
 */
#include "library/file_watch.hpp"

#include <system_error>
#include <variant>

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// How often a thread with nothing pending looks at its stop flag.
constexpr std::chrono::milliseconds kIdleWait{1000};

bool concerns(const FolderChange& change, const fs::path& file) {
  switch (change.kind) {
    case FolderChange::Kind::Access:
    case FolderChange::Kind::Error:
      return false;
    // Lost events or a folder gone: the file may have changed too.
    case FolderChange::Kind::Overflow:
    case FolderChange::Kind::RootGone:
      return true;
    case FolderChange::Kind::Change:
      break;
  }
  for (const fs::path& p : change.paths) {
    if (p == file) return true;
  }
  return false;
}

// The wait is the timer: with a quiet time of 300 ms, a change of the file at 0 and further
// messages at 200 and 450 lead to one call at about 750. A change still pending when the channel
// closes is dropped.
void run_watch(ChangeChannel& channel, const fs::path& file, const std::atomic<bool>& stop,
               const FileChanged& changed, std::chrono::milliseconds quiet) {
  bool pending = false;
  while (!stop.load()) {
    auto received = channel.receive_for(pending ? quiet : kIdleWait);
    if (std::holds_alternative<ChangeChannel::Closed>(received)) return;
    if (const auto* change = std::get_if<FolderChange>(&received)) {
      // Every message restarts the quiet period while a change is pending.
      pending = pending || concerns(*change, file);
      continue;
    }
    if (pending && !stop.load()) {
      // Cleared before the call, so the next silence does not report the same change again.
      pending = false;
      if (changed) changed();
    }
  }
}

}  // namespace

tl::expected<std::unique_ptr<FileWatch>, OsError> FileWatch::start(const fs::path& file, FileChanged changed,
                                                                   std::chrono::milliseconds quiet) {
  std::unique_ptr<FileWatch> watch(new FileWatch());
  watch->file_ = file;
  watch->channel_ = std::make_shared<ChangeChannel>();
  auto watcher = start_folder_watcher(file.parent_path(), watch->channel_, WatchDepth::FolderOnly);
  if (!watcher) return tl::unexpected(std::move(watcher.error()));
  watch->watcher_ = std::move(*watcher);
  try {
    // The thread holds the channel by shared pointer but only points at stop_, so the destructor
    // has to join before the object goes.
    watch->thread_ = std::thread([channel = watch->channel_, path = file, stop = &watch->stop_,
                                  changed = std::move(changed), quiet] {
      run_watch(*channel, path, *stop, changed, quiet);
    });
  } catch (const std::system_error& e) {
    return tl::unexpected(OsError::custom(OsErrorKind::Other, e.what()));
  }
  return watch;
}

FileWatch::~FileWatch() {
  // The flag is set before the channel closes, so the woken thread finds it. The join also waits
  // for a callback that is still running.
  stop_.store(true);
  watcher_.reset();  // closes the channel, which ends every wait
  if (channel_) channel_->close();
  if (thread_.joinable()) thread_.join();
}

}  // namespace veltro::library
