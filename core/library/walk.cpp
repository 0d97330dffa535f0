/*
 * Walks a folder tree with an explicit stack of open directory iterators, one Level per folder
 * being read, and reports entries to a visitor before going into them. walk_folder takes each name
 * through name_text and classifies links with entry_is_link, which decides whether a folder is
 * entered. stat_no_follow and ms_since_epoch supply size and time for a single path.
 */
#include "library/walk.hpp"

#include <chrono>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

struct Level {
  fs::directory_iterator it;
  std::string rel_prefix;  // "" at the start, else "a/b/"
  std::size_t depth;
};

bool entry_is_link(const fs::directory_entry& entry, bool is_dir) {
  std::error_code ec;
  if (entry.is_symlink(ec)) return true;
#ifdef _WIN32
  // Junctions are no symbolic links to std::filesystem there.
  if (is_dir) {
    // Attributes that cannot be read count as a link, so walk_folder reports the entry but does
    // not enter it.
    auto attributes = real_fs_probe().symlink_attributes(entry.path());
    return !attributes || attributes->is_link();
  }
#else
  (void)is_dir;
#endif
  return false;
}

}  // namespace

std::optional<std::string> name_text(const fs::path& name) {
#ifdef _WIN32
  std::string text = path_text(name);
  // Converts the text back and compares: a name that changes on the way could not be found again
  // by its text.
  if (fs::path(std::u8string(text.begin(), text.end())) != name) return std::nullopt;
  return text;
#else
  const std::string& bytes = name.native();
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
#endif
}

tl::expected<FileStat, OsError> stat_no_follow(const fs::path& path) {
#ifdef _WIN32
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return tl::unexpected(os_error_from(ec));
  const auto written = fs::last_write_time(path, ec);
  if (ec) return tl::unexpected(os_error_from(ec));
  const auto sys = std::chrono::file_clock::to_sys(written);
  return FileStat{size, std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count()};
#else
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return tl::unexpected(OsError::last_errno());
  // lstat describes a link itself, so a link ends here just as a folder does.
  if (!S_ISREG(st.st_mode)) return tl::unexpected(OsError::custom(OsErrorKind::Other, "keine gewöhnliche Datei"));
  return FileStat{static_cast<std::uint64_t>(st.st_size), ms_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
#endif
}

std::int64_t ms_since_epoch(std::int64_t sec, std::int64_t nsec) {
  // Cut towards zero: 1.0005 s before 1970 is -1000 ms.
  return (sec < 0 && nsec > 0) ? (sec + 1) * 1000 - (1'000'000'000 - nsec) / 1'000'000 : sec * 1000 + nsec / 1'000'000;
}

bool walk_folder(const fs::path& start, const WalkOptions& options, const WalkVisitor& visit) {
  std::vector<Level> stack;
  {
    std::error_code ec;
    fs::directory_iterator it(start, fs::directory_options::skip_permission_denied, ec);
    // A start that cannot be opened is an empty walk, not one ended by the visitor.
    if (ec) return true;
    stack.push_back(Level{std::move(it), "", 0});
  }
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.it == fs::directory_iterator()) {
      stack.pop_back();
      continue;
    }
    // Copied because the iterator moves on before the entry is used. Advancing here means each
    // `continue` below has already made progress, and an entry is still reported when the step
    // after it fails.
    const fs::directory_entry entry = *level.it;
    std::error_code ec;
    level.it.increment(ec);
    if (ec) level.it = fs::directory_iterator();  // the rest of this folder cannot be read

    auto name = name_text(entry.path().filename());
    if (!name) continue;
    std::error_code type_ec;
    // A symbolic link to a folder is not `is_dir`, so the hidden-folder rule does not drop it.
    const bool is_dir = !entry.is_symlink(type_ec) && entry.is_directory(type_ec);
    const bool is_link = entry_is_link(entry, is_dir);
    if (is_dir && options.skip_hidden_folders && !name->empty() && name->front() == '.') continue;
    const std::string rel = level.rel_prefix + *name;
    const std::size_t depth = level.depth;
    // The entry holds references to locals of this round; a visitor that keeps any of them must
    // copy.
    if (!visit(WalkEntry{entry.path(), rel, *name, is_dir, is_link})) return false;
    // With max_depth 1, "a/b" is reported at depth 1 but not entered, since 1 < 1 fails.
    if (is_dir && !is_link && (!options.max_depth || depth < *options.max_depth)) {
      std::error_code open_ec;
      fs::directory_iterator child(entry.path(), fs::directory_options::skip_permission_denied, open_ec);
      // The push may move the stack's storage and leave `level` dangling, which is why `rel` and
      // `depth` were copied out before.
      if (!open_ec) stack.push_back(Level{std::move(child), rel + "/", depth + 1});
    }
  }
  return true;
}

}  // namespace veltro::library
