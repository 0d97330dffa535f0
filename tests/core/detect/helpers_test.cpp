/*
 * Pins down the text helpers that detection is built on: picking versions out of text, joining and
 * comparing paths of either flavour, and matching shell-style patterns. They work on strings
 * alone, so Windows rules are tested on whichever system runs the tests. Most checks are tables of
 * input and expected result, and each loop prints the failing input.
 */
#include <gtest/gtest.h>

#include "detect/env.hpp"
#include "detect/glob.hpp"
#include "detect/text_path.hpp"

namespace veltro {
namespace {

TEST(ExtractVersion, TakesTheFirstVersionShapedPiece) {
  struct Case {
    std::string_view text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Blender 4.2 LTS", "4.2"},
      {"blender-4.2.1-linux-x64", "4.2.1"},
      {"5.2.2.100", "5.2.2.100"},
      {"1.2.3.4.5", "1.2.3.4"},
      {"3.6.", "3.6"},
      {"v10x2.5", "2.5"},
      {"1.x then 2.5 later", "2.5"},
      {"123", std::nullopt},
      {".5", std::nullopt},
      {"", std::nullopt},
      // The version lines the programs print on Debian.
      {"Inkscape 1.2.2 (b0a8486541, 2022-12-01)", "1.2.2"},
      {"Blender 3.4.1\n\tbuild date: 2023-02-05\n", "3.4.1"},
      {"krita 5.1.5", "5.1.5"},
      {"kdenlive 22.12.3", "22.12.3"},
      {"krita-5.2.2-x86_64.AppImage", "5.2.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_version(c.text), c.want) << c.text;
}

TEST(DetectPaths, ExpandHomeAndJoinSlashPath) {
  const std::optional<std::filesystem::path> home = std::filesystem::path("/home/anna");
  EXPECT_EQ(expand_home("~", home), "/home/anna");
  EXPECT_EQ(expand_home("~/", home), "/home/anna");
  EXPECT_EQ(expand_home("~/Apps/x", home), "/home/anna/Apps/x");
  // A backslash after the tilde counts as a separator too.
  EXPECT_EQ(expand_home("~\\Apps/x", home), "/home/anna/Apps/x");
  // Only the tilde is removed and the rest is joined to the home folder; abc is not read as a user
  // name.
  EXPECT_EQ(expand_home("~abc", home), "/home/anna/abc");
  EXPECT_EQ(expand_home("/opt/x", home), "/opt/x");
  // With no home folder known, the text comes back unchanged.
  EXPECT_EQ(expand_home("~/x", std::nullopt), "~/x");

  EXPECT_EQ(join_slash_path("/opt/P", "bin//blender"), "/opt/P/bin/blender");
  EXPECT_EQ(join_slash_text("C:\\P", "bin//blender.exe", PathFlavour::Windows), "C:\\P\\bin\\blender.exe");
  // The base's trailing separator is not doubled, and empty pieces vanish, but a "." is kept,
  // unlike in normalize_path_text.
  EXPECT_EQ(join_slash_text("C:\\P\\", "/a/./b/", PathFlavour::Windows), "C:\\P\\a\\.\\b");
}

TEST(DetectPaths, SplitsPathListsByPlatformRules) {
  using P = std::vector<std::filesystem::path>;
  // Empty pieces are dropped, although shells traditionally read them as the current folder.
  EXPECT_EQ(split_path_list("/usr/local/bin:/usr/bin::/bin", Os::Linux), (P{"/usr/local/bin", "/usr/bin", "/bin"}));
  // Quotes protect the semicolon inside an entry and are then removed.
  EXPECT_EQ(split_path_list("C:\\a;\"C:\\b;c\";;C:\\d", Os::Windows), (P{"C:\\a", "C:\\b;c", "C:\\d"}));
  EXPECT_TRUE(split_path_list("", Os::Linux).empty());
}

TEST(TextPath, NormalisesAndComparesByComponents) {
  constexpr auto W = PathFlavour::Windows;
  constexpr auto X = PathFlavour::Posix;
  EXPECT_EQ(normalize_path_text("C:/Program Files//Blender\\.\\blender.exe\\", W),
            "C:\\Program Files\\Blender\\blender.exe");
  EXPECT_EQ(normalize_path_text("/usr//bin/./krita/", X), "/usr/bin/krita");
  // ".." stays, since folding it away as text would name another place if /opt/a were a symbolic
  // link.
  EXPECT_EQ(normalize_path_text("/opt/a/../b", X), "/opt/a/../b");
  EXPECT_TRUE(path_is_within("C:\\Apps\\Blender", "C:\\Apps\\Blender\\blender.exe", W));
  // A folder counts as within itself, with or without a trailing separator.
  EXPECT_TRUE(path_is_within("C:\\Apps\\Blender\\", "C:\\Apps\\Blender", W));
  // A plain prefix test would say yes here; comparing whole components does not.
  EXPECT_FALSE(path_is_within("C:\\Apps\\Blender", "C:\\Apps\\Blender 4.2\\blender.exe", W));
  EXPECT_EQ(path_parent("C:\\Apps\\Krita\\bin\\krita.exe", W), "C:\\Apps\\Krita\\bin");
  EXPECT_EQ(path_file_name("C:\\Apps\\Blender 4.2", W), "Blender 4.2");
  EXPECT_EQ(path_file_name("C:\\", W), std::nullopt);
  EXPECT_EQ(path_file_name("/opt/..", X), std::nullopt);
  EXPECT_TRUE(path_is_absolute("C:\\x", W));
  // Without a drive or a server share, a leading slash does not make a Windows path absolute.
  EXPECT_FALSE(path_is_absolute("/snap/bin/krita", W));
  EXPECT_FALSE(path_is_absolute("Windows", W));
  EXPECT_TRUE(path_is_absolute("\\\\server\\share\\x", W));
}

TEST(Glob, MatchesWholeNamesShellStyle) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  };
  // Patterns must cover the whole name and respect case. "Blender *" needs the blank, so the bare
  // name fails, and ? takes one character even when it is two bytes long.
  const Case cases[] = {
      {"krita-*.AppImage", "krita-5.2.2-x86_64.AppImage", true},
      {"krita-*.AppImage", "Krita-5.2.2-x86_64.AppImage", false},
      {"krita-*.AppImage", "krita-5.2.2.AppImage.zs-old", false},
      {"Blender *", "Blender 4.2", true},
      {"Blender *", "Blender", false},
      {"Blender ?.?", "Blender 4.2", true},
      {"[Bb]lender*", "blender-4.2", true},
      {"[!b]lender*", "blender-4.2", false},
      {"{krita,kdenlive}-*.AppImage", "kdenlive-25.12.AppImage", true},
      {"a?c", "a\xC3\xA4" "c", true},  // one character, two bytes
  };
  for (const auto& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.name), c.want) << c.pattern << " ~ " << c.name;
  }
  for (std::string_view bad : {"krita-[0-9.AppImage", "{a,b", "a}b", "x\\"}) {
    EXPECT_FALSE(GlobPattern::compile(bad)) << bad;
  }
}

TEST(Glob, DoubleStarFoldersMayBeEmptyAndRefusalsSayWhy) {
  struct Case {
    std::string_view pattern, path;
    bool want;
  };
  const Case cases[] = {
      {"**/app.exe", "app.exe", true},
      {"**/app.exe", "a/b/app.exe", true},
      {"a/**/b.exe", "a/b.exe", true},
      {"a/**/b.exe", "a/x/y/b.exe", true},
      {"a/**/b.exe", "ab.exe", false},
      {"x**/b.exe", "b.exe", false},
      {"\\**/b.exe", "b.exe", false},
      {"{bin,**}/b.exe", "b.exe", true},
  };
  for (const auto& c : cases) {
    auto glob = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.path), c.want) << c.pattern << " ~ " << c.path;
  }
  // The patterns that compile refuses are refused by parse as well, which adds the reason as text.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"krita-[0-9.AppImage", "[ ohne schließende ]"},
      {"{a,b", "{ und } passen nicht zusammen"},
      {"a}b", "{ und } passen nicht zusammen"},
      {"x\\", "\\ am Ende des Musters"},
  };
  for (const auto& [pattern, why] : bad) {
    auto glob = GlobPattern::parse(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_EQ(glob.error(), why) << pattern;
  }
}

}  // namespace
}  // namespace veltro
