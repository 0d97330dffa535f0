/*
 * Checks the text rules for relative paths and the removal of Windows verbatim prefixes, without
 * touching the file system. The tests go from small to large: check_path_component judges one
 * name, split_rel_path looks at the whole text and then at its names, and join_rel_path puts the
 * names behind a root. A text can break several rules at once, so the tables also fix which
 * RelPathError is reported. The last test carries path and file errors over into CoreError.
 */
#include "paths/rel_path.hpp"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;

// The failure of a check, none when it passed.
std::optional<RelPathError> failure(const tl::expected<void, RelPathError>& result) {
  // As an optional, a passed check and each kind of failure can stand in the same table column and
  // be compared with one EXPECT_EQ.
  if (result) return std::nullopt;
  return result.error();
}

struct ComponentCase {
  const char* label;
  std::string component;
  std::optional<RelPathError> expected;
};

std::optional<RelPathError> ok() { return std::nullopt; }
RelPathError err(RelPathError e) { return e; }

// The rules apply in this order: empty or dot, parent, forbidden characters, length, trailing dot
// or space. Rows that break two rules pin it down. "a?." reports the question mark and not the
// dot; 240 letters plus a question mark report the character, although 241 bytes are too long; 240
// letters plus a dot report the length.
TEST(CheckPathComponent, FirstFailingRuleDecides) {
  const std::vector<ComponentCase> cases = {
      {"plain", "Bild.png", ok()},
      {"hidden name", ".hidden", ok()},
      {"unicode", "Übersicht – März", ok()},
      {"empty", "", err(RelPathError::CurrentDirOrEmpty)},
      {"dot", ".", err(RelPathError::CurrentDirOrEmpty)},
      {"dot dot", "..", err(RelPathError::ParentTraversal)},
      {"three dots", "...", err(RelPathError::TrailingDotOrSpace)},
      {"trailing dot", "name.", err(RelPathError::TrailingDotOrSpace)},
      {"trailing space", "name ", err(RelPathError::TrailingDotOrSpace)},
      {"trailing no-break space passes", "name\u00A0", ok()},
      {"colon", "a:b", err(RelPathError::InvalidChars)},
      {"question mark", "a?", err(RelPathError::InvalidChars)},
      {"pipe", "a|b", err(RelPathError::InvalidChars)},
      {"quote", "a\"b", err(RelPathError::InvalidChars)},
      {"star", "*", err(RelPathError::InvalidChars)},
      {"angle brackets", "<a>", err(RelPathError::InvalidChars)},
      {"slash", "a/b", err(RelPathError::InvalidChars)},
      {"backslash", "a\\b", err(RelPathError::InvalidChars)},
      {"nul", std::string("a\0b", 3), err(RelPathError::InvalidChars)},
      {"tab", "a\tb", err(RelPathError::InvalidChars)},
      {"delete", "a\x7F", err(RelPathError::InvalidChars)},
      {"c1 control", "a\u0085b", err(RelPathError::InvalidChars)},
      {"c1 last", "a\u009F", err(RelPathError::InvalidChars)},
      {"after c1 passes", "a\u00A1", ok()},
      {"invalid utf-8 byte is no control", "a\x85z", ok()},
      {"forbidden before trailing dot", "a?.", err(RelPathError::InvalidChars)},
      {"240 bytes", std::string(240, 'a'), ok()},
      {"241 bytes", std::string(241, 'a'), err(RelPathError::TooLong)},
      {"241 bytes with forbidden char", std::string(240, 'a') + "?", err(RelPathError::InvalidChars)},
      {"241 bytes ending in dot", std::string(240, 'a') + ".", err(RelPathError::TooLong)},
      {"con", "con", err(RelPathError::ReservedName)},
      {"CON", "CON", err(RelPathError::ReservedName)},
      {"Con.txt", "Con.txt", err(RelPathError::ReservedName)},
      {"several extensions", "LPT1.tar.gz", err(RelPathError::ReservedName)},
      {"COM0", "COM0", err(RelPathError::ReservedName)},
      {"COM9", "com9", err(RelPathError::ReservedName)},
      {"LPT0", "LPT0", err(RelPathError::ReservedName)},
      {"PRN", "prn.x", err(RelPathError::ReservedName)},
      {"AUX", "Aux", err(RelPathError::ReservedName)},
      {"NUL", "nul.json", err(RelPathError::ReservedName)},
      {"CONIN$ with extension", "CONIN$.log", err(RelPathError::ReservedName)},
      {"CONOUT$", "conout$", err(RelPathError::ReservedName)},
      {"CLOCK$", "Clock$", err(RelPathError::ReservedName)},
      {"spaces before the dot", "CON  .txt", err(RelPathError::ReservedName)},
      {"no-break space before the dot", "nul\u00A0.txt", err(RelPathError::ReservedName)},
      {"ideographic space at stem end", "AUX\u3000", err(RelPathError::ReservedName)},
      {"trailing no-break space", "CON\u00A0", err(RelPathError::ReservedName)},
      {"space before device name", " CON", ok()},
      {"longer word", "CONSOLE", ok()},
      {"COM10", "COM10", ok()},
      {"LPT", "LPT", ok()},
      {"CONIN without dollar", "CONIN", ok()},
      {"device name after the dot", "a.CON", ok()},
      {"full-width letters", "\uFF23\uFF2F\uFF2E", err(RelPathError::ReservedName)},
      {"full-width with extension", "\uFF4E\uFF55\uFF4C.txt", err(RelPathError::ReservedName)},
      {"superscript digit", "COM\u00B9", err(RelPathError::ReservedName)},
      {"superscript two", "lpt\u00B2.txt", err(RelPathError::ReservedName)},
      {"greek look-alike letter", "c\u03BFn", ok()},
  };
  for (const auto& c : cases) {
    // For device names the part before the first dot counts, so LPT1.tar.gz is refused and a.CON
    // passes. That part is compared without regard to case, without white space at its end and
    // with compatibility forms folded, which turns full-width letters into ASCII and a superscript
    // one into 1. The Greek omicron has no such form, so the look-alike passes.
    EXPECT_EQ(failure(check_path_component(c.component)), c.expected) << c.label;
  }
}

TEST(CheckPathComponent, NeverChangesTheComponent) {
  // The comparison form is not written back: a split keeps the text as given.
  auto parts = split_rel_path("\uFF41/e\u0301");
  ASSERT_TRUE(parts.has_value());
  // The e and its accent stay two code points. A composed or folded name could miss an entry that
  // is stored under the given spelling.
  EXPECT_EQ(*parts, (std::vector<std::string>{"\uFF41", "e\u0301"}));
}

using SplitResult = tl::expected<std::vector<std::string>, RelPathError>;

struct SplitCase {
  const char* label;
  std::string rel;
  SplitResult expected;
};

SplitResult parts(std::vector<std::string> p) { return p; }
SplitResult split_err(RelPathError e) { return tl::unexpected(e); }

// Control characters are looked for in the whole text first, so "/a\tb" reports InvalidChars and
// not Absolute. A leading separator comes next, which makes a UNC path Absolute, and then a letter
// with a colon. Only after that are the names checked from left to right, and the first failure
// ends the split: "a/../b/" reports the parent and never reaches the empty name at its end.
// Doubled separators are an error and are not collapsed.
TEST(SplitRelPath, RulesInOrder) {
  const std::vector<SplitCase> cases = {
      {"one name", "a.txt", parts({"a.txt"})},
      {"nested", "Motive/2024/a.png", parts({"Motive", "2024", "a.png"})},
      {"backslash splits like slash", "a\\b/c", parts({"a", "b", "c"})},
      {"hidden names", ".veltro/meta", parts({".veltro", "meta"})},
      {"empty", "", split_err(RelPathError::Empty)},
      {"absolute", "/etc/passwd", split_err(RelPathError::Absolute)},
      {"double slash", "//server/share", split_err(RelPathError::Absolute)},
      {"backslash start", "\\x", split_err(RelPathError::Absolute)},
      {"unc", "\\\\server\\share", split_err(RelPathError::Absolute)},
      {"drive", "C:\\x", split_err(RelPathError::DriveOrUnc)},
      {"drive lower case", "c:x", split_err(RelPathError::DriveOrUnc)},
      {"drive only", "d:", split_err(RelPathError::DriveOrUnc)},
      {"digit and colon is no drive", "1:x", split_err(RelPathError::InvalidChars)},
      {"colon elsewhere", "a/b:c", split_err(RelPathError::InvalidChars)},
      {"control anywhere", "a/b\nc", split_err(RelPathError::InvalidChars)},
      {"control beats leading slash", "/a\tb", split_err(RelPathError::InvalidChars)},
      {"control beats drive", "C:\\a\x01", split_err(RelPathError::InvalidChars)},
      {"c1 control beats leading slash", "/a\u0090", split_err(RelPathError::InvalidChars)},
      {"trailing slash", "a/", split_err(RelPathError::CurrentDirOrEmpty)},
      {"doubled slash", "a//b", split_err(RelPathError::CurrentDirOrEmpty)},
      {"leading dot slash", "./a", split_err(RelPathError::CurrentDirOrEmpty)},
      {"dot in the middle", "a/./b", split_err(RelPathError::CurrentDirOrEmpty)},
      {"parent first", "../a", split_err(RelPathError::ParentTraversal)},
      {"parent in the middle", "a/../b", split_err(RelPathError::ParentTraversal)},
      {"parent last", "a\\..", split_err(RelPathError::ParentTraversal)},
      {"first failure wins", "a/../b/", split_err(RelPathError::ParentTraversal)},
      {"empty before parent", "a//..", split_err(RelPathError::CurrentDirOrEmpty)},
      {"device name inside", "a/Con.txt/b", split_err(RelPathError::ReservedName)},
      {"trailing dot inside", "a./b", split_err(RelPathError::TrailingDotOrSpace)},
      {"too long inside", "a/" + std::string(241, 'x'), split_err(RelPathError::TooLong)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_rel_path(c.rel), c.expected) << c.label;
  }
}

TEST(JoinRelPath, AppendsEachComponent) {
  auto joined = join_rel_path("/daten/bib", "Motive\\2024/a.png");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, fs::path("/daten/bib/Motive/2024/a.png"));
  EXPECT_EQ(join_rel_path("/daten", ""), tl::unexpected(RelPathError::Empty));
  // The parent components are refused and not resolved, so no path outside the root is ever built
  // from them.
  EXPECT_EQ(join_rel_path("/daten", "a/../../etc"), tl::unexpected(RelPathError::ParentTraversal));
}

struct VerbatimCase {
  const char* label;
  std::string text;
  std::string expected;
};

// A drive path loses the four bytes of its prefix, while the longer UNC prefix is replaced by two
// backslashes. Both forms still name the same place afterwards. A volume path has no such short
// form and keeps its prefix.
TEST(SimplifyVerbatimText, DropsOnlyDriveAndUncPrefixes) {
  const std::string prefix = "\\\\?\\C:\\";
  // 249 and 250 bytes in total, prefix included.
  const std::string short_enough = prefix + std::string(249 - prefix.size(), 'a');
  const std::string too_long = prefix + std::string(250 - prefix.size(), 'a');
  const std::vector<VerbatimCase> cases = {
      {"drive path", "\\\\?\\C:\\Users\\a", "C:\\Users\\a"},
      {"drive letter and colon only", "\\\\?\\d:", "d:"},
      {"unc", "\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
      {"unc prefix only", "\\\\?\\UNC\\", "\\\\"},
      {"volume path", "\\\\?\\Volume{1234}\\x", "\\\\?\\Volume{1234}\\x"},
      {"device path", "\\\\.\\COM1", "\\\\.\\COM1"},
      {"digit instead of letter", "\\\\?\\1:\\x", "\\\\?\\1:\\x"},
      {"lower-case unc is no unc prefix", "\\\\?\\unc\\s\\x", "\\\\?\\unc\\s\\x"},
      {"prefix alone", "\\\\?\\", "\\\\?\\"},
      {"ordinary drive path", "C:\\x", "C:\\x"},
      {"ordinary unc path", "\\\\server\\share", "\\\\server\\share"},
      {"posix path", "/home/a", "/home/a"},
      {"empty", "", ""},
      {"249 bytes loses the prefix", short_enough, short_enough.substr(4)},
      {"250 bytes keeps it", too_long, too_long},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(simplify_verbatim_text(c.text), c.expected) << c.label;
  }
}

#ifndef _WIN32
// On these systems a backslash is an ordinary name character. Shortening the first path to C:\x,
// as simplify_verbatim_text does with the same text, would name a different file.
TEST(SimplifyVerbatimPath, LeavesPathsUnchangedWhereThereAreNoPrefixes) {
  for (const fs::path& p : {fs::path("\\\\?\\C:\\x"), fs::path("/home/a"), fs::path("\\\\?\\UNC\\s\\h")}) {
    EXPECT_EQ(simplify_verbatim_path(p), p);
  }
}
#endif

TEST(RootPathErrorToCore, KeepsTheCase) {
  EXPECT_EQ(to_core_error(RootPathError{RelPathError::LinkInPath}), CoreError{RelPathError::LinkInPath});
  // The whole IoError has to survive the conversion: operation, path and system error, not just
  // the fact that an operation failed.
  const IoError io{IoOp::Metadata, fs::path("/a"), OsError::from_errno(ENOENT)};
  EXPECT_EQ(to_core_error(RootPathError{io}), CoreError{io});
}

}  // namespace
}  // namespace veltro
