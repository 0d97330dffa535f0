/*
 * Finds the home folder and builds URL bases, each with a Windows and a non-Windows variant chosen
 * at compile time.
 */
#include "platform/platform.hpp"

#ifdef _WIN32
#include "platform/known_folders.hpp"
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <vector>

namespace veltro::platform {

#ifdef _WIN32
std::optional<std::filesystem::path> home_dir() { return system_known_folders()->home(); }
#else
std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and only the null `result` shows that.
  // The strings of `entry` lie in `buffer`, so the path is copied out before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && *result->pw_dir != '\0') {
    return std::filesystem::path(result->pw_dir);
  }
  return std::nullopt;
}
#endif

std::string scheme_url_base(std::string_view scheme) {
#ifdef _WIN32
  return "http://" + std::string(scheme) + ".localhost/";
#else
  return std::string(scheme) + "://localhost/";
#endif
}

}  // namespace veltro::platform
