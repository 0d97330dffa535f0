#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/temp_dir.hpp"
#include "launch/system_opener.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

TEST(FileUri, EncodesEveryByteOutsideThePathSet) {
  EXPECT_EQ(file_uri("/home/a/b.png"), "file:///home/a/b.png");
  // Left as they are, `#` and `?` would end the path and begin a fragment or a query; the slashes
  // stay, since they separate folders.
  EXPECT_EQ(file_uri("/home/Rova Rurir/x#1?.png"), "file:///home/Rova%20Rurir/x%231%3F.png");
  // `ü` is the two bytes C3 BC in UTF-8 and each is escaped by itself. A literal percent sign
  // becomes %25, or it would read as the start of an escape.
  EXPECT_EQ(file_uri("/tmp/jürgen/100%"), "file:///tmp/j%C3%BCrgen/100%25");
}

// What the opener asked of the desktop, one line per request.
struct FakeDesktop {
  std::vector<std::string> calls;
  // Read through `this` at call time, so a test can switch it on after the opener was built.
  bool bus_fails = false;

  // A hook left unset stands for a desktop without that service; spawn and find_program are set in
  // either case.
  DesktopServices services(bool with_bus, bool with_launcher) {
    DesktopServices s;
    if (with_bus) {
      s.show_items = [this](const std::string& uri) -> tl::expected<void, std::string> {
        calls.push_back("bus " + uri);
        if (bus_fails) return tl::unexpected(std::string("ServiceUnknown"));
        return {};
      };
    }
    if (with_launcher) {
      s.launch_uri = [this](const std::string& uri) -> tl::expected<void, std::string> {
        calls.push_back("launch " + uri);
        return {};
      };
    }
    s.spawn = [this](const std::vector<std::string>& argv) -> tl::expected<void, std::string> {
      std::string line = "spawn";
      // The brackets show where one argument ends: a path with a blank reads `[a b]`, two
      // arguments read `[a] [b]`.
      for (const auto& a : argv) line += " [" + a + "]";
      calls.push_back(line);
      return {};
    };
    // Answers without looking at the disk, so the result does not depend on xdg-open being
    // installed on the machine that runs the tests.
    s.find_program = [](std::string_view name) -> std::optional<fs::path> { return fs::path("/usr/bin") / name; };
    return s;
  }
};

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blank makes the two routes differ: escaped in the URI for the bus, unchanged in the
    // argument for spawn.
    folder_ = dir_.path() / "Mein Ordner";
    fs::create_directories(folder_);
    file_ = folder_ / "bild.png";
    ASSERT_TRUE(write_atomic(file_, "x"));
  }
  test::TempDir dir_;
  fs::path folder_;
  fs::path file_;
};

TEST_F(DesktopOpenerTest, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
  FakeDesktop desktop;
  DesktopOpener with_bus(desktop.services(true, true));
  ASSERT_TRUE(with_bus.reveal_item(file_));
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"bus " + file_uri(file_)});

  desktop.calls.clear();
  desktop.bus_fails = true;
  ASSERT_TRUE(with_bus.reveal_item(file_));
  // The bus request is recorded before it fails, so both attempts appear in order. The fallback
  // opens the folder that holds the file, not the file itself.
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"bus " + file_uri(file_),
                                                      "spawn [/usr/bin/xdg-open] [" + folder_.string() + "]"}));

  FakeDesktop plain;
  DesktopOpener without_bus(plain.services(false, false));
  ASSERT_TRUE(without_bus.reveal_item(file_));
  ASSERT_TRUE(without_bus.open_folder(folder_));
  EXPECT_EQ(plain.calls, (std::vector<std::string>{"spawn [/usr/bin/xdg-open] [" + folder_.string() + "]",
                                                    "spawn [/usr/bin/xdg-open] [" + folder_.string() + "]"}));
}

TEST_F(DesktopOpenerTest, MissingPathsAreRefusedBeforeAnythingStarts) {
  FakeDesktop desktop;
  DesktopOpener opener(desktop.services(true, true));
  const fs::path gone = dir_.path() / "weg";
  auto revealed = opener.reveal_item(gone);
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error(), "nicht vorhanden: " + gone.string());
  EXPECT_FALSE(opener.open_folder(gone));
  // Bus and launcher were both on offer, so an empty list shows that the path is checked before
  // either is asked.
  EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(DesktopOpenerTest, AddressesGoToTheUriHandlerOrAsOneArgumentOnly) {
  FakeDesktop desktop;
  DesktopOpener with_launcher(desktop.services(false, true));
  ASSERT_TRUE(with_launcher.open_url("https://example.org/a b"));
  DesktopOpener plain(desktop.services(false, false));
  ASSERT_TRUE(plain.open_url("https://example.org/?q=$(id)"));
  // An option-like text, plain http and a file URI are turned down; the list compared below has no
  // line for them.
  for (const char* refused : {"--help", "http://example.org/", "file:///etc/passwd"}) {
    EXPECT_FALSE(plain.open_url(refused)) << refused;
  }
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"launch https://example.org/a b",
                                                      "spawn [/usr/bin/xdg-open] [https://example.org/?q=$(id)]"}));
}

TEST_F(DesktopOpenerTest, NoXdgOpenIsAnError) {
  FakeDesktop desktop;
  DesktopServices services = desktop.services(false, false);
  // Replaces just the lookup, so the failure comes from not finding the program and not from
  // spawn.
  services.find_program = [](std::string_view) -> std::optional<fs::path> { return std::nullopt; };
  DesktopOpener opener(std::move(services));
  auto opened = opener.open_folder(folder_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "xdg-open nicht gefunden");
}

}  // namespace
}  // namespace veltro
