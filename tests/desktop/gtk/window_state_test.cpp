/*
 * Takes the window state to JSON text and back, then through a file. Text with a value of the
 * wrong type or out of range is refused as a whole, while missing keys keep their defaults and
 * sizes that are merely small are raised. Loading reports a missing and a damaged file the same
 * way, as no state.
 */
#include "gtk/window_state.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "util/fs.hpp"

namespace veltro::shell {
namespace {

TEST(WindowState, WritesEveryKeyAndReadsItBack) {
  WindowState placed;
  placed.width = 1500;
  placed.height = 900;
  placed.x = -20;
  placed.y = 40;
  WindowState maximized;
  maximized.maximized = true;
  WindowState fullscreen;
  fullscreen.fullscreen = true;
  fullscreen.width = kMinWindowWidth;
  fullscreen.height = kMinWindowHeight;

  // The fullscreen state sits exactly on the minimum size, so it also shows that reading does not
  // raise a size that is just large enough.
  for (const WindowState& state : {WindowState{}, placed, maximized, fullscreen}) {
    const std::string text = window_state_to_json(state);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto back = window_state_from_json(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, state) << text;
  }
  // Pins key order and indentation, and shows that values left at their defaults are written too.
  EXPECT_EQ(window_state_to_json(placed),
            "{\n  \"width\": 1500,\n  \"height\": 900,\n  \"x\": -20,\n  \"y\": 40,\n  \"maximized\": false,\n"
            "  \"fullscreen\": false,\n  \"visible\": true,\n  \"decorations\": true\n}\n");
  // An unset position is written as null, and null reads back as unset.
  EXPECT_NE(window_state_to_json(WindowState{}).find("\"x\": null"), std::string::npos);
}

TEST(WindowState, ReadingKeepsDefaultsRaisesSmallSizesAndRefusesBrokenFiles) {
  struct Case {
    const char* text;
    std::optional<WindowState> expected;
  };
  WindowState raised;
  raised.width = kMinWindowWidth;
  raised.height = kMinWindowHeight;
  // Only the lone x is dropped here; the width of 1300 from the same text is kept.
  WindowState unplaced;
  unplaced.width = 1300;
  WindowState maximized;
  maximized.maximized = true;
  // A width of 300 is raised but 0 is refused, as are a fraction, a quoted number and 1 in place
  // of true. Unknown keys such as "future" do no harm.
  const Case cases[] = {
      {"{}", WindowState{}},
      {R"({"width": 300, "height": 200})", raised},
      // A position is only usable as a pair.
      {R"({"width": 1300, "x": 10})", unplaced},
      {R"({"maximized": true, "future": [1, 2]})", maximized},
      {R"({"x": null, "y": null})", WindowState{}},
      {"[]", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {R"({"width": "1280"})", std::nullopt},
      {R"({"width": 1280.5})", std::nullopt},
      {R"({"width": 0})", std::nullopt},
      {R"({"height": 99999999})", std::nullopt},
      {R"({"maximized": 1})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_state_from_json(c.text), c.expected) << c.text;
  }
}

TEST(WindowState, FileLivesInTheConfigFolderAndSurvivesARestart) {
  test::TempDir dir;
  const auto path = window_state_path(dir.path() / "config");
  EXPECT_EQ(path.filename(), ".window-state.json");
  // Neither the file nor its folder exists yet.
  EXPECT_FALSE(load_window_state(path).has_value());

  WindowState state;
  state.width = 1400;
  state.x = 5;
  state.y = 6;
  state.fullscreen = true;
  ASSERT_TRUE(save_window_state(path, state));  // creates the config folder
  EXPECT_EQ(load_window_state(path), state);

  // A damaged file is not used (and is replaced at the next save).
  std::ofstream(path, std::ios::trunc) << "{\"width\":";
  EXPECT_FALSE(load_window_state(path).has_value());
  ASSERT_TRUE(save_window_state(path, WindowState{}));
  EXPECT_EQ(load_window_state(path), WindowState{});
}

}  // namespace
}  // namespace veltro::shell
