/*
 * Checks helpers that turn free text into file names, recognise reserved and system folders,
 * shorten paths for display and read well-known folders from the environment. Most tests run a
 * table of rows through one loop, and the label of a row is printed when it fails. Where platforms
 * differ, the tests pass in the operating system or path flavour, so Windows rules can be tested
 * on another host. The environment tests change variables of the whole process, which their
 * fixture restores after each test.
 */
#include "paths/names.hpp"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;

struct SanitizeCase {
  const char* label;
  std::string text;
  std::string expected;
};

// The rows fix the order of the steps. Control and forbidden characters become hyphens before the
// ends are trimmed, so a tab at the start gives -ab and not ab. Leading dots go first and white
// space second, in one pass each: ". .abc" loses its dot, then its space, and keeps the second
// dot. Device names are looked for after that, which is why ..aux ends as _aux. A text with
// nothing left becomes Unbenannt.
TEST(SanitizeFileName, StepsInOrder) {
  // After 119 one-byte letters the next character meets the limit of 120 bytes. The two bytes of ä
  // would end at 121, so it is dropped whole. A space or dot as byte 120 survives the cut and is
  // then trimmed off.
  const std::string letters119(119, 'a');
  const std::vector<SanitizeCase> cases = {
      {"plain", "Entwurf", "Entwurf"},
      {"empty", "", "Unbenannt"},
      {"three spaces", "   ", "Unbenannt"},
      {"three dots", "...", "Unbenannt"},
      {"dots and spaces", ". . .", "Unbenannt"},
      {"white space only", "\u00A0\u3000", "Unbenannt"},
      {"three question marks", "???", "---"},
      {"forbidden characters become hyphens", "Entwurf: Final?", "Entwurf- Final-"},
      {"every forbidden character", "a\"*/:<>?\\|b", "a---------b"},
      {"tab inside", "a\tb", "a-b"},
      {"tab at the start", "\tab", "-ab"},
      {"tab at the end", "ab\t", "ab-"},
      {"line break and c1 control", "a\nb\u0085c", "a-b-c"},
      {"leading dot removed", ".versteckt", "versteckt"},
      {"trailing dots and spaces", "Name. . ", "Name"},
      {"leading space kept after leading dots", ". .abc", ".abc"},
      {"white space at both ends", "\u2003 Bild \u00A0", "Bild"},
      {"no-break space before a trailing dot", "Bild\u00A0.", "Bild"},
      {"device name", "CON", "_CON"},
      {"device name with extension", "lpt1.txt", "_lpt1.txt"},
      {"full-width device name", "\uFF2E\uFF35\uFF2C", "_\uFF2E\uFF35\uFF2C"},
      {"longer word", "CONSOLE", "CONSOLE"},
      {"device name after removed dots", "..aux", "_aux"},
      {"200 letters", std::string(200, 'b'), std::string(120, 'b')},
      {"two-byte character goes whole", letters119 + "\u00E4", letters119},
      {"cut leaves a space", letters119 + " und mehr", letters119},
      {"cut leaves a dot", letters119 + ".txt", letters119},
      {"120 bytes of three-byte characters",
       [] {
         // The character takes three bytes in UTF-8, so 41 of them make 123 bytes; the cut keeps
         // 40, which is exactly 120.
         std::string s;
         for (int i = 0; i < 41; ++i) s += "\u20AC";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\u20AC";
         return s;
       }()},
      {"invalid byte becomes the replacement character", "a\xFFz", "a\uFFFDz"},
      {"umlauts kept", "Übersicht März", "Übersicht März"},
  };
  for (const auto& c : cases) {
    const std::string name = sanitize_file_name(c.text);
    EXPECT_EQ(name, c.expected) << c.label;
    // A cleaned name must also pass the strict component check, or split_rel_path would refuse a
    // name made here. The cut at 120 bytes stays below the 240 that check accepts.
    EXPECT_TRUE(check_path_component(name).has_value()) << c.label;
  }
}

struct ReservedCase {
  const char* label;
  std::string rel;
  bool expected;
};

// The path is split at both kinds of slash, and empty parts in front are skipped, so //.veltro//x
// counts. A dot is not skipped: in ./.veltro the top component is the dot. Letter case, trailing
// dots and trailing spaces make no difference. In the alias form, one or more digits and nothing
// else must follow the tilde.
TEST(IsAppReservedPath, OnlyTheTopComponentCounts) {
  const std::vector<ReservedCase> cases = {
      {"own folder", ".veltro", true},
      {"inside it", ".veltro/meta/a.json", true},
      {"leading slash", "/.veltro", true},
      {"backslashes and upper case", "\\.VELTRO\\x", true},
      {"trailing dot and space", ".veltro. ", true},
      {"short-name alias", "VELTRO~1", true},
      {"alias with two digits", "veltro~12/x", true},
      {"doubled separators", "//.veltro//x", true},
      {"alias without digit", "veltro~", false},
      {"alias with a letter", "veltro~1a", false},
      {"longer name", ".veltro2", false},
      {"leading space", " .veltro", false},
      {"deeper down", "Motive/.veltro/x", false},
      {"dot component first", "./.veltro", false},
      {"parent first", "../.veltro", false},
      {"empty", "", false},
      {"separators only", "//\\", false},
      {"non-ascii letters are not folded", ".v\u0395ltro", false},
      {"combining accent composes into the last letter", ".veltro\u0301", false},
      {"combining accent after the dot", ".veltro.\u0301", false},
  };
  for (const auto& c : cases) {
    // In the two accent rows the mark joins the character before it. The name then ends in a
    // different letter, or in a dot that no longer counts as a trailing dot to be dropped.
    EXPECT_EQ(is_app_reserved_path(c.rel), c.expected) << c.label;
  }
}

using Texts = std::vector<std::string>;

struct SystemDirCase {
  const char* label;
  std::string path;
  bool expected;
};

// A folder marks itself and what lies below it, compared by whole components, so C:\WindowsApps is
// not under C:\Windows. Letter case and the kind of slash do not matter. The verbatim prefix is
// removed even when it is repeated, and an empty path or a bare drive counts as a system folder.
// The built-in folders are bound to drive C, so E:\Windows is an ordinary one.
TEST(IsSystemDir, WindowsRule) {
  const std::vector<std::string> further = {"D:\\Programme\\"};
  const std::vector<SystemDirCase> cases = {
      {"system32", "C:\\Windows\\System32", true},
      {"program files any case", "c:/PROGRAM FILES/x", true},
      {"program files x86", "C:\\Program Files (x86)", true},
      {"program data", "C:\\ProgramData", true},
      {"verbatim prefix", "\\\\?\\C:\\Windows", true},
      {"repeated verbatim prefix", "\\\\?\\\\\\?\\C:\\Windows\\", true},
      {"drive root", "C:\\", true},
      {"drive only", "D:", true},
      {"slash", "/", true},
      {"empty", "", true},
      {"windows apps", "C:\\WindowsApps", false},
      {"program files alt", "C:\\Program Files-alt", false},
      {"user folder", "C:\\Users\\nutzer", false},
      {"unc share", "\\\\server\\share", false},
      {"windows on another drive", "E:\\Windows", false},
      {"further folder", "d:\\programme\\Werkzeug", true},
      {"further folder itself", "D:/Programme", true},
      {"further folder prefix only", "D:\\Programme2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_system_dir(c.path, Os::Windows, further), c.expected) << c.label;
  }
}

TEST(IsSystemDir, WindowsRuleLowerCasesFullUnicode) {
  // Full lower-casing: the further folder and the path differ only in case.
  EXPECT_TRUE(is_system_dir("D:\\ÄPPS\\x", Os::Windows, Texts{"d:\\äpps"}));
  // The verbatim prefix is removed from the path, not from further folders.
  EXPECT_FALSE(is_system_dir("D:\\Tools", Os::Windows, Texts{"\\\\?\\D:\\Tools"}));
  // An empty further folder marks nothing.
  EXPECT_FALSE(is_system_dir("\\Daten", Os::Windows, Texts{"\\"}));
}

TEST(IsSystemDir, UnixRule) {
  const std::vector<SystemDirCase> cases = {
      {"root", "/", true},
      {"empty", "", true},
      {"usr", "/usr", true},
      {"usr trailing slash", "/usr/", true},
      {"below usr", "/usr/local/x", true},
      {"library fonts", "/Library/Fonts", true},
      {"system", "/System", true},
      {"etc", "/etc", true},
      {"lib64", "/lib64/x", true},
      {"backslashes count as slashes", "\\etc\\x", true},
      {"home", "/home/nutzer", false},
      {"prefix only", "/usrdata", false},
      {"case counts", "/library", false},
      {"lower-case system", "/system", false},
      {"relative", "usr", false},
  };
  for (Os os : {Os::Linux, Os::Macos}) {
    for (const auto& c : cases) {
      // /home is passed as a further folder, yet /home/nutzer must stay false: further folders
      // have no effect under the Unix rule. Both systems share one list, so /Library also counts
      // on Linux.
      EXPECT_EQ(is_system_dir(c.path, os, Texts{"/home"}), c.expected) << c.label << " " << variant_name(os);
    }
  }
}

// The rule follows the Os argument and not the host. On a POSIX host E:\Tools\a is a single file
// name to std::filesystem, so the match has to come from the text of the path.
TEST(IsSystemDir, PathOverload) {
  EXPECT_TRUE(is_system_dir(fs::path("/usr/share"), Os::Linux, {}));
  EXPECT_FALSE(is_system_dir(fs::path("/home/nutzer"), Os::Linux, {}));
  EXPECT_TRUE(is_system_dir(fs::path("E:\\Tools\\a"), Os::Windows, {fs::path("e:\\tools")}));
}

struct DisplayCase {
  const char* label;
  std::string path;
  std::string expected;
};

TEST(DisplayPath, ShowsNoControlCharacters) {
  EXPECT_EQ(display_path("/home/nutzer/Bild\n\x1B[2J.png", "/home/nutzer", PathFlavour::Posix),
            "~/Bild\xEF\xBF\xBD\xEF\xBF\xBD[2J.png");
  // The explicit length of 8 keeps the zero byte, where a plain literal would end. The expected
  // text is split before b because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(display_path(std::string("/srv/a\0b", 8), std::nullopt, PathFlavour::Posix), "/srv/a\xEF\xBF\xBD" "b");
}

TEST(DisplayPath, WindowsFlavour) {
  const std::string home = "C:\\Users\\nutzer";
  const std::vector<DisplayCase> cases = {
      {"home itself", "C:\\Users\\nutzer", "~"},
      {"home with separator", "C:\\Users\\nutzer\\", "~"},
      {"file below", "C:\\Users\\nutzer\\Bilder\\a.png", "~\\Bilder\\a.png"},
      {"drive letter case", "c:\\Users\\nutzer\\x", "~\\x"},
      {"trailing separator", "C:\\Users\\nutzer\\Bilder\\", "~\\Bilder"},
      {"slashes", "C:/Users/nutzer/Bilder/a.png", "~\\Bilder/a.png"},
      {"repeated separators and dots", "C:\\\\Users\\.\\nutzer\\\\.\\Bilder\\.", "~\\Bilder"},
      {"inner separators unchanged", "C:\\Users\\nutzer\\a//b\\c", "~\\a//b\\c"},
      {"other letter case", "C:\\users\\nutzer\\x", "C:\\users\\nutzer\\x"},
      {"longer name", "C:\\Users\\nutzer2\\x", "C:\\Users\\nutzer2\\x"},
      {"other drive", "D:\\Daten", "D:\\Daten"},
      {"parent", "C:\\Users", "C:\\Users"},
      {"no root", "C:Users\\nutzer", "C:Users\\nutzer"},
      {"unc", "\\\\Users\\nutzer", "\\\\Users\\nutzer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_path(c.path, home, PathFlavour::Windows), c.expected) << c.label;
  }
  EXPECT_EQ(display_path("C:\\Users\\nutzer\\x", "c:/users/../users/nutzer", PathFlavour::Windows),
            "C:\\Users\\nutzer\\x");
  EXPECT_EQ(display_path("C:\\Users\\nutzer\\x", "c:/Users/nutzer/", PathFlavour::Windows), "~\\x");
  EXPECT_EQ(display_path("\\\\srv\\share\\a", "\\\\srv\\share", PathFlavour::Windows), "~\\a");
  // Two leading backslashes name a share, one only the root of the current drive, so the same
  // names behind them do not match.
  EXPECT_EQ(display_path("\\srv\\share\\a", "\\\\srv\\share", PathFlavour::Windows), "\\srv\\share\\a");
}

TEST(DisplayPath, PosixFlavour) {
  const std::string home = "/home/nutzer";
  const std::vector<DisplayCase> cases = {
      {"home itself", "/home/nutzer", "~"},
      {"home with separator", "/home/nutzer/", "~"},
      {"file below", "/home/nutzer/Bilder/a.png", "~/Bilder/a.png"},
      {"repeated separators and dots", "//home/./nutzer//Bilder/./", "~/Bilder"},
      {"backslash is a name character", "/home/nutzer\\x", "/home/nutzer\\x"},
      {"case counts", "/home/Nutzer/x", "/home/Nutzer/x"},
      {"longer name", "/home/nutzer2/x", "/home/nutzer2/x"},
      {"relative", "home/nutzer/x", "home/nutzer/x"},
      {"outside", "/etc/x", "/etc/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_path(c.path, home, PathFlavour::Posix), c.expected) << c.label;
  }
}

TEST(DisplayPath, WithoutHomeEveryPathStays) {
  for (const char* p : {"/home/nutzer", "C:\\Users\\nutzer\\x", "", "~"}) {
    EXPECT_EQ(display_path(p, std::nullopt, PathFlavour::Windows), p);
    EXPECT_EQ(display_path(p, std::nullopt, PathFlavour::Posix), p);
    EXPECT_EQ(display_path(fs::path(p), std::nullopt), p);
  }
}

TEST(DisplayPath, PathOverloadsUseTheNativeFlavour) {
  const std::optional<fs::path> home = fs::path("/home/nutzer");
  EXPECT_EQ(display_path(fs::path("/home/nutzer/a/b.txt"), home), "~/a/b.txt");
  EXPECT_EQ(display_path(fs::path("/home/nutzer"), home), "~");
  EXPECT_EQ(display_path(fs::path("/home/nutzer/bad\xFF"), home), "~/bad\uFFFD");
  EXPECT_EQ(paths_for_display({"/home/nutzer/x", "/srv/y", "/home/nutzer"}, home),
            (std::vector<std::string>{"~/x", "/srv/y", "~"}));
  EXPECT_EQ(paths_for_display({"/home/nutzer/x"}, std::nullopt), std::vector<std::string>{"/home/nutzer/x"});
  EXPECT_TRUE(paths_for_display({}, home).empty());
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  void set(const char* name, const char* value) {
    // Only the first call for a name saves the old value. One test sets ProgramFiles three times;
    // saving on each call would put a test value back at the end.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The text is copied because a later setenv may invalidate the pointer from getenv. nullopt
      // records that the variable was unset, which differs from empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, ProgramFilesFoldersInOrderEachOnce) {
  set("ProgramFiles", "C:\\Program Files");
  set("ProgramFiles(x86)", "");
  set("ProgramW6432", "C:\\Program Files");
  EXPECT_EQ(collect_system_dirs().program_files, std::vector<fs::path>{"C:\\Program Files"});

  set("ProgramFiles", nullptr);
  set("ProgramFiles(x86)", "/x86");
  set("ProgramW6432", "/w64");
  EXPECT_EQ(collect_system_dirs().program_files, (std::vector<fs::path>{"/x86", "/w64"}));

  // Equal as paths, not as texts.
  set("ProgramFiles", "/pf//a");
  set("ProgramFiles(x86)", "/pf/a");
  set("ProgramW6432", nullptr);
  // fs::path compares by components, so the doubled slash makes no difference and the second
  // folder counts as a duplicate.
  EXPECT_EQ(collect_system_dirs().program_files, std::vector<fs::path>{"/pf//a"});
}

// The test sets or removes the variables itself, because the machine running it may define some of
// them.
TEST_F(EnvironmentTest, OtherFolders) {
  set("ProgramFiles", nullptr);
  set("ProgramFiles(x86)", nullptr);
  set("ProgramW6432", nullptr);
  set("APPDATA", "/a");
  set("LOCALAPPDATA", nullptr);
  set("XDG_CONFIG_HOME", "/cfg");
  set("XDG_DATA_HOME", "");
  set("HOME", "/home/test");
  const SystemDirs dirs = collect_system_dirs();
  EXPECT_TRUE(dirs.program_files.empty());
  EXPECT_EQ(dirs.appdata, fs::path("/a"));
  EXPECT_EQ(dirs.local_appdata, std::nullopt);
  EXPECT_EQ(dirs.xdg_config_home, fs::path("/cfg"));
  // An empty value counts as absent, just like the unset LOCALAPPDATA above.
  EXPECT_EQ(dirs.xdg_data_home, std::nullopt);
  EXPECT_EQ(dirs.home, fs::path("/home/test"));
}

TEST(HostOs, IsThisSystem) {
#if defined(_WIN32)
  EXPECT_EQ(host_os(), Os::Windows);
#elif defined(__APPLE__)
  EXPECT_EQ(host_os(), Os::Macos);
#else
  EXPECT_EQ(host_os(), Os::Linux);
#endif
}

}  // namespace
}  // namespace veltro
