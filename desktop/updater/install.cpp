/*
 * Keeps one process-wide restart cleanup behind a mutex and supplies the default removal of a
 * staged package.
 */
#include "updater/install.hpp"

#include <mutex>
#include <system_error>

namespace veltro::shell {

namespace {

std::mutex& cleanup_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& cleanup_slot() {
  static std::function<void()> cleanup;
  return cleanup;
}

}  // namespace

void UpdateInstaller::discard(const std::filesystem::path& package) noexcept {
  std::error_code ignored;
  std::filesystem::remove(package, ignored);
}

void set_restart_cleanup(std::function<void()> cleanup) {
  std::lock_guard lock(cleanup_mutex());
  cleanup_slot() = std::move(cleanup);
}

void run_restart_cleanup() {
  std::function<void()> cleanup;
  {
    std::lock_guard lock(cleanup_mutex());
    // Copied so that the callback runs without the lock; a cleanup that called set_restart_cleanup
    // would otherwise deadlock.
    cleanup = cleanup_slot();
  }
  if (cleanup) cleanup();
}

}  // namespace veltro::shell
