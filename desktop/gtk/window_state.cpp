/*
 * Turns a WindowState into JSON text and back, and moves that text to and from disk. Reading is
 * all or nothing: one member of the wrong type or out of range discards the whole text, while an
 * absent or null member leaves the default alone. For saving, the full text is built before the
 * atomic write starts.
 */
#include "gtk/window_state.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "util/fs.hpp"

namespace veltro::shell {

namespace {

void put_optional(json::Writer& w, std::string_view name, const std::optional<int>& v) {
  w.key(name);
  if (v) {
    w.number(static_cast<std::int64_t>(*v));
  } else {
    w.null();
  }
}

// An integer member that fits the window system's coordinates; false when
// present with the wrong type or out of range.
bool read_int(const nlohmann::json& doc, const char* name, int low, int high, std::optional<int>& out) {
  auto it = doc.find(name);
  // Absent and null both succeed with `out` untouched, so the null that put_optional writes for an
  // unknown position reads back as no position.
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  const auto v = it->get<std::int64_t>();
  // The range is checked on 64 bits before narrowing, so 4294967297 is refused instead of turning
  // into 1.
  if (v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

bool read_bool(const nlohmann::json& doc, const char* name, bool& out) {
  auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

std::string window_state_to_json(const WindowState& state) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("width", static_cast<std::int64_t>(state.width));
  w.member("height", static_cast<std::int64_t>(state.height));
  put_optional(w, "x", state.x);
  put_optional(w, "y", state.y);
  w.member("maximized", state.maximized);
  w.member("fullscreen", state.fullscreen);
  w.member("visible", state.visible);
  w.member("decorations", state.decorated);
  w.end_object();
  std::string text = w.take();
  text.push_back('\n');
  return text;
}

std::optional<WindowState> window_state_from_json(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value, which has to be ruled out before
  // any member is looked up.
  auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  WindowState state;
  // The size goes through locals because it may still be raised: a stored width of 800 is accepted
  // and becomes 1024, whereas 0 fails the read.
  std::optional<int> width;
  std::optional<int> height;
  if (!read_int(doc, "width", 1, kMaxWindowExtent, width)) return std::nullopt;
  if (!read_int(doc, "height", 1, kMaxWindowExtent, height)) return std::nullopt;
  if (!read_int(doc, "x", -kMaxWindowExtent, kMaxWindowExtent, state.x)) return std::nullopt;
  if (!read_int(doc, "y", -kMaxWindowExtent, kMaxWindowExtent, state.y)) return std::nullopt;
  if (!read_bool(doc, "maximized", state.maximized)) return std::nullopt;
  if (!read_bool(doc, "fullscreen", state.fullscreen)) return std::nullopt;
  if (!read_bool(doc, "visible", state.visible)) return std::nullopt;
  if (!read_bool(doc, "decorations", state.decorated)) return std::nullopt;
  // A position is only usable as a pair.
  if (state.x.has_value() != state.y.has_value()) {
    // x = 40 with y null ends as no position at all; size and flags are still kept.
    state.x.reset();
    state.y.reset();
  }
  if (width) state.width = std::max(*width, kMinWindowWidth);
  if (height) state.height = std::max(*height, kMinWindowHeight);
  return state;
}

std::filesystem::path window_state_path(const std::filesystem::path& config_dir) {
  return config_dir / std::string(kWindowStateFileName);
}

std::optional<WindowState> load_window_state(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  return window_state_from_json(*text);
}

bool save_window_state(const std::filesystem::path& path, const WindowState& state) {
  auto written = write_atomic(path, window_state_to_json(state));
  if (!written) {
    spdlog::warn("Fensterzustand nicht gespeichert: {}", io_error_text(written.error()));
    return false;
  }
  return true;
}

}  // namespace veltro::shell
