// The process list on Linux: the "exe" link of every process folder in /proc.
// Kernel threads have no such link, and processes of other users refuse it to
// an unprivileged caller; both are left out.

#ifndef _WIN32

#include <string>
#include <system_error>

#include "platform/running_programs.hpp"

namespace veltro::platform {

namespace fs = std::filesystem;

namespace {

bool is_process_id(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<fs::path> running_executables() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_process_id(it->path().filename().string())) continue;
    std::error_code link_ec;
    fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
    if (!link_ec && !exe.empty()) out.push_back(std::move(exe));
  }
  return out;
}

}  // namespace veltro::platform

#endif  // !_WIN32
