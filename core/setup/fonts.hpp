#pragma once

// Per-user fonts: a setup copies a font file into the user fonts root like any
// other file, then asks the font registry to make it known to the system for
// this user only; undo and roll-back ask it to forget the font again. Running
// programs learn of a batch of changes through one broadcast at the end.
//
// One registry is shared by the whole process. Its only state is whether
// anything changed since the last broadcast, so of two broadcasts racing
// after one change exactly one does the work.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "detect/env.hpp"
#include "error/os_error.hpp"

namespace veltro {

class FontRegistry {
 public:
  virtual ~FontRegistry() = default;
  // Gives the name under which the font is now known.
  virtual tl::expected<std::string, OsError> register_user_font(const std::filesystem::path& font,
                                                                std::string_view registry_name) = 0;
  // A font that is not (or no longer) registered is no error.
  virtual tl::expected<void, OsError> unregister_user_font(const std::filesystem::path& font,
                                                           const std::optional<std::string>& registry_name) = 0;
  // Tells running programs once about every change since the last call; does
  // nothing when nothing changed. Never fails.
  virtual void broadcast_font_change() = 0;
};

// Linux and other fontconfig systems: the font files are the registration.
// The broadcast refreshes fontconfig's cache of every folder that gained or
// lost a font, with `fc-cache` run through `runner`, so programs that start
// (or re-check their configuration) see the change at once.
class FontconfigRegistry final : public FontRegistry {
 public:
  // Without a runner or an fc-cache program the broadcast only resets the flag.
  FontconfigRegistry(std::shared_ptr<const ProcessRunner> runner, std::optional<std::filesystem::path> fc_cache);

  tl::expected<std::string, OsError> register_user_font(const std::filesystem::path& font,
                                                        std::string_view registry_name) override;
  tl::expected<void, OsError> unregister_user_font(const std::filesystem::path& font,
                                                   const std::optional<std::string>& registry_name) override;
  void broadcast_font_change() override;

 private:
  void note_folder(const std::filesystem::path& font);

  const std::shared_ptr<const ProcessRunner> runner_;
  const std::optional<std::filesystem::path> fc_cache_;
  std::atomic<bool> changed_{false};
  std::mutex mutex_;  // guards folders_
  std::set<std::filesystem::path> folders_;
};

// The registry of this system. On Windows the per-user registration in the
// registry; elsewhere fontconfig, with fc-cache looked up in `path_dirs`.
std::shared_ptr<FontRegistry> make_user_font_registry(std::shared_ptr<const ProcessRunner> runner,
                                                      const std::vector<std::filesystem::path>& path_dirs);

}  // namespace veltro
