#pragma once

// One running program per user session. The first start takes an exclusive
// lock on "instance.lock" and listens on the unix socket "instance.sock",
// both in a private folder (mode 0700) of the runtime folder; a later start
// finds the lock taken, asks the running one over the socket to bring its
// main window to the front, and ends. Window-free: the window layer watches
// the listening socket in its main loop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace veltro::shell {

// The one request a later start sends, and the running one's answer.
inline constexpr std::string_view kFocusRequest = "focus\n";
inline constexpr std::string_view kFocusReply = "ok\n";

// The private folder: $XDG_RUNTIME_DIR/de.veltro.studio when the runtime
// folder is set and absolute, else the temp folder's "de.veltro.studio-{uid}".
std::filesystem::path instance_folder(const std::optional<std::string>& xdg_runtime_dir);

// The lock and the listening socket of the first start. Closing both (the
// destructor) frees the place for the next first start.
class InstanceGuard {
 public:
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // The listening socket (non-blocking), to be watched for readability.
  int listen_fd() const { return listen_fd_; }

  // Takes every waiting connection, answers each focus request and reports
  // how many there were. Never blocks for long: a peer that sends nothing
  // within a short time is dropped.
  int serve_pending();

 private:
  friend class SingleInstance;
  InstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  void close_all() noexcept;

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
};

enum class InstanceRole { Primary, Secondary };

struct Acquired {
  InstanceRole role = InstanceRole::Primary;
  // Only for the primary.
  std::optional<InstanceGuard> guard;
};

class SingleInstance {
 public:
  // Creates the folder (mode 0700; an existing one must belong to this user
  // and is tightened to 0700) and tries the lock. The text tells why neither
  // role could be taken (then the caller runs without the guarantee).
  static tl::expected<Acquired, std::string> acquire(const std::filesystem::path& folder);

  // For the secondary: asks the primary to show its window and waits for the
  // answer, retrying while the primary is still starting (its lock taken, its
  // socket not yet listening). False when nobody answered.
  static bool notify_primary(const std::filesystem::path& folder, int attempts = 50);
};

}  // namespace veltro::shell
