/*
 * Implements the real probes and the text and path helpers that detection builds on.
 * make_detect_env gathers the system folders, the split PATH value and the three probes into one
 * object that callers then see as const. The file probe holds no state and turns failures into
 * false, nothing or a list, so its callers have no error path. The remaining functions work on
 * their arguments alone, except the one-argument expand_home, which asks the platform for the home
 * folder.
 */
#include "detect/env.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "detect/text_path.hpp"
#include "platform/platform.hpp"

namespace veltro {

namespace {

class RealDetectFs final : public DetectFs {
 public:
  bool fs_exists(const std::filesystem::path& path) const override {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing, so a path that
    // cannot be examined counts as absent.
    return std::filesystem::exists(path, ec) && !ec;
  }

  bool fs_is_dir(const std::filesystem::path& path) const override {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) && !ec;
  }

  std::optional<std::string> fs_read_text(const std::filesystem::path& path) const override {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Only regular files: a FIFO or a device named like a desktop entry would
    // block the read or never end.
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    // The size is asked first so that an oversized file is refused before the buffer is allocated.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kDetectReadLimit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    // One byte more than the limit is requested: a file of exactly the limit still passes, while
    // one that has grown past it shows up in the count.
    bytes.resize(kDetectReadLimit + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end early sets eof and fail but not bad, so a file shorter than the buffer is
    // the normal case and gcount gives its true length.
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    // The file grew after its size was read.
    if (got > kDetectReadLimit) return std::nullopt;
    bytes.resize(got);
    return bytes;
  }

  std::vector<std::filesystem::path> fs_list_dir(const std::filesystem::path& path) const override {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    if (ec) return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // An error midway ends the listing but keeps the entries gathered so far.
      if (ec) break;
      out.push_back(it->path());
    }
    return out;
  }
};

// Keeps unset (nothing) apart from set but empty (an empty string), and copies the value because
// later changes to the environment may invalidate the pointer.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::shared_ptr<const DetectFs> real_detect_fs() {
  // One stateless instance is shared by all callers; initialising a local static is thread-safe.
  static const auto fs = std::make_shared<const RealDetectFs>();
  return fs;
}

std::vector<std::filesystem::path> split_path_list(std::string_view value, Os os) {
  std::vector<std::filesystem::path> out;
  if (os != Os::Windows) {
    std::size_t start = 0;
    while (start <= value.size()) {
      // Without a further separator the rest of the text is the last entry, and start then passes
      // the size and ends the loop. "/a::/b" gives "/a" and "/b".
      const std::size_t end = std::min(value.find(':', start), value.size());
      if (end > start) out.push_back(fs_path_from_text(value.substr(start, end - start)));
      start = end + 1;
    }
    return out;
  }
  std::string current;
  bool quoted = false;
  for (const char c : value) {
    if (c == '"') {
      // The quote only toggles the state and is not stored, so "C:\a;b";D:\c gives C:\a;b and
      // D:\c.
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) out.push_back(fs_path_from_text(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(fs_path_from_text(current));
  return out;
}

std::shared_ptr<const DetectEnv> make_detect_env(Os os, std::string os_version) {
  auto env = std::make_shared<DetectEnv>();
  env->system_dirs = collect_system_dirs();
  // With PATH unset, path_dirs stays empty.
  if (auto path = env_text("PATH")) env->path_dirs = split_path_list(*path, os);
  env->fs = real_detect_fs();
  env->runner = real_process_runner();
  env->registry = real_uninstall_registry();
  env->os = os;
  env->os_version = std::move(os_version);
  return env;
}

std::optional<std::string> extract_version(std::string_view text) {
  // Includes the bounds check, so the callers below may ask about i + 1 or end + 1 without testing
  // the size first.
  auto is_digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(i)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (is_digit(i)) ++i;
    // A single number at the very end is no version: "build 42" gives nothing.
    if (i >= text.size()) return std::nullopt;
    // The scan goes on behind the rejected run, so "7-zip 23.01" skips the 7 and yields "23.01".
    if (text[i] != '.' || !is_digit(i + 1)) continue;  // the failed run is not retried
    int runs = 1;
    std::size_t end = i;
    while (runs < 4 && end < text.size() && text[end] == '.' && is_digit(end + 1)) {
      end += 1;
      while (is_digit(end)) ++end;
      ++runs;
    }
    return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

std::filesystem::path expand_home(std::string_view text, const std::optional<std::filesystem::path>& home) {
  if (text.empty() || text[0] != '~' || !home) return fs_path_from_text(text);
  // The separators must go: appending a path that starts with one would replace the home folder
  // instead of extending it.
  std::size_t i = 1;
  while (i < text.size() && (text[i] == '/' || text[i] == '\\')) ++i;
  if (i >= text.size()) return *home;
  return *home / fs_path_from_text(text.substr(i));
}

std::filesystem::path expand_home(std::string_view text) { return expand_home(text, platform::home_dir()); }

std::filesystem::path join_slash_path(const std::filesystem::path& base, std::string_view rel) {
  std::filesystem::path out = base;
  std::size_t start = 0;
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    // Skipping empty segments also drops a leading "/", which would otherwise make the operator
    // discard the base. "/a//b" on base "x" gives x/a/b.
    if (end > start) out /= fs_path_from_text(rel.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string join_slash_text(std::string_view base, std::string_view rel, PathFlavour flavour) {
  std::string out(base);
  std::size_t start = 0;
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    if (end > start) out = join_path_text(out, rel.substr(start, end - start), flavour);
    start = end + 1;
  }
  return out;
}

std::optional<std::filesystem::path> xdg_data_dir(const SystemDirs& dirs) {
  if (dirs.xdg_data_home) return dirs.xdg_data_home;
  if (dirs.home) return *dirs.home / ".local" / "share";
  return std::nullopt;
}

}  // namespace veltro
