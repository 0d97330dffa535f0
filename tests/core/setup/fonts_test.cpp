/*
 * Checks how user fonts are registered and how a batch of changes ends in a single notification,
 * for the Windows registry and for fontconfig. Fakes record the system calls, so the tests compare
 * what was called and in which order. Both registries remember that something changed until the
 * next broadcast, which makes a broadcast without a change do nothing.
 */
#include "setup/fonts.hpp"

#include <gtest/gtest.h>

#include "../jobs/job_test_support.hpp"
#include "setup/fonts_win.hpp"
#include "setup_fakes.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

using FakeCalls = test::FakeFontCalls;

TEST(WindowsUserFonts, RegistersInTheRegistryAndAtOnceAndBroadcastsOncePerBatch) {
  // The test keeps its own share of the fake, so it can read the call log while the registry uses
  // it.
  auto calls = std::make_shared<FakeCalls>();
  win::WindowsFontRegistry registry(calls);
  registry.broadcast_font_change();  // right after start: nothing changed
  EXPECT_TRUE(calls->calls.empty());

  const fs::path a = "C:/Users/u/AppData/Local/Microsoft/Windows/Fonts/A.ttf";
  const fs::path b = "C:/Users/u/AppData/Local/Microsoft/Windows/Fonts/B.ttf";
  EXPECT_EQ(registry.register_user_font(a, "Brand A (TrueType)"), "Brand A (TrueType)");
  ASSERT_TRUE(registry.register_user_font(b, "Brand B"));
  ASSERT_TRUE(registry.unregister_user_font(a, std::string("Brand A (TrueType)")));
  registry.broadcast_font_change();
  registry.broadcast_font_change();
  // Order matters here: the value is set before the font is added, and the font is removed before
  // its value is deleted. The second broadcast adds nothing because the first used up the pending
  // change.
  EXPECT_EQ(calls->calls, (std::vector<std::string>{"set Brand A (TrueType)=" + a.string(), "add " + a.string(),
                                                    "set Brand B=" + b.string(), "add " + b.string(),
                                                    "remove " + a.string(), "delete Brand A (TrueType)",
                                                    "WM_FONTCHANGE"}));
}

TEST(WindowsUserFonts, EdgeCasesOfRegistering) {
  const fs::path font = "C:/f/A.ttf";
  {
    // Not a font the system knows: the value stays, a warning, still success.
    auto calls = std::make_shared<FakeCalls>();
    calls->fonts_added = 0;
    win::WindowsFontRegistry registry(calls);
    // The capture has to exist before the registration that logs the warning.
    test::LogCapture log;
    EXPECT_EQ(registry.register_user_font(font, "A"), "A");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning AddFontResourceW meldet 0 Schriften für " + font.string()}));
    registry.broadcast_font_change();
    EXPECT_EQ(calls->calls.back(), "WM_FONTCHANGE");
  }
  {
    // The key cannot be opened: the error, and no change to broadcast.
    auto calls = std::make_shared<FakeCalls>();
    calls->open_error = OsError::from_windows(5, "Zugriff verweigert");
    win::WindowsFontRegistry registry(calls);
    auto registered = registry.register_user_font(font, "A");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().kind, OsErrorKind::PermissionDenied);
    registry.broadcast_font_change();
    // Opening the key comes first, so its failure leaves no add call either.
    EXPECT_TRUE(calls->calls.empty());
  }
  {
    // A value deleted by hand, or no name at all, still unregisters.
    auto calls = std::make_shared<FakeCalls>();
    calls->value_missing = true;
    win::WindowsFontRegistry registry(calls);
    EXPECT_TRUE(registry.unregister_user_font(font, std::string("A")));
    EXPECT_TRUE(registry.unregister_user_font(font, std::nullopt));
    registry.broadcast_font_change();
    // Neither call logs a delete, but both still remove the font, and that counts as a change to
    // broadcast.
    EXPECT_EQ(calls->calls, (std::vector<std::string>{"remove " + font.string(), "remove " + font.string(),
                                                      "WM_FONTCHANGE"}));
  }
}

TEST(FontconfigUserFonts, RefreshesTheCacheOfTheChangedFoldersOncePerBatch) {
  test::TempDir dir;
  const fs::path fonts = dir.path() / "data" / "fonts" / "veltro";
  // The files must really exist, because registering checks for them.
  test::put_file(fonts / "A.ttf", "a");
  test::put_file(fonts / "B.otf", "b");
  auto runner = std::make_shared<test::BlenderRunner>();
  FontconfigRegistry registry(runner, fs::path("/usr/bin/fc-cache"));

  registry.broadcast_font_change();
  EXPECT_TRUE(runner->calls().empty());
  EXPECT_EQ(registry.register_user_font(fonts / "A.ttf", "Brand A"), "Brand A");
  ASSERT_TRUE(registry.register_user_font(fonts / "B.otf", "Brand B"));
  // A file that is not there is no font.
  EXPECT_FALSE(registry.register_user_font(fonts / "missing.ttf", "M"));
  registry.broadcast_font_change();
  registry.broadcast_font_change();
  // Two fonts in one folder and two broadcasts give one run, with the folder as its argument
  // instead of the font files.
  ASSERT_EQ(runner->calls().size(), 1u);
  EXPECT_EQ(runner->calls()[0].program, fs::path("/usr/bin/fc-cache"));
  EXPECT_EQ(runner->calls()[0].args, (std::vector<std::string>{fonts.string()}));

  // Removing the fonts of a folder that is gone needs no refresh of it.
  ASSERT_TRUE(registry.unregister_user_font(dir.path() / "gone" / "C.ttf", std::nullopt));
  registry.broadcast_font_change();
  // The count is still the one from the earlier batch.
  EXPECT_EQ(runner->calls().size(), 1u);
}

}  // namespace
}  // namespace veltro
