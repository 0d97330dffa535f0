#pragma once

// Putting a checked update package in place and starting the new version.
// On Linux the package is the program's executable itself: it is downloaded
// next to the running file, forced to disk, given the old file's mode and
// renamed over it in one step, so a crash leaves either the old or the new
// program, never a mix; the restart then executes the new file with the same
// arguments. On Windows the package is an installer that takes over: it is
// started in the configured mode and the program ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "updater/pending.hpp"
#include "updater/update_error.hpp"

namespace veltro::shell {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;

  // A fresh path the package is downloaded to before it is checked.
  virtual tl::expected<std::filesystem::path, UpdateError> stage_path(const PendingUpdate& update) = 0;

  // Puts the checked package in place. Returns when the installation is done
  // (Linux); where an installer takes over (Windows) the process ends instead.
  virtual tl::expected<void, UpdateError> install(const std::filesystem::path& package) = 0;

  // Removes a staged package that will not be installed. Never fails.
  virtual void discard(const std::filesystem::path& package) noexcept;

  // Starts the installed version in place of this process. Returns only when
  // that failed.
  virtual UpdateError restart() = 0;
};

// The work the shell does before the process image is replaced (flushing
// the log, releasing what the next instance needs). Set once by the window
// layer; restarts without one skip it.
void set_restart_cleanup(std::function<void()> cleanup);
void run_restart_cleanup();

#ifndef _WIN32
// Replaces `target` with the package and restarts it with `arguments`
// (argv, the program name first). `before_restart` runs right before the exec.
class ExecutableInstaller final : public UpdateInstaller {
 public:
  ExecutableInstaller(std::filesystem::path target, std::vector<std::string> arguments,
                      std::function<void()> before_restart);

  const std::filesystem::path& target() const { return target_; }

  tl::expected<std::filesystem::path, UpdateError> stage_path(const PendingUpdate& update) override;
  tl::expected<void, UpdateError> install(const std::filesystem::path& package) override;
  UpdateError restart() override;

 private:
  std::filesystem::path target_;
  std::vector<std::string> arguments_;
  std::function<void()> before_restart_;
};

// The running program's file (/proc/self/exe, or the AppImage it was started
// from), read before anything replaces it.
tl::expected<std::filesystem::path, UpdateError> current_executable();
// The running program's arguments (/proc/self/cmdline).
std::vector<std::string> current_arguments();
#endif

// The installer of this system: on Linux an ExecutableInstaller for the
// running program with the restart cleanup; on Windows the installer runner
// in `install_mode` ("passive", "basicUi", "quiet"), which runs the restart
// cleanup and ends the process once the installer has started.
tl::expected<std::unique_ptr<UpdateInstaller>, UpdateError> make_platform_installer(std::string install_mode);

}  // namespace veltro::shell
