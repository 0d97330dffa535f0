#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

namespace veltro {

namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

constexpr std::chrono::seconds kRenameDeadline{10};
constexpr std::chrono::milliseconds kFirstPause{40};
constexpr std::chrono::milliseconds kMaxPause{400};

// Flushes the folder entry of a rename to the device, so the new name survives
// a power loss and not only the new content.
tl::expected<void, OsError> sync_dir(const std::filesystem::path& dir) {
  int fd = -1;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // EINVAL: the file system offers no folder flush; nothing more can be done.
  if (rc != 0 && err != EINVAL) return tl::unexpected(OsError::from_errno(err));
  return {};
}

// Renames until done, `may_pass` refuses the error or the deadline is reached.
tl::expected<void, OsError> rename_until(const std::filesystem::path& from, const std::filesystem::path& to,
                                         const detail::PersistHooks& hooks,
                                         bool (*may_pass)(const OsError&)) {
  const auto deadline = hooks.now() + kRenameDeadline;
  auto pause = kFirstPause;
  while (true) {
    auto renamed = hooks.rename(from, to);
    if (renamed) return {};
    if (!may_pass(renamed.error())) return renamed;
    if (hooks.now() >= deadline) return renamed;
    hooks.sleep(pause);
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
  return OsError::custom(OsErrorKind::Other, ec.message());
}

// --- TempFile ----------------------------------------------------------------

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!path_.empty()) {
    ::unlink(path_.c_str());  // best effort; a leftover is harmless
    path_.clear();
  }
}

void TempFile::mark_persisted() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  path_.clear();
}

tl::expected<TempFile, OsError> TempFile::create_in(const std::filesystem::path& dir) {
  return detail::create_temp_in(dir, detail::random_temp_name);
}

tl::expected<void, OsError> TempFile::write_all(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    if (n == 0) return tl::unexpected(OsError::custom(OsErrorKind::Other, "failed to write whole buffer"));
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<void, OsError> TempFile::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return tl::unexpected(OsError::last_errno());
  }
  return {};
}

// --- detail ------------------------------------------------------------------

namespace detail {

std::string random_temp_name() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  std::string name(kTempFilePrefix);
  for (std::size_t i = 0; i < kTempNameRandomChars; ++i) name.push_back(kNameAlphabet[pick(engine)]);
  return name;
}

tl::expected<TempFile, OsError> create_temp_in(const std::filesystem::path& dir,
                                               const std::function<std::string()>& next_name) {
  for (std::size_t attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    std::filesystem::path candidate = dir / next_name();
    int fd = -1;
    do {
      fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return TempFile(std::move(candidate), fd);
    if (errno != EEXIST) return tl::unexpected(OsError::last_errno());
  }
  return tl::unexpected(OsError::custom(OsErrorKind::AlreadyExists, "too many temporary files exist"));
}

PersistHooks default_persist_hooks() {
  PersistHooks hooks;
  hooks.rename = [](const std::filesystem::path& from,
                    const std::filesystem::path& to) -> tl::expected<void, OsError> {
    if (std::rename(from.c_str(), to.c_str()) != 0) return tl::unexpected(OsError::last_errno());
    return {};
  };
  hooks.now = [] { return std::chrono::steady_clock::now(); };
  hooks.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return hooks;
}

tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target,
                                               const PersistHooks& hooks) {
  // Owning it here means every early return deletes the temporary file.
  TempFile temp(std::move(file));
  auto renamed = rename_until(temp.path(), target, hooks, is_retryable_rename_error);
  if (renamed) temp.mark_persisted();
  return renamed;
}

tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                                              const PersistHooks& hooks) {
  return rename_until(from, to, hooks, is_retryable_fresh_rename_error);
}

}  // namespace detail

// --- public operations ---------------------------------------------------------

tl::expected<void, OsError> persist_with_retry(TempFile&& file, const std::filesystem::path& target) {
  static const detail::PersistHooks hooks = detail::default_persist_hooks();
  return detail::persist_with_retry(std::move(file), target, hooks);
}

tl::expected<void, OsError> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to) {
  static const detail::PersistHooks hooks = detail::default_persist_hooks();
  return detail::rename_with_retry(from, to, hooks);
}

tl::expected<void, IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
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
  if (auto synced = temp->sync(); !synced) {
    return tl::unexpected(IoError{IoOp::Write, target, std::move(synced.error())});
  }
  if (auto persisted = persist_with_retry(std::move(*temp), target); !persisted) {
    return tl::unexpected(IoError{IoOp::Rename, target, std::move(persisted.error())});
  }
  if (auto synced = sync_dir(dir); !synced) {
    return tl::unexpected(IoError{IoOp::Write, target, std::move(synced.error())});
  }
  return {};
}

tl::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return tl::unexpected(OsError::last_errno());
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      OsError error = OsError::last_errno();
      ::close(fd);
      return tl::unexpected(std::move(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace veltro
