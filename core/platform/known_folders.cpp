/*
 * Finds the user's home, documents, data, cache and config folders from environment variables,
 * read through a lookup that the caller can replace. Data, cache and config each use their own
 * variable when it is absolute and otherwise a fixed place under the home folder. The documents
 * folder is read from a text file inside the config folder, so it needs both home and config to be
 * known. app_folders builds on any KnownFolders and gives a result only when data, cache and
 * config are all known. Nothing here creates a folder or checks that one exists.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/platform.hpp"

namespace veltro::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const EnvLookup& env, const char* name) {
  auto value = env(name);
  // The base directory rules ignore relative values.
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path that may
// start with $HOME. Anything else is ignored, as xdg-user-dirs does.
std::optional<std::filesystem::path> user_dirs_documents(const std::filesystem::path& config_home,
                                                         const std::filesystem::path& home) {
  // A file that cannot be opened is not handled separately: the first getline fails and the
  // function ends with no value.
  std::ifstream in(config_home / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // Comment lines and other entries fail this test. The first line that passes decides the
    // result, because every path below returns.
    if (rest.substr(0, key.size()) != key) continue;
    rest.remove_prefix(key.size());
    if (rest.size() < 2 || rest.front() != '"') return std::nullopt;
    // The search starts at 1 to step over the opening quote. For "/docs" in quotes the closing
    // quote is at 6, so substr(1, 5) gives /docs.
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view value = rest.substr(1, close - 1);
    if (value.substr(0, 5) == "$HOME") {
      // The slashes after $HOME have to go, since joining an absolute path with operator/ would
      // replace `home` instead of extending it. With home /home/a, "$HOME/Docs" leaves "Docs" and
      // gives /home/a/Docs.
      std::string tail(value.substr(5));
      while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
      // "$HOME/" alone means the home folder, which xdg-user-dirs treats as unset.
      if (tail.empty()) return std::nullopt;
      return home / tail;
    }
    if (!value.empty() && value.front() == '/') return std::filesystem::path(std::string(value));
    return std::nullopt;
  }
  return std::nullopt;
}

class XdgKnownFolders final : public KnownFolders {
 public:
  explicit XdgKnownFolders(EnvLookup env) : env_(std::move(env)) {}

  std::optional<std::filesystem::path> home() const override {
    if (auto h = env_("HOME"); h && !h->empty()) return std::filesystem::path(*h);
    // This fallback asks the running process and system, not env_, so a lookup without HOME can
    // still produce a home folder.
    return platform::home_dir();
  }

  std::optional<std::filesystem::path> documents() const override {
    auto h = home();
    auto config = config_home();
    if (!h || !config) return std::nullopt;
    return user_dirs_documents(*config, *h);
  }

  std::optional<std::filesystem::path> data_home() const override { return base("XDG_DATA_HOME", ".local/share"); }
  std::optional<std::filesystem::path> cache_home() const override { return base("XDG_CACHE_HOME", ".cache"); }
  std::optional<std::filesystem::path> config_home() const override { return base("XDG_CONFIG_HOME", ".config"); }

 private:
  std::optional<std::filesystem::path> base(const char* variable, const char* fallback) const {
    if (auto dir = absolute_env(env_, variable)) return dir;
    auto h = home();
    if (!h) return std::nullopt;
    return *h / fallback;
  }

  EnvLookup env_;
};

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    // The value is copied at once because later changes to the environment may invalidate the
    // pointer from getenv.
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  };
}

std::unique_ptr<KnownFolders> xdg_known_folders(EnvLookup env) {
  return std::make_unique<XdgKnownFolders>(std::move(env));
}

#ifndef _WIN32
std::unique_ptr<KnownFolders> system_known_folders() { return xdg_known_folders(); }
#endif

std::optional<AppFolders> app_folders(const KnownFolders& folders) {
  auto data = folders.data_home();
  auto cache = folders.cache_home();
  auto config = folders.config_home();
  if (!data || !cache || !config) return std::nullopt;
#ifdef _WIN32
  // LocalAppData holds data and cache side by side, RoamingAppData the config.
  return AppFolders{*data / kAppIdentifier / "data", *cache / kAppIdentifier / "cache",
                    *config / kAppIdentifier / "config"};
#else
  return AppFolders{*data / kAppIdentifier, *cache / kAppIdentifier, *config / kAppIdentifier};
#endif
}

}  // namespace veltro::platform
