// The Linux installation: an atomic replacement of the running executable.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "updater/install.hpp"
#include "util/id.hpp"

namespace veltro::shell {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

UpdateError install_error(std::string_view what, const std::filesystem::path& path, int error) {
  return update_failed(
      fmt::format("the update could not be installed: {} {}: {}", what, path.string(), std::strerror(error)));
}

// Closes the descriptor however the function is left.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The permission bits the new file gets: those of the file it replaces, at
// least executable by its owner (a missing target gets rwxr-xr-x).
mode_t replacement_mode(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return 0755;
  return (st.st_mode & 07777) | S_IXUSR;
}

// The new program starts with its standard streams only, not with what this
// process (or a library in it) opened without close-on-exec. Marked rather
// than closed: when the exec fails, this process carries on with them.
void close_descriptors_on_exec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11 know no close_range flags: mark them one by one.
  std::error_code ec;
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long fd = std::strtol(name.c_str(), &end, 10);
    if (end != name.c_str() && *end == '\0' && fd > 2) fds.push_back(static_cast<int>(fd));
  }
  for (const int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

ExecutableInstaller::ExecutableInstaller(std::filesystem::path target, std::vector<std::string> arguments,
                                         std::function<void()> before_restart)
    : target_(std::move(target)),
      arguments_(std::move(arguments)),
      before_restart_(std::move(before_restart)) {}

tl::expected<std::filesystem::path, UpdateError> ExecutableInstaller::stage_path(const PendingUpdate&) {
  // Same folder, so the final rename stays on one file system.
  return target_.parent_path() / ("." + target_.filename().string() + ".update-" + new_id());
}

tl::expected<void, UpdateError> ExecutableInstaller::install(const std::filesystem::path& package) {
  {
    Fd file{::open(package.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return tl::unexpected(install_error("open", package, errno));
    if (::fchmod(file.fd, replacement_mode(target_)) != 0)
      return tl::unexpected(install_error("chmod", package, errno));
    if (::fsync(file.fd) != 0) return tl::unexpected(install_error("sync", package, errno));
  }
  if (::rename(package.c_str(), target_.c_str()) != 0)
    return tl::unexpected(install_error("rename", target_, errno));
  // The rename itself must reach the disk too, or a crash could bring the
  // old name back.
  const std::filesystem::path folder = target_.parent_path().empty() ? "." : target_.parent_path();
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return tl::unexpected(install_error("open", folder, errno));
  if (::fsync(dir.fd) != 0) return tl::unexpected(install_error("sync", folder, errno));
  return {};
}

UpdateError ExecutableInstaller::restart() {
  if (before_restart_) before_restart_();
  std::vector<std::string> arguments = arguments_;
  if (arguments.empty()) arguments.push_back(target_.string());
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  close_descriptors_on_exec();
  ::execv(target_.c_str(), argv.data());
  const int error = errno;
  return update_failed(fmt::format("the updated program could not be started: {}: {}", target_.string(),
                                   std::strerror(error)));
}

tl::expected<std::filesystem::path, UpdateError> current_executable() {
  // Started from an AppImage, the running file lies inside its read-only
  // mount; the file to replace is the image itself.
  if (const char* image = std::getenv("APPIMAGE"); image != nullptr && *image == '/')
    return std::filesystem::path(image);
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return tl::unexpected(
        update_failed(fmt::format("the path of the running program is unknown: {}", ec.message())));
  }
  // A file replaced earlier in this process reads with this mark; its name
  // is still where the program lives.
  std::string text = path.string();
  if (text.ends_with(kDeletedSuffix)) text.resize(text.size() - kDeletedSuffix.size());
  return std::filesystem::path(text);
}

std::vector<std::string> current_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

tl::expected<std::unique_ptr<UpdateInstaller>, UpdateError> make_platform_installer(std::string) {
  auto target = current_executable();
  if (!target) return tl::unexpected(std::move(target.error()));
  return std::make_unique<ExecutableInstaller>(std::move(*target), current_arguments(), run_restart_cleanup);
}

}  // namespace veltro::shell

#endif  // !_WIN32
