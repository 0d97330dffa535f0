/*
 * Replaces whole files by way of a temporary file in the target's folder, and holds the
 * descriptor, rename, folder and reading calls this rests on. A TempFile owns both the descriptor
 * and the name on disk, so leaving a write early deletes the file unless mark_persisted was
 * called. The order of a write is fixed: fill, sync, close, rename, then flush the folder. The
 * low-level calls report through errno, which must be read before another call can change it; the
 * functions above them carry it on as an OsError, and the whole-file writers add the failed step
 * and its path as an IoError.
 */
#include "util/fs.hpp"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

#include <spdlog/spdlog.h>

#include "util/text.hpp"

namespace veltro {

namespace {

// Six draws from these 62 characters give 62^6, about 56.8 billion names. Where the file system
// ignores case, only 36^6, about 2.2 billion, of them are distinct.
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

constexpr std::chrono::seconds kRenameDeadline{10};
constexpr std::chrono::milliseconds kFirstPause{40};
constexpr std::chrono::milliseconds kMaxPause{400};

#ifdef _WIN32
constexpr int kOpenRead = _O_RDONLY;
constexpr int kCreateNew = _O_CREAT | _O_EXCL | _O_RDWR;

int open_fd(const std::filesystem::path& path, int flags) {
  return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
void remove_path(const std::filesystem::path& path) { ::_wunlink(path.c_str()); }
#else
constexpr int kOpenRead = O_RDONLY | O_CLOEXEC;
constexpr int kCreateNew = O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC;

// The umask narrows 0666 for a newly created file. A rename moves that very file into place, so a
// replaced target takes on these bits and not the ones it had before.
int open_fd(const std::filesystem::path& path, int flags) { return ::open(path.c_str(), flags, 0666); }
void remove_path(const std::filesystem::path& path) { ::unlink(path.c_str()); }
#endif

// A signal can interrupt an open before it has done anything, so EINTR means trying again. On any
// other failure the result is negative and errno still belongs to the open, which callers such as
// create_temp_in depend on.
int open_retrying(const std::filesystem::path& path, int flags) {
  int fd = -1;
  do {
    fd = open_fd(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Flushes the folder entry of a rename to the device, so the new name survives
// a power loss and not only the new content.
#ifdef _WIN32
// Windows has no folder flush for ordinary processes; the rename's
// write-through (rename_replacing) already put the new name on the device.
tl::expected<void, OsError> sync_dir(const std::filesystem::path&) { return {}; }
#else
tl::expected<void, OsError> sync_dir(const std::filesystem::path& dir) {
  int fd = -1;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  int rc = ::fsync(fd);
  // Kept before the close, which may set errno itself. The value means something only when `rc` is
  // not 0.
  const int err = errno;
  ::close(fd);
  // EINVAL: the file system offers no folder flush; nothing more can be done.
  if (rc != 0 && err != EINVAL) return tl::unexpected(OsError::from_errno(err));
  return {};
}
#endif

// Renames until done, `may_pass` refuses the error or the deadline is reached.
tl::expected<void, OsError> rename_until(const std::filesystem::path& from, const std::filesystem::path& to,
                                         const detail::PersistHooks& hooks,
                                         bool (*may_pass)(const OsError&)) {
  // Fixed once before the first attempt, so the time spent inside slow renames counts against the
  // deadline as well as the pauses.
  const auto deadline = hooks.now() + kRenameDeadline;
  auto pause = kFirstPause;
  while (true) {
    auto renamed = hooks.rename(from, to);
    if (renamed) return {};
    // An error that waiting cannot cure goes back at once, without a pause.
    if (!may_pass(renamed.error())) return renamed;
    // The clock is read only after a failed attempt, so at least one rename is tried and the last
    // pause may end past the deadline. If the attempts took no time, the first four pauses would
    // end at 600 ms and 24 more of 400 ms at 10.2 s, where one last rename is tried.
    if (hooks.now() >= deadline) return renamed;
    hooks.sleep(pause);
    // The pauses run 40, 80, 160, 320 and then 400 ms, since doubling 320 gives 640 and the cap
    // cuts it.
    pause = std::min(pause * 2, kMaxPause);
  }
}

}  // namespace

OsError os_error_from(const std::error_code& ec) {
#ifdef _WIN32
  // The system category carries Windows codes there.
  if (ec.category() == std::system_category()) return OsError::from_windows(ec.value(), ec.message());
#endif
  // std::filesystem reports errno values in the generic or system category here.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return OsError::from_errno(ec.value());
  }
  // A code of any other category has its own numbering and would be misread as an errno value, so
  // only its message is kept.
  return OsError::custom(OsErrorKind::Other, ec.message());
}

// --- TempFile ----------------------------------------------------------------

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  // Both the descriptor and the path must leave `other`. With the descriptor still set, its
  // destructor would close it a second time; with the path still set, it would delete the file the
  // new owner holds. A moved-from path is not certain to be empty, hence the explicit clear.
  other.fd_ = -1;
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is given up first: closed and deleted. The self-assignment check above
    // keeps this from deleting the very file that is being assigned.
    discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::close() noexcept {
  if (fd_ >= 0) {
    close_fd(fd_);
    fd_ = -1;
  }
}

// Closing comes first because Windows does not delete a file that this descriptor still holds
// open. Both steps leave an empty state behind, so a second call, or the destructor after
// mark_persisted, does nothing.
void TempFile::discard() noexcept {
  close();
  if (!path_.empty()) {
    remove_path(path_);  // best effort; a leftover is harmless
    path_.clear();
  }
}

// With the path empty, discard has nothing to delete. Call it only after the rename succeeded;
// before that it would leave the temporary file lying in the folder.
void TempFile::mark_persisted() {
  close();
  path_.clear();
}

tl::expected<TempFile, OsError> TempFile::create_in(const std::filesystem::path& dir) {
  return detail::create_temp_in(dir, detail::random_temp_name);
}

// Moves on by what each call took: if 4 of 10 bytes are written, the next call starts at byte 4
// with 6 left. Empty input succeeds without a system call. After a failure some bytes may already
// be in the file.
tl::expected<void, OsError> TempFile::write_all(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const long n = write_fd(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    // A write that takes nothing sets no errno and would keep this loop running forever, so it is
    // turned into an error of its own.
    if (n == 0) return tl::unexpected(OsError::custom(OsErrorKind::Other, "failed to write whole buffer"));
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<void, OsError> TempFile::sync() {
  while (sync_fd(fd_) != 0) {
    if (errno != EINTR) return tl::unexpected(OsError::last_errno());
  }
  return {};
}

// --- detail ------------------------------------------------------------------

namespace detail {

std::string random_temp_name() {
  // One engine per thread, seeded on the thread's first call, so drawing names needs no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are inclusive, so the upper one is the last index, 61.
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  std::string name(kTempFilePrefix);
  for (std::size_t i = 0; i < kTempNameRandomChars; ++i) name.push_back(kNameAlphabet[pick(engine)]);
  return name;
}

// The exclusive create is itself the test whether a name is free, so two processes drawing the
// same name cannot both get the file. Only EEXIST leads to another name; an error such as a
// missing folder would meet every name alike and ends the loop at once.
tl::expected<TempFile, OsError> create_temp_in(const std::filesystem::path& dir,
                                               const std::function<std::string()>& next_name) {
  for (std::size_t attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    std::filesystem::path candidate = dir / next_name();
    const int fd = open_file_create_new(candidate);
    if (fd >= 0) return TempFile(std::move(candidate), fd);
    if (errno != EEXIST) return tl::unexpected(OsError::last_errno());
  }
  return tl::unexpected(OsError::custom(OsErrorKind::AlreadyExists, "too many temporary files exist"));
}

PersistHooks default_persist_hooks() {
  PersistHooks hooks;
  hooks.rename = rename_replacing;
  hooks.now = [] { return std::chrono::steady_clock::now(); };
  hooks.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return hooks;
}

tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target,
                                               const PersistHooks& hooks) {
  // Owning it here means every early return deletes the temporary file.
  TempFile temp(std::move(file));
  // The caller must have synced before this point, since the descriptor is gone from here on.
  temp.close();
  auto renamed = rename_until(temp.path(), target, hooks, is_retryable_rename_error);
  if (renamed) temp.mark_persisted();
  return renamed;
}

tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                                              const PersistHooks& hooks) {
  return rename_until(from, to, hooks, is_retryable_fresh_rename_error);
}

namespace {

// write_atomic with the content produced by `fill` into the temporary file.
tl::expected<void, IoError> write_atomic_with(const std::filesystem::path& target, const SyncDir& sync_dir,
                                              const std::function<tl::expected<void, OsError>(TempFile&)>& fill) {
  // The temporary file has to be on the target's file system, because a rename cannot cross to
  // another; the target's own folder ensures that. A bare name such as "a.json" has an empty
  // parent path, which stands for the current folder.
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return tl::unexpected(IoError{IoOp::CreateDir, dir, os_error_from(ec)});

  auto temp = TempFile::create_in(dir);
  if (!temp) return tl::unexpected(IoError{IoOp::Write, dir, std::move(temp.error())});

  if (auto written = fill(*temp); !written) {
    return tl::unexpected(IoError{IoOp::Write, target, std::move(written.error())});
  }
  // Flushed before the rename. In the other order a power loss could leave the target's name
  // pointing to content that never reached the device.
  if (auto synced = temp->sync(); !synced) {
    return tl::unexpected(IoError{IoOp::Write, target, std::move(synced.error())});
  }
  // The two-argument form brings the real rename, clock and sleep. It takes the file over, so
  // `temp` is left empty and its destructor deletes nothing, whether the rename succeeds or fails.
  if (auto persisted = veltro::persist_with_retry(std::move(*temp), target); !persisted) {
    return tl::unexpected(IoError{IoOp::Rename, target, std::move(persisted.error())});
  }
  // The target already holds the new bytes: callers must take the write as
  // done, or what they keep in memory would differ from the file.
  if (auto synced = sync_dir(dir); !synced) {
    spdlog::warn("Ordner {} nach dem Schreiben von {} nicht auf den Datenträger gebracht: {}", path_text(dir),
                 path_text(target), synced.error().text());
  }
  return {};
}

}  // namespace

tl::expected<void, IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                         const SyncDir& sync_dir) {
  return write_atomic_with(target, sync_dir, [&](TempFile& temp) { return temp.write_all(bytes); });
}

}  // namespace detail

// --- descriptors -------------------------------------------------------------

int open_file_read(const std::filesystem::path& path) { return open_retrying(path, kOpenRead); }

int open_file_create_new(const std::filesystem::path& path) { return open_retrying(path, kCreateNew); }

#ifdef _WIN32
long read_fd(int fd, void* data, std::size_t size) {
  // The count is an unsigned int but the result a signed one, so a request is cut to INT_MAX.
  // Callers have to loop for the rest, as they do for any short read.
  return ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}
long write_fd(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}
int sync_fd(int fd) { return ::_commit(fd); }
int close_fd(int fd) { return ::_close(fd); }
#else
long read_fd(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }
long write_fd(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int sync_fd(int fd) { return ::fsync(fd); }
int close_fd(int fd) { return ::close(fd); }
#endif

#ifdef _WIN32
tl::expected<std::size_t, OsError> read_fd_at(int fd, void* data, std::size_t size, std::uint64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return tl::unexpected(OsError::from_errno(EBADF));
  OVERLAPPED at{};
  // The 64-bit offset is split into two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  if (!::ReadFile(handle, data, wanted, &got, &at)) {
    const DWORD code = ::GetLastError();
    // A synchronous handle reports a read starting at or past the end this way.
    if (code == ERROR_HANDLE_EOF) return 0;
    return tl::unexpected(OsError::from_windows(code));
  }
  return static_cast<std::size_t>(got);
}

tl::expected<std::uint64_t, OsError> fd_file_size(int fd) {
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) return tl::unexpected(OsError::last_errno());
  return static_cast<std::uint64_t>(st.st_size);
}

// Windows takes the hint only when the file is opened (FILE_FLAG_SEQUENTIAL_SCAN).
void advise_sequential_read(int) {}

tl::expected<int, OsError> create_file_exclusive(const std::filesystem::path& path, std::uint32_t) {
  // _O_CREAT | _O_EXCL is CreateFileW's CREATE_NEW, which fails on any existing
  // entry of that name, a link included, rather than following it.
  const int fd = open_retrying(path, _O_WRONLY | _O_CREAT | _O_EXCL);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  return fd;
}

tl::expected<void, OsError> make_dir(const std::filesystem::path& dir) {
  if (::_wmkdir(dir.c_str()) != 0) return tl::unexpected(OsError::last_errno());
  return {};
}

bool is_real_dir(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
#else
tl::expected<std::size_t, OsError> read_fd_at(int fd, void* data, std::size_t size, std::uint64_t offset) {
  // Such an offset would turn negative in the cast below and make pread fail. No file reaches that
  // far, so it counts as past the end.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  for (;;) {
    const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return tl::unexpected(OsError::last_errno());
  }
}

tl::expected<std::uint64_t, OsError> fd_file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return tl::unexpected(OsError::last_errno());
  return static_cast<std::uint64_t>(st.st_size);
}

void advise_sequential_read(int fd) {
#ifdef POSIX_FADV_SEQUENTIAL  // not on every POSIX system
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  (void)fd;
#endif
}

tl::expected<int, OsError> create_file_exclusive(const std::filesystem::path& path, std::uint32_t mode) {
  int fd = -1;
  do {
    // Starts with owner-only bits, so nobody else can open the file before fchmod sets the wanted
    // ones. With mode 0664 and umask 022 it ends at 0664, where open alone would give 0644.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  // fchmod, unlike the open's mode, is not narrowed by the umask.
  if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
    // Taken before the close and unlink, which may overwrite errno.
    OsError error = OsError::last_errno();
    ::close(fd);
    ::unlink(path.c_str());
    return tl::unexpected(std::move(error));
  }
  return fd;
}

tl::expected<void, OsError> make_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0) return tl::unexpected(OsError::last_errno());
  return {};
}

bool is_real_dir(const std::filesystem::path& path) {
  // lstat describes a link itself, where stat would describe the folder it points to.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

tl::expected<std::filesystem::path, IoError> make_dirs_inside(const std::filesystem::path& root,
                                                               std::initializer_list<std::string_view> names) {
  std::filesystem::path dir = root;
  for (std::string_view name : names) {
    // Each name must be relative, because appending an absolute path replaces everything before
    // it.
    dir /= std::filesystem::path(std::string(name));
    // Creating first and looking only when the name is taken leaves no gap between a check and the
    // creation. For root "r" and names "a", "b" it makes "r/a", then "r/a/b"; if "r/a" is there
    // already, it must pass is_real_dir before "b" is tried. Folders made before a failure stay,
    // and an empty list returns the root unchecked.
    auto made = make_dir(dir);
    if (made) continue;
    if (made.error().kind != OsErrorKind::AlreadyExists) return tl::unexpected(IoError{IoOp::CreateDir, dir, std::move(made.error())});
    if (!is_real_dir(dir)) {
      return tl::unexpected(IoError{IoOp::CreateDir, dir,
                                    OsError::custom(OsErrorKind::PermissionDenied, "kein echter Ordner (Verknüpfung?)")});
    }
  }
  return dir;
}

tl::expected<void, OsError> rename_replacing(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
#ifdef _WIN32
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return tl::unexpected(OsError::last_windows());
  }
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(OsError::last_errno());
#endif
  return {};
}

tl::expected<void, OsError> rename_no_replace(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
#ifdef _WIN32
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return tl::unexpected(OsError::last_windows());
  }
  return {};
#else
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1U /* RENAME_NOREPLACE */) == 0) {
    return {};
  }
  // EINVAL: the file system does not offer the flag; ENOSYS: an old kernel.
  if (errno != EINVAL && errno != ENOSYS) return tl::unexpected(OsError::last_errno());
#endif
  // link() never replaces; the old name goes once the new one is in place.
  if (::link(from.c_str(), to.c_str()) != 0) return tl::unexpected(OsError::last_errno());
  // Between link and unlink the file has both names. If the old one cannot be removed, the new one
  // is taken back, so that a reported failure leaves the file under `from`.
  if (::unlink(from.c_str()) != 0) {
    const OsError error = OsError::last_errno();
    ::unlink(to.c_str());
    return tl::unexpected(error);
  }
  return {};
#endif
}

// --- public operations ---------------------------------------------------------

tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target) {
  // Built on the first call and then shared by all threads; C++ makes that initialization run just
  // once.
  static const detail::PersistHooks hooks = detail::default_persist_hooks();
  return detail::persist_with_retry(std::move(file), target, hooks);
}

tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to) {
  static const detail::PersistHooks hooks = detail::default_persist_hooks();
  return detail::rename_with_retry(from, to, hooks);
}

tl::expected<void, IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return detail::write_atomic(target, bytes, sync_dir);
}

// Shares the steps of write_atomic up to the flush, but tries the rename a single time, without
// the waiting of persist_with_retry. Each early return leaves deleting the temporary file to the
// destructor of `temp`.
tl::expected<void, IoError> write_atomic_new(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return tl::unexpected(IoError{IoOp::CreateDir, dir, os_error_from(ec)});
  auto temp = TempFile::create_in(dir);
  if (!temp) return tl::unexpected(IoError{IoOp::Write, dir, std::move(temp.error())});
  if (auto written = temp->write_all(bytes); !written) {
    return tl::unexpected(IoError{IoOp::Write, target, std::move(written.error())});
  }
  if (auto synced = temp->sync(); !synced) return tl::unexpected(IoError{IoOp::Write, target, std::move(synced.error())});
  // Windows renames no open file.
  temp->close();
  if (auto renamed = rename_no_replace(temp->path(), target); !renamed) {
    return tl::unexpected(IoError{IoOp::Rename, target, std::move(renamed.error())});
  }
  // Only now, since until the rename has succeeded the destructor must still delete the file.
  temp->mark_persisted();
  if (auto synced = sync_dir(dir); !synced) {
    spdlog::warn("Ordner {} nach dem Schreiben von {} nicht auf den Datenträger gebracht: {}", path_text(dir),
                 path_text(target), synced.error().text());
  }
  return {};
}

// The sink refers to the temporary file and must not be kept after `produce` returns. Any error
// `produce` returns, its own or the sink's, is reported as IoOp::Write on the target, which keeps
// its old content.
tl::expected<void, IoError> write_atomic_streamed(const std::filesystem::path& target, const StreamProducer& produce) {
  return detail::write_atomic_with(target, sync_dir, [&](TempFile& temp) {
    return produce([&](std::string_view chunk) { return temp.write_all(chunk); });
  });
}

namespace {

// Takes over `fd` and closes it on every return, so callers must not close it again. It reads
// until a call returns 0 and does not ask for the size first, so a file that grows meanwhile is
// read on to its new end.
tl::expected<std::string, OsError> read_all_and_close(int fd) {
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    const long n = read_fd(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before close_fd, which may change errno.
      OsError error = OsError::last_errno();
      close_fd(fd);
      return tl::unexpected(std::move(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close_fd(fd);
  return bytes;
}

}  // namespace

tl::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  const int fd = open_file_read(path);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  return read_all_and_close(fd);
}

namespace {

// Fills `buffer` as far as the file goes; fewer bytes only at its end.
tl::expected<std::size_t, OsError> read_up_to(int fd, char* buffer, std::size_t size) {
  // A single read may return less than asked before the end of the file. Without this loop two
  // equal files could yield blocks of different length and be taken for different.
  std::size_t got = 0;
  while (got < size) {
    const long n = read_fd(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

tl::expected<bool, OsError> same_file_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  Fd fa(open_file_read(a));
  if (!fa.valid()) return tl::unexpected(OsError::last_errno());
  Fd fb(open_file_read(b));
  if (!fb.valid()) return tl::unexpected(OsError::last_errno());
  auto size_a = fd_file_size(fa.get());
  if (!size_a) return tl::unexpected(std::move(size_a.error()));
  auto size_b = fd_file_size(fb.get());
  if (!size_b) return tl::unexpected(std::move(size_b.error()));
  if (*size_a != *size_b) return false;
  constexpr std::size_t kStep = 64 * 1024;
  std::string buffer_a(kStep, '\0');
  std::string buffer_b(kStep, '\0');
  while (true) {
    auto got_a = read_up_to(fa.get(), buffer_a.data(), kStep);
    if (!got_a) return tl::unexpected(std::move(got_a.error()));
    auto got_b = read_up_to(fb.get(), buffer_b.data(), kStep);
    if (!got_b) return tl::unexpected(std::move(got_b.error()));
    // The sizes were equal at the start, but a file may change while it is being read, so the
    // block lengths are compared as well. This also keeps memcmp within what both buffers
    // received.
    if (*got_a != *got_b) return false;
    if (std::memcmp(buffer_a.data(), buffer_b.data(), *got_a) != 0) return false;
    // A short block means the end of both files. With 150000 bytes the blocks are 65536, 65536 and
    // 18928; with exactly 65536 a second round reads 0 bytes from each, finds them equal and ends
    // here.
    if (*got_a < kStep) return true;
  }
}

tl::expected<std::string, OsError> read_file_no_follow(const std::filesystem::path& path) {
#ifdef _WIN32
  // No open flag refuses a reparse point here; the check just before the open
  // narrows the window to what another local process could race.
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!ec && std::filesystem::is_symlink(status)) {
    return tl::unexpected(OsError::custom(OsErrorKind::PermissionDenied, "Verknüpfung wird nicht gelesen"));
  }
  const int fd = open_file_read(path);
#else
  const int fd = open_retrying(path, kOpenRead | O_NOFOLLOW);
#endif
  // Both branches above end with an open, so errno still holds its failure here.
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  return read_all_and_close(fd);
}

}  // namespace veltro
