/*
 * Lets one process per folder be the primary, decided by a lock on a file, and lets later starts
 * reach it over a Unix socket beside that file. acquire() prepares the folder, takes the lock and
 * only then replaces the socket, because holding the lock is what permits removing an old one. A
 * start that finds the lock taken becomes secondary and sends its focus request with
 * notify_primary(); the primary replies when its owner calls serve_pending(). InstanceGuard owns
 * both descriptors, with -1 meaning none, and gives them up in the reverse order.
 */
#include "gtk/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/known_folders.hpp"

namespace veltro::shell {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";

std::string errno_text(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// Splits the time into seconds and microseconds: 200 ms becomes 0 s and 200000 us, 2000 ms becomes
// 2 s and 0 us. The limit applies to each single read or send, not to the whole exchange.
void set_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool fill_address(const std::filesystem::path& socket_path, sockaddr_un& addr) {
  const std::string text = socket_path.string();
  // An equal length is refused too, since the path needs room for its final NUL, which the copy
  // below includes.
  if (text.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Reads until a line feed, the peer's end, `limit` bytes or the timeout.
std::string read_line(int fd, std::size_t limit) {
  std::string line;
  char buffer[64];
  // The limit is tested between reads, so the result may pass it: with a limit of 16, 15 bytes
  // held and a full read of 64 give 79.
  while (line.size() < limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The peer's end, an error and a timeout all stop here, and what has arrived so far is
    // returned.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
    // The line feed and anything read after it stay in the result; callers compare the whole text
    // with the expected message.
    if (line.find('\n') != std::string::npos) break;
  }
  return line;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; a plain write would raise
    // SIGPIPE, which ends the process by default. A partial send goes round again with the rest.
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The private folder must be ours and closed to others: someone else's folder
// could hand a later start a socket that is not ours.
tl::expected<void, std::string> prepare_folder(const std::filesystem::path& folder) {
  // An existing entry is no error, as every later start meets one; the checks below decide whether
  // it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return tl::unexpected(errno_text("Ordner nicht angelegt", errno));
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder fails the test for a folder.
  if (::lstat(folder.c_str(), &st) != 0) return tl::unexpected(errno_text("Ordner nicht lesbar", errno));
  if (!S_ISDIR(st.st_mode)) return tl::unexpected(std::string("kein Ordner: ") + folder.string());
  if (st.st_uid != ::getuid()) return tl::unexpected(std::string("fremder Ordner: ") + folder.string());
  // Corrects only the permission bits, and only when they differ, such as 0755 on a folder that
  // was already there.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return tl::unexpected(errno_text("Rechte nicht gesetzt", errno));
  }
  return {};
}

}  // namespace

std::filesystem::path instance_folder(const std::optional<std::string>& xdg_runtime_dir) {
  const std::string name = platform::kAppIdentifier;
  // An unset, empty or relative value falls through to the temporary folder. That one is shared
  // between users, so the user id joins the name, as in "name-1000".
  if (xdg_runtime_dir && !xdg_runtime_dir->empty() && std::filesystem::path(*xdg_runtime_dir).is_absolute()) {
    return std::filesystem::path(*xdg_runtime_dir) / name;
  }
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / (name + "-" + std::to_string(::getuid()));
}

InstanceGuard::InstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

// The source is left with -1 in both descriptors, so its destructor neither closes them nor
// removes the socket now owned here.
InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    // Whatever this guard still holds is given up first; overwriting the descriptors would leak
    // them and keep the old lock taken.
    close_all();
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    listen_fd_ = std::exchange(other.listen_fd_, -1);
    socket_path_ = std::move(other.socket_path_);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() { close_all(); }

void InstanceGuard::close_all() noexcept {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    // Only the lock holder removes the socket, and it still holds the lock here.
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  }
  // Closing this descriptor drops the lock, and from then on another start may bind a new socket
  // at the same path. It therefore comes after the unlink, which could otherwise delete the
  // newcomer's socket.
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

// Answers all connections now waiting and returns how many were focus requests; after the guard is
// closed or moved from, it returns 0.
int InstanceGuard::serve_pending() {
  int served = 0;
  while (listen_fd_ >= 0) {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nothing more waiting
    }
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so without
    // this limit a silent client would block the caller.
    set_timeout(client, std::chrono::milliseconds(200));
    if (read_line(client, 64) == kFocusRequest) {
      write_all(client, kFocusReply);
      ++served;
    }
    ::close(client);
  }
  return served;
}

tl::expected<Acquired, std::string> SingleInstance::acquire(const std::filesystem::path& folder) {
  if (auto prepared = prepare_folder(folder); !prepared) return tl::unexpected(prepared.error());

  const auto lock_path = folder / kLockName;
  // O_CLOEXEC keeps started programs from inheriting the lock, and O_NOFOLLOW refuses a symbolic
  // link in its place. The file is never deleted: a start that recreated it could lock a different
  // file while the old lock is still held.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return tl::unexpected(errno_text("Sperrdatei nicht geöffnet", errno));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since close() may change errno.
    const int err = errno;
    ::close(lock_fd);
    // Someone else holds the lock, which is a normal outcome and not an error; there is no guard
    // to return.
    if (err == EWOULDBLOCK) return Acquired{InstanceRole::Secondary, std::nullopt};
    return tl::unexpected(errno_text("Sperre nicht genommen", err));
  }

  const auto socket_path = folder / kSocketName;
  sockaddr_un addr{};
  if (!fill_address(socket_path, addr)) {
    ::close(lock_fd);
    return tl::unexpected(std::string("Socket-Pfad zu lang: ") + socket_path.string());
  }
  // A socket left by a start that crashed; the lock says nobody listens on it.
  ::unlink(socket_path.c_str());
  // serve_pending() relies on the non-blocking mode: its loop ends when accept4 finds nothing
  // waiting.
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0) {
    const int err = errno;
    ::close(lock_fd);
    return tl::unexpected(errno_text("Socket nicht angelegt", err));
  }
  if (::bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd, 8) != 0) {
    const int err = errno;
    ::close(listen_fd);
    ::close(lock_fd);
    return tl::unexpected(errno_text("Socket nicht gebunden", err));
  }
  return Acquired{InstanceRole::Primary, InstanceGuard(lock_fd, listen_fd, socket_path)};
}

// Only a failed connect is tried again, with 100 ms between tries, so 3 attempts sleep 200 ms in
// all. Once connected, the outcome of that one exchange is final.
bool SingleInstance::notify_primary(const std::filesystem::path& folder, int attempts) {
  sockaddr_un addr{};
  if (!fill_address(folder / kSocketName, addr)) return false;
  // The primary may still be between taking its lock and listening.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      const int err = errno;
      ::close(fd);
      // ENOENT means the socket file is not there yet, ECONNREFUSED that nobody listens on it.
      if (err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR) continue;
      return false;
    }
    // A connection can complete before the primary accepts it, so this wait also covers the time
    // until serve_pending() runs there.
    set_timeout(fd, std::chrono::milliseconds(2000));
    const bool answered = write_all(fd, kFocusRequest) && read_line(fd, 16) == kFocusReply;
    ::close(fd);
    return answered;
  }
  return false;
}

}  // namespace veltro::shell
