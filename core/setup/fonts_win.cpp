/*
 * Registers fonts for the current Windows user in two places: a registry value that lasts beyond
 * the session, and the font table of the running session. WindowsFontRegistry decides the order of
 * the steps and which failures count, and reaches the system only through FontSystemCalls.
 * Successful changes set a flag that the next broadcast consumes. The implementation with the real
 * calls is built on Windows only.
 */
#include "setup/fonts_win.hpp"

#include <utility>

#include <spdlog/spdlog.h>

#include "util/text.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.hpp"
#endif

namespace veltro::win {

namespace fs = std::filesystem;

WindowsFontRegistry::WindowsFontRegistry(std::shared_ptr<FontSystemCalls> calls) : calls_(std::move(calls)) {}

tl::expected<std::string, OsError> WindowsFontRegistry::register_user_font(const fs::path& font,
                                                                           std::string_view registry_name) {
  // The value first: without it the font would be gone at the next sign-in.
  if (auto set = calls_->set_font_value(registry_name, font); !set) return tl::unexpected(std::move(set.error()));
  // A count of 0 is only logged: the value is already stored, so the registration still counts as
  // done.
  if (calls_->add_font_resource(font) == 0) {
    spdlog::warn("AddFontResourceW meldet 0 Schriften für {}", path_text(font));
  }
  changed_.store(true);
  return std::string(registry_name);
}

tl::expected<void, OsError> WindowsFontRegistry::unregister_user_font(const fs::path& font,
                                                                      const std::optional<std::string>& registry_name) {
  // A font that is not loaded is no error.
  calls_->remove_font_resource(font);
  // Without a recorded name there is no value to delete. One that is already gone is accepted, so
  // an undo can be repeated.
  if (registry_name) {
    auto deleted = calls_->delete_font_value(*registry_name);
    if (!deleted && deleted.error().kind != OsErrorKind::NotFound) return tl::unexpected(std::move(deleted.error()));
  }
  changed_.store(true);
  return {};
}

// The exchange reads and clears the flag in one step, so a change flagged after it is kept for the
// next call.
void WindowsFontRegistry::broadcast_font_change() {
  if (changed_.exchange(false)) calls_->send_font_change();
}

#ifdef _WIN32

namespace {

class RealFontSystemCalls final : public FontSystemCalls {
 public:
  tl::expected<void, OsError> set_font_value(std::string_view name, const fs::path& font) override {
    HKEY key = nullptr;
    if (auto opened = open(key); !opened) return opened;
    const std::wstring value_name = platform::widen(name);
    // For the 8 characters of "C:\a.ttf" the size below is (8 + 1) * 2 = 18 bytes.
    const std::wstring data = font.wstring();
    // The size counts the terminating zero.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS set = ::RegSetValueExW(key, value_name.c_str(), 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    ::RegCloseKey(key);
    // The registry call returns its status directly, so closing the key first loses no error and
    // covers both outcomes.
    if (set != ERROR_SUCCESS) return tl::unexpected(OsError::from_windows(static_cast<unsigned long>(set)));
    return {};
  }

  tl::expected<void, OsError> delete_font_value(std::string_view name) override {
    HKEY key = nullptr;
    if (auto opened = open(key); !opened) return opened;
    const std::wstring value_name = platform::widen(name);
    const LSTATUS deleted = ::RegDeleteValueW(key, value_name.c_str());
    ::RegCloseKey(key);
    if (deleted != ERROR_SUCCESS) return tl::unexpected(OsError::from_windows(static_cast<unsigned long>(deleted)));
    return {};
  }

  int add_font_resource(const fs::path& font) override { return ::AddFontResourceW(font.wstring().c_str()); }

  void remove_font_resource(const fs::path& font) override { (void)::RemoveFontResourceW(font.wstring().c_str()); }

  // The limit of 1000 ms applies to each window, and hung windows are given up early, so one stuck
  // program cannot block the caller for good.
  void send_font_change() override {
    DWORD_PTR result = 0;
    (void)::SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
  }

 private:
  // On success the caller owns the key and must close it; on failure there is nothing to close.
  static tl::expected<void, OsError> open(HKEY& key) {
    const std::wstring path(kUserFontsKey);
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key);
    if (opened != ERROR_SUCCESS) return tl::unexpected(OsError::from_windows(static_cast<unsigned long>(opened)));
    return {};
  }
};

}  // namespace

std::shared_ptr<FontSystemCalls> real_font_system_calls() { return std::make_shared<RealFontSystemCalls>(); }

#endif

}  // namespace veltro::win
