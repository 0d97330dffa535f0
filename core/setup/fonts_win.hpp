#pragma once

// The Windows form of the per-user font registration: a REG_SZ value below
// HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Fonts that
// names the font file (so the font is there after every later sign-in), plus
// the immediate registration with AddFontResourceW, and WM_FONTCHANGE to every
// top-level window as the broadcast. The rules sit over a small layer of the
// system calls so they can be exercised anywhere; the layer itself is Windows
// only.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/os_error.hpp"
#include "setup/fonts.hpp"

namespace veltro::win {

inline constexpr std::wstring_view kUserFontsKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The system calls. Each value call opens the key (KEY_READ | KEY_SET_VALUE,
// never creating it), does its one change and closes the key again.
class FontSystemCalls {
 public:
  virtual ~FontSystemCalls() = default;
  // REG_SZ value `name` = the font file's full path, zero-terminated.
  virtual tl::expected<void, OsError> set_font_value(std::string_view name, const std::filesystem::path& font) = 0;
  // Kind NotFound when there is no such value.
  virtual tl::expected<void, OsError> delete_font_value(std::string_view name) = 0;
  // The number of fonts added.
  virtual int add_font_resource(const std::filesystem::path& font) = 0;
  virtual void remove_font_resource(const std::filesystem::path& font) = 0;
  // WM_FONTCHANGE to HWND_BROADCAST, abort-if-hung, 1000 ms.
  virtual void send_font_change() = 0;
};

class WindowsFontRegistry final : public FontRegistry {
 public:
  explicit WindowsFontRegistry(std::shared_ptr<FontSystemCalls> calls);

  tl::expected<std::string, OsError> register_user_font(const std::filesystem::path& font,
                                                        std::string_view registry_name) override;
  tl::expected<void, OsError> unregister_user_font(const std::filesystem::path& font,
                                                   const std::optional<std::string>& registry_name) override;
  void broadcast_font_change() override;

 private:
  const std::shared_ptr<FontSystemCalls> calls_;
  std::atomic<bool> changed_{false};
};

#ifdef _WIN32
// The calls of this machine.
std::shared_ptr<FontSystemCalls> real_font_system_calls();
#endif

}  // namespace veltro::win
