#pragma once

// Whole-file writes that readers see either before or after, never half done:
// the bytes go to a fresh temporary file beside the target, are flushed to the
// device and then renamed over the target.
//
// Also the file calls the rest of the core shares, so that each has one form
// per system: the replacing rename and plain file descriptors.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "error/os_error.hpp"

namespace veltro {

// Temporary files are named this prefix plus six random [A-Za-z0-9].
inline constexpr std::string_view kTempFilePrefix = ".veltro-tmp-";
inline constexpr std::size_t kTempNameRandomChars = 6;
inline constexpr std::size_t kMaxTempNameAttempts = 65536;

// An open temporary file that is deleted when this object goes away, unless
// it has been persisted (renamed into place) first.
class TempFile {
 public:
  // Creates a new, not yet existing file in `dir` (which must exist), opened
  // for reading and writing. When every name tried is taken: AlreadyExists
  // "too many temporary files exist".
  static tl::expected<TempFile, OsError> create_in(const std::filesystem::path& dir);

  // Takes ownership of an open file descriptor and the file at `path`.
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes every byte, repeating partial writes.
  tl::expected<void, OsError> write_all(std::string_view bytes);
  // Flushes data and metadata to the storage device.
  tl::expected<void, OsError> sync();

  // Closes the descriptor; the file stays until it is persisted or discarded.
  void close() noexcept;

  // The file now lives on under another name: close it and do not delete it.
  void mark_persisted();

 private:
  void discard() noexcept;

  std::filesystem::path path_;
  int fd_ = -1;
};

// Renames `from` to `to`, replacing a file of that name. On Windows, where a
// plain rename never replaces, through MoveFileExW with write-through; its
// errors then carry Windows codes, so sharing violations count as retryable.
tl::expected<void, OsError> rename_replacing(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Renames `from` to `to` only when no entry named `to` exists, atomically: a
// file that appeared there meanwhile (a sync tool's delivery) is never
// replaced. Fails with OsErrorKind::AlreadyExists when the name is taken, so
// callers can take the next free name. On Linux renameat2 with
// RENAME_NOREPLACE; where the file system refuses that flag, a hard link to
// the new name then removal of the old (files only). On Windows MoveFileExW
// without the replace flag.
tl::expected<void, OsError> rename_no_replace(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Closes the temporary file (Windows renames no open file) and renames it over
// `target`, retrying for up to 10 seconds while the error is one that may pass
// (is_retryable_rename_error). On any failure the temporary file is deleted.
// Returns the last rename's error.
tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target);

// Renames a file or folder this program has just written, retrying for up to
// 10 seconds (pauses of 40 ms, doubling up to 400 ms) while the error is one
// that may pass (is_retryable_fresh_rename_error). Returns the last error.
tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);

// The OsError of a std::filesystem failure.
OsError os_error_from(const std::error_code& ec);

// Replaces `target` with `bytes` atomically. Missing folders are created. The
// IoError names the step that failed: CreateDir (the folder), Write (the folder:
// temporary file not created), Write (the target: writing or flushing), Rename
// (the target). After a failure no temporary file is left behind. Once the
// rename has succeeded the target holds the new bytes, so a failed flush of
// the folder entry is only logged as a warning and the write counts as done.
tl::expected<void, IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes);

// write_atomic for a file that must be new: the final rename never replaces
// an entry that appeared under the target name meanwhile (rename_no_replace).
// A taken name fails with IoOp::Rename and kind AlreadyExists; the temporary
// file is removed then, and the entry that is there stays untouched.
tl::expected<void, IoError> write_atomic_new(const std::filesystem::path& target, std::string_view bytes);

// write_atomic for content made piece by piece, so a large document is never
// held whole: `produce` hands each chunk to the sink it is given, in order,
// and returns the sink's first failure (or its own, as an OsError).
using ChunkSink = std::function<tl::expected<void, OsError>(std::string_view chunk)>;
using StreamProducer = std::function<tl::expected<void, OsError>(const ChunkSink& sink)>;
tl::expected<void, IoError> write_atomic_streamed(const std::filesystem::path& target, const StreamProducer& produce);

// The whole content of a file, or the system's error of opening or reading it
// (kind NotFound when it does not exist).
tl::expected<std::string, OsError> read_file(const std::filesystem::path& path);

// read_file for a file whose last component must not be a symbolic link or
// junction: a link there fails (ELOOP; on Windows our own PermissionDenied
// error) instead of pulling in whatever it points to.
tl::expected<std::string, OsError> read_file_no_follow(const std::filesystem::path& path);

// True when both files hold the same bytes, compared in steps (sizes first),
// so neither is held whole; the system's error of opening or reading either.
tl::expected<bool, OsError> same_file_content(const std::filesystem::path& a, const std::filesystem::path& b);

// File descriptors of the C runtime, for reading and writing in steps; never
// inherited by child processes. On Windows through the wide-path calls (the
// narrow ones take the ANSI code page) in binary mode, which keeps line ends
// as they are. Failures return -1 with errno set; opening retries EINTR.
int open_file_read(const std::filesystem::path& path);
// Creates the file for reading and writing; fails with EEXIST when it exists.
int open_file_create_new(const std::filesystem::path& path);
long read_fd(int fd, void* data, std::size_t size);
long write_fd(int fd, const void* data, std::size_t size);
int sync_fd(int fd);  // data and metadata to the storage device
int close_fd(int fd);

// Reads up to `size` bytes at `offset` without using the descriptor's own
// position, so several readers can share one descriptor; 0 at or past the end.
// POSIX: pread, retrying EINTR. Windows: ReadFile with the offset in an
// OVERLAPPED on the descriptor's handle (which moves the handle's position:
// do not mix it with read_fd on the same descriptor there).
tl::expected<std::size_t, OsError> read_fd_at(int fd, void* data, std::size_t size, std::uint64_t offset);

// The size in bytes of the open file.
tl::expected<std::uint64_t, OsError> fd_file_size(int fd);

// Tells the system the file will be read once from start to end, so it can
// read ahead further. Only a hint: nothing happens where it is not offered.
void advise_sequential_read(int fd);

// Creates a new file for writing and returns its descriptor. An existing file
// is an error (kind AlreadyExists), never overwritten, and a link in its place
// is not followed. POSIX: O_EXCL | O_NOFOLLOW, then exactly `mode & 0777`
// whatever the umask; a file whose bits cannot be set is removed again.
// Windows: CREATE_NEW through the wide-path call; `mode` is not used there.
tl::expected<int, OsError> create_file_exclusive(const std::filesystem::path& path, std::uint32_t mode);

// Creates one folder; its parent must exist. POSIX with mode 0755 (less the
// umask), Windows through _wmkdir. An existing entry of that name, of any
// kind, fails with kind AlreadyExists; a missing parent with NotFound.
tl::expected<void, OsError> make_dir(const std::filesystem::path& dir);

// True when `path` is a folder itself, not a link (POSIX) or junction or
// other reparse point (Windows) to one; false when missing or unreadable.
bool is_real_dir(const std::filesystem::path& path);

// Creates `names` one below the other inside `root` (which must exist) and
// returns the innermost folder. An existing entry on the way must be a real
// folder: a link or junction there is not followed and fails with IoError
// CreateDir (kind PermissionDenied), so nothing lands outside the root.
tl::expected<std::filesystem::path, IoError> make_dirs_inside(const std::filesystem::path& root,
                                                               std::initializer_list<std::string_view> names);

// An open file descriptor, closed when it goes away.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  // Takes over a freshly opened descriptor.
  void assign(int fd) {
    reset();
    fd_ = fd;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close_fd(fd_);
    fd_ = -1;
  }
  // Closes and reports the close's own failure.
  tl::expected<void, OsError> close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close_fd(fd) != 0) return tl::unexpected(OsError::last_errno());
    return {};
  }

 private:
  int fd_;
};

// Seams for tests.
namespace detail {

std::string random_temp_name();

struct PersistHooks {
  std::function<tl::expected<void, OsError>(const std::filesystem::path& from,
                                            const std::filesystem::path& to)>
      rename;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The real rename (rename_replacing), steady clock and sleep.
PersistHooks default_persist_hooks();

tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target,
                                               const PersistHooks& hooks);

// Flushes a folder's entries to the device (write_atomic's last step).
using SyncDir = std::function<tl::expected<void, OsError>(const std::filesystem::path& dir)>;

// write_atomic with the folder flush done by `sync_dir`.
tl::expected<void, IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                         const SyncDir& sync_dir);

tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                                              const PersistHooks& hooks);

// TempFile::create_in with the names drawn from `next_name`.
tl::expected<TempFile, OsError> create_temp_in(const std::filesystem::path& dir,
                                               const std::function<std::string()>& next_name);

}  // namespace detail

}  // namespace veltro
