#pragma once

// The main window's size, position and maximized / full-screen flags, kept in
// ".window-state.json" in the config folder so the window reopens where and
// how it was left. Window-free, so the file rules are tested without a display.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// The window's size at first start and its lower bound, in logical pixels.
inline constexpr int kDefaultWindowWidth = 1280;
inline constexpr int kDefaultWindowHeight = 800;
inline constexpr int kMinWindowWidth = 1024;
inline constexpr int kMinWindowHeight = 680;

// Larger values than this are not a window a person left behind but a broken
// file; they are refused rather than handed to the window system.
inline constexpr int kMaxWindowExtent = 32768;

struct WindowState {
  // The size of the normal (not maximized, not full-screen) window.
  int width = kDefaultWindowWidth;
  int height = kDefaultWindowHeight;
  // The top-left corner of the normal window; none where the window system
  // does not tell (Wayland) or at first start: the window is then centred.
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;
  // Whether the window was visible and decorated when it was left; kept for
  // completeness of the file, the main window is always shown with its frame.
  bool visible = true;
  bool decorated = true;

  bool operator==(const WindowState&) const = default;
};

// The file's text: pretty JSON, two-space indent, one final line feed; keys
// "width", "height", "x", "y" (null when unknown), "maximized", "fullscreen",
// "visible", "decorations".
std::string window_state_to_json(const WindowState& state);

// Reads the text back. Unknown keys are skipped, missing ones keep their
// defaults; a size below the minimum is raised to it. None for text that is
// not a JSON object, a member of the wrong type or an absurd value.
std::optional<WindowState> window_state_from_json(std::string_view text);

// ".window-state.json" in `config_dir`.
std::filesystem::path window_state_path(const std::filesystem::path& config_dir);

// None when the file is missing or unusable (a broken file is simply
// replaced at the next save).
std::optional<WindowState> load_window_state(const std::filesystem::path& path);

// Writes the file atomically; false when that failed (logged as a warning).
bool save_window_state(const std::filesystem::path& path, const WindowState& state);

}  // namespace veltro::shell
