#include "library/scan_walk.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "library/classify.hpp"
#include "library/scan.hpp"
#include "util/scan_threads.hpp"
#include "library/walk.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Listing folders is work for the file system; beyond this many threads it
// only waits on itself.
constexpr unsigned kMaxThreads = 8;

std::size_t count_slashes(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '/';
  return n;
}

// The relPath of a folder's entry, held by the entry for as long as the
// library is open: no room beyond its length.
std::string joined(const std::string& prefix, std::string_view name) {
  std::string rel;
  rel.reserve(prefix.size() + name.size());
  rel += prefix;
  rel += name;
  return rel;
}

bool is_project_file(const std::string& rel, std::string_view name) {
  return name == kProjectFile && count_slashes(rel) == 2 && rel.starts_with(kProjectsFolder) &&
         rel[kProjectsFolder.size()] == '/';
}

struct Folder {
  fs::path path;
  std::string rel_prefix;  // "" for the root, else "a/b/"
  std::vector<FoundFile> files;
  // (files listed before it, index of the subfolder)
  std::vector<std::pair<std::size_t, std::size_t>> children;
};

struct Subfolder {
  std::size_t files_before;
  fs::path path;
  std::string rel;
};

class Walk {
 public:
  Walk(const fs::path& root, const CancellationToken& cancel, const ListingHook& before_listing)
      : cancel_(cancel), before_listing_(before_listing) {
    folders_.push_back(Folder{root, "", {}, {}});
    queue_.push_back(0);
  }

  // What a worker throws stops the walk first, so no other worker and no
  // waiter is left waiting for the folder it held.
  void work() {
    bool holding = false;  // a folder, counted in busy_
    try {
      for (;;) {
        std::size_t index = 0;
        fs::path path;
        std::string prefix;
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [&] { return stop_ || !queue_.empty() || busy_ == 0; });
          if (stop_ || queue_.empty()) return;
          index = queue_.back();
          queue_.pop_back();
          path = folders_[index].path;
          prefix = folders_[index].rel_prefix;
          ++busy_;
          holding = true;
        }
        if (before_listing_) before_listing_(prefix);
        std::vector<FoundFile> files;
        std::vector<Subfolder> subfolders;
        const bool complete = list(path, prefix, files, subfolders);
        std::lock_guard lock(mutex_);
        --busy_;
        holding = false;
        if (!complete) stop_ = true;
        Folder& folder = folders_[index];
        folder.files = std::move(files);
        for (auto& sub : subfolders) {
          const std::size_t child = folders_.size();
          folder.children.emplace_back(sub.files_before, child);
          // A deque keeps `folder` in place while it grows.
          folders_.push_back(Folder{std::move(sub.path), std::move(sub.rel) + "/", {}, {}});
          queue_.push_back(child);
        }
        if (stop_ || busy_ == 0 || !queue_.empty()) wake_.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (holding) --busy_;
      stop_ = true;
      wake_.notify_all();
      throw;
    }
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
  }

  // Waits for the workers, reporting every 100 ms.
  void wait(const FindProgress& progress) {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kProgressInterval, [&] { return stop_ || (queue_.empty() && busy_ == 0); })) {
      if (cancel_.is_cancelled()) {
        stop_ = true;
        wake_.notify_all();
        break;
      }
      if (progress) progress(scanned_.load(), found_.load());
    }
  }

  bool cancelled() const { return cancel_.is_cancelled(); }
  std::uint32_t scanned() const { return scanned_.load(); }
  std::uint32_t project_count() const { return projects_.load(); }

  // Every file in walk order: each folder's own files up to a subfolder,
  // then that subfolder's, as a depth-first walk would report them.
  std::vector<FoundFile> take_in_walk_order() {
    std::vector<FoundFile> out;
    out.reserve(found_.load());
    struct Frame {
      std::size_t folder;
      std::size_t file = 0;
      std::size_t child = 0;
    };
    std::vector<Frame> stack{Frame{0}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      Folder& folder = folders_[frame.folder];
      const bool more = frame.child < folder.children.size();
      const std::size_t until = more ? folder.children[frame.child].first : folder.files.size();
      for (; frame.file < until; ++frame.file) out.push_back(std::move(folder.files[frame.file]));
      if (more) {
        const std::size_t child = folder.children[frame.child++].second;
        stack.push_back(Frame{child});
      } else {
        folder.files = {};
        folder.children = {};
        stack.pop_back();
      }
    }
    return out;
  }

 private:
  bool ending() const { return stop_.load(std::memory_order_relaxed) || cancel_.is_cancelled(); }

  // A file the folder listing reported; `stat` is called only for files
  // that count.
  template <typename Stat>
  void add_file(std::string rel, std::string_view name, std::vector<FoundFile>& files, const Stat& stat) {
    if (is_project_file(rel, name)) {
      projects_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (is_ignored_name(name)) return;
    scanned_.fetch_add(1, std::memory_order_relaxed);
    auto found = stat();
    if (!found) return;
    files.push_back(FoundFile{std::move(rel), found->size, found->modified_ms});
    found_.fetch_add(1, std::memory_order_relaxed);
  }

#ifndef _WIN32
  // One folder's own entries, read with readdir and each file's status
  // taken relative to the open folder, so no path is built or looked up
  // again per file. As walk_folder: links, hidden folders and names that
  // are no UTF-8 are left out, an unreadable folder or the rest of one
  // after a read error is skipped. False once the walk is to end.
  bool list(const fs::path& path, const std::string& prefix, std::vector<FoundFile>& files,
            std::vector<Subfolder>& subfolders) {
    // Below the root a folder that became a link since it was listed is
    // not entered.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (prefix.empty() ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return !ending();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return !ending();
    }
    bool complete = true;
    while (const dirent* item = ::readdir(dir)) {
      if (ending()) {
        complete = false;
        break;
      }
      const std::string_view name(item->d_name);
      if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
      struct stat st {};
      bool have_stat = false;
      unsigned char type = item->d_type;
      if (type == DT_UNKNOWN) {
        have_stat = ::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        type = !have_stat ? DT_UNKNOWN : S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_LNK) continue;
      if (type == DT_DIR) {
        if (name.front() == '.') continue;
        std::string rel = joined(prefix, name);
        subfolders.push_back(Subfolder{files.size(), path / item->d_name, std::move(rel)});
        continue;
      }
      add_file(joined(prefix, name), name, files, [&]() -> std::optional<FileStat> {
        if (!have_stat && ::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return FileStat{static_cast<std::uint64_t>(st.st_size), ms_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
      });
    }
    ::closedir(dir);
    return complete && !ending();
  }
#else
  // One folder's own entries; false once the walk is to end.
  bool list(const fs::path& path, const std::string& prefix, std::vector<FoundFile>& files,
            std::vector<Subfolder>& subfolders) {
    WalkOptions options;
    options.skip_hidden_folders = true;
    options.max_depth = 0;
    return walk_folder(path, options, [&](const WalkEntry& item) {
      if (ending()) return false;
      if (item.is_link) return true;
      std::string rel = joined(prefix, item.rel_path);
      if (item.is_dir) {
        subfolders.push_back(Subfolder{files.size(), item.path, std::move(rel)});
        return true;
      }
      add_file(std::move(rel), item.name, files, [&]() -> std::optional<FileStat> {
        auto stat = stat_no_follow(item.path);
        if (!stat) return std::nullopt;
        return *stat;
      });
      return true;
    });
  }
#endif

  const CancellationToken& cancel_;
  const ListingHook& before_listing_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Folder> folders_;
  std::vector<std::size_t> queue_;
  std::size_t busy_ = 0;
  std::atomic<bool> stop_{false};  // written under the mutex
  std::atomic<std::uint32_t> scanned_{0};
  std::atomic<std::uint32_t> found_{0};
  std::atomic<std::uint32_t> projects_{0};
};

}  // namespace

unsigned scan_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads); }

FoundFiles find_library_files(const fs::path& root, unsigned threads, const FindProgress& progress,
                              const CancellationToken& cancel, const ListingHook& before_listing) {
  Walk walk(root, cancel, before_listing);
  {
    ScanThreads workers;
    try {
      const unsigned count = threads == 0 ? scan_threads() : threads;
      workers.reserve(count);
      for (unsigned i = 0; i < count; ++i) workers.start([&walk] { walk.work(); });
      walk.wait(progress);
    } catch (...) {
      // The workers that did start end at once and are joined.
      walk.stop();
      throw;
    }
    workers.join();
  }

  FoundFiles found;
  found.cancelled = walk.cancelled();
  found.scanned = walk.scanned();
  found.project_count = walk.project_count();
  if (!found.cancelled) found.files = walk.take_in_walk_order();
  return found;
}

}  // namespace veltro::library
