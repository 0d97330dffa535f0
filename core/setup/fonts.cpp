#include "setup/fonts.hpp"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "setup/fonts_win.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// A cache refresh of a few font folders takes well under a second; the limit
// only keeps a hanging fc-cache from holding the worker.
constexpr std::chrono::seconds kFcCacheLimit{60};

}  // namespace

FontconfigRegistry::FontconfigRegistry(std::shared_ptr<const ProcessRunner> runner,
                                       std::optional<fs::path> fc_cache)
    : runner_(std::move(runner)), fc_cache_(std::move(fc_cache)) {}

void FontconfigRegistry::note_folder(const fs::path& font) {
  std::lock_guard lock(mutex_);
  folders_.insert(font.parent_path());
}

tl::expected<std::string, OsError> FontconfigRegistry::register_user_font(const fs::path& font,
                                                                          std::string_view registry_name) {
  // The copied file is the registration; one that is not there is no font.
  std::error_code ec;
  const auto status = fs::status(font, ec);
  if (ec) return tl::unexpected(os_error_from(ec));
  if (!fs::is_regular_file(status)) {
    return tl::unexpected(OsError::custom(OsErrorKind::Other, "keine Schriftdatei: " + path_text(font)));
  }
  note_folder(font);
  changed_.store(true);
  return std::string(registry_name);
}

tl::expected<void, OsError> FontconfigRegistry::unregister_user_font(const fs::path& font,
                                                                     const std::optional<std::string>&) {
  // The file goes with the setup's entries; only the cache must learn of it.
  note_folder(font);
  changed_.store(true);
  return {};
}

void FontconfigRegistry::broadcast_font_change() {
  if (!changed_.exchange(false)) return;
  std::vector<std::string> args;
  {
    std::lock_guard lock(mutex_);
    for (const auto& folder : folders_) {
      std::error_code ec;
      // fc-cache fails on a folder that is gone; its fonts are gone with it.
      if (fs::is_directory(folder, ec)) args.push_back(path_text(folder));
    }
    folders_.clear();
  }
  if (args.empty() || !runner_ || !fc_cache_) return;
  auto ran = runner_->run_with_timeout(*fc_cache_, args, kFcCacheLimit);
  if (!ran) {
    spdlog::warn("Schriftenzwischenspeicher nicht erneuert: {}", ran.error().source.text());
  } else if (ran->exit_code != 0) {
    spdlog::warn("Schriftenzwischenspeicher nicht erneuert: fc-cache endete mit {}", ran->exit_code.value_or(-1));
  }
}

std::shared_ptr<FontRegistry> make_user_font_registry(std::shared_ptr<const ProcessRunner> runner,
                                                      const std::vector<fs::path>& path_dirs) {
#ifdef _WIN32
  (void)runner;
  (void)path_dirs;
  return std::make_shared<win::WindowsFontRegistry>(win::real_font_system_calls());
#else
  std::optional<fs::path> fc_cache;
  for (const auto& dir : path_dirs) {
    std::error_code ec;
    const fs::path candidate = dir / "fc-cache";
    if (fs::is_regular_file(candidate, ec)) {
      fc_cache = candidate;
      break;
    }
  }
  return std::make_shared<FontconfigRegistry>(std::move(runner), std::move(fc_cache));
#endif
}

}  // namespace veltro
