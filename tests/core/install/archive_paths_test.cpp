// The entry-path rules every reader applies before anything is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/archive_context.hpp"

namespace veltro {
namespace {

using Reason = UnsafeEntryReason;

// Hands entry names straight to sanitize_entry_path and compares what comes back, without opening
// an archive. The result has three shapes: an error, an accepted entry with its relative path and
// destination, or success without an entry when stripping leaves nothing of the name. The
// ExtractContext carries state from call to call, among it the names already taken, the entry
// count, the limits and the cancellation token. The table tests therefore make a new context for
// each case, and the stripping and duplicate tests reuse one on purpose.
struct Refused {
  std::string name;
  Reason reason;
};

ExtractContext context_for(const std::filesystem::path& staging, std::uint32_t strip = 0) {
  return ExtractContext(test::request_for("/nonexistent", staging, ArtifactKind::Zip, strip));
}

// Gives nullopt for a success and also for an error other than UnsafeEntry, so comparing with a
// Reason fails in both cases instead of throwing.
std::optional<Reason> refusal(const tl::expected<std::optional<AcceptedEntry>, ArchiveError>& result) {
  if (result) return std::nullopt;
  const auto* unsafe = std::get_if<ArchiveError::UnsafeEntry>(&result.error().v);
  return unsafe ? std::optional(unsafe->reason) : std::nullopt;
}

TEST(ArchiveEntryPath, RefusesHostileNamesWithTheirReason) {
  // Both slashes separate components, and ".." is refused wherever it stands, even in "a/b/..",
  // which would stay inside. One letter before a colon is a drive, so "C:x" is absolute, but
  // "ab:c" is merely a bad character. Device names count in either case and with an extension. The
  // literal after \x01 is split because the escape would otherwise swallow the "b".
  const std::vector<Refused> cases = {
      {"", Reason::InvalidCharacters},
      {"../x", Reason::ParentTraversal},
      {"a/../../x", Reason::ParentTraversal},
      {"..\\x", Reason::ParentTraversal},
      {"a\\..\\..\\x", Reason::ParentTraversal},
      {"a/./..", Reason::ParentTraversal},
      {"a/b/..", Reason::ParentTraversal},
      {"/abs", Reason::AbsolutePath},
      {"\\abs", Reason::AbsolutePath},
      {"//server/share/x", Reason::AbsolutePath},
      {"C:x", Reason::AbsolutePath},
      {"C:\\x", Reason::AbsolutePath},
      {"c:/x", Reason::AbsolutePath},
      {"a/\x01" "b", Reason::InvalidCharacters},
      {"a\tb", Reason::InvalidCharacters},
      {"a/b\x7f", Reason::InvalidCharacters},
      {"a/b\xc2\x85", Reason::InvalidCharacters},  // U+0085
      {"CON", Reason::ReservedName},
      {"dir/nul.txt", Reason::ReservedName},
      {"a/lpt1.txt", Reason::ReservedName},
      {"a/CON.txt", Reason::ReservedName},
      {"a/" + std::string(241, 'x'), Reason::InvalidCharacters},
      {"a/b.", Reason::InvalidCharacters},
      {"a/b ", Reason::InvalidCharacters},
      {"ab:c", Reason::InvalidCharacters},
      {"a/x<y", Reason::InvalidCharacters},
      {"a/x|y", Reason::InvalidCharacters},
      {"a/\"q\"", Reason::InvalidCharacters},
  };
  for (const Refused& c : cases) {
    test::TempDir staging;
    ExtractContext ctx = context_for(staging.path());
    EXPECT_EQ(refusal(sanitize_entry_path(ctx, c.name)), c.reason) << "name: " << c.name;
  }
}

TEST(ArchiveEntryPath, AcceptsPlainNamesAndJoinsTheirParts) {
  struct Accepted {
    std::string name;
    std::string rel;
  };
  // Empty and "." components drop out, and dots inside a longer component such as "..b" mean
  // nothing. 240 characters is the longest component that passes; the table above refuses 241.
  const std::vector<Accepted> cases = {
      {"a//b/./c/", "a/b/c"},
      {"a\\b.txt", "a/b.txt"},
      {"./bin/tool", "bin/tool"},
      {"a/" + std::string(240, 'x'), "a/" + std::string(240, 'x')},
      {"Grüße/Bild.png", "Grüße/Bild.png"},
      {"a/..b/c..d", "a/..b/c..d"},
  };
  for (const Accepted& c : cases) {
    test::TempDir staging;
    ExtractContext ctx = context_for(staging.path());
    auto result = sanitize_entry_path(ctx, c.name);
    // The first half asks for success, the second for an entry inside it; the lines below
    // dereference both.
    ASSERT_TRUE(result && *result) << "name: " << c.name;
    EXPECT_EQ((*result)->rel, c.rel);
    EXPECT_EQ((*result)->destination, staging.path() / c.rel);
  }
}

TEST(ArchiveEntryPath, StripsLeadingFoldersButStillJudgesThem) {
  test::TempDir staging;
  ExtractContext ctx = context_for(staging.path(), 2);
  auto skipped = sanitize_entry_path(ctx, "a/b");
  ASSERT_TRUE(skipped);
  // Both components of "a/b" are stripped, so nothing remains to unpack. That is a success without
  // an entry, which a reader has to tell from a refusal.
  EXPECT_FALSE(*skipped);
  auto kept = sanitize_entry_path(ctx, "a/b/c/d");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->rel, "c/d");
  // The ".." would have been stripped, yet the name is hostile.
  EXPECT_EQ(refusal(sanitize_entry_path(ctx, "a/../b")), Reason::ParentTraversal);
  // A component that is stripped is not judged by the component rules.
  auto stripped_device = sanitize_entry_path(ctx, "CON/x/y");
  ASSERT_TRUE(stripped_device && *stripped_device);
}

// Names are compared by the file they would become where case and Unicode form do not count, so
// the second one would overwrite the first. A folder and a file of one name clash as well.
TEST(ArchiveEntryPath, RefusesTheSecondNameOfOneTarget) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A.txt", "a.txt"},
      {"Readme.txt", "README.TXT"},
      {"\xc3\xa9.txt", "e\xcc\x81.txt"},  // NFC and NFD of "é"
      {"a\\b.txt", "a/b.txt"},
      {"data/", "data"},
      {"\xc3\x84rger/x", "\xc3\xa4rger/X"},  // Ä and ä
  };
  for (const auto& [first, second] : cases) {
    test::TempDir staging;
    ExtractContext ctx = context_for(staging.path());
    // The first name has to pass by itself, otherwise the refusal of the second would prove
    // nothing.
    ASSERT_TRUE(sanitize_entry_path(ctx, first)) << first;
    EXPECT_EQ(refusal(sanitize_entry_path(ctx, second)), Reason::DuplicateEntry) << first << " / " << second;
  }
}

TEST(ArchiveEntryPath, EntryLimitReportsTheByteLimit) {
  test::TempDir staging;
  ExtractContext ctx = context_for(staging.path());
  ctx.limits.max_entries = 2;
  ctx.limits.max_bytes = 777;
  // The count already stands at the limit, so the next name is one too many. The error carries
  // max_bytes, and 777 shows that it is not the entry limit that gets reported.
  ctx.entries = 2;
  auto result = sanitize_entry_path(ctx, "third");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ArchiveError{ArchiveError::TooLarge{777}});
}

TEST(ArchiveEntryPath, CancellationComesFirst) {
  test::TempDir staging;
  ExtractContext ctx = context_for(staging.path());
  ctx.cancel.cancel();
  // This name would be refused as ParentTraversal; getting Cancelled instead shows that the token
  // is asked before the name is judged.
  auto result = sanitize_entry_path(ctx, "../x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ArchiveError{Cancelled{}});
}

TEST(ArchiveEntryPath, LabelsAreCutToTwoHundredCharacters) {
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\xc3\xbc";  // ü, two bytes each
  // The cut counts characters, not bytes: 200 umlauts of two bytes each make 400, and no character
  // is split.
  EXPECT_EQ(entry_label(umlauts).size(), 400u);
  EXPECT_EQ(entry_label("kurz"), "kurz");

  test::TempDir staging;
  ExtractContext ctx = context_for(staging.path());
  auto result = sanitize_entry_path(ctx, "../" + umlauts);
  ASSERT_FALSE(result);
  const auto& unsafe = std::get<ArchiveError::UnsafeEntry>(result.error().v);
  // The "../" uses up three of the 200 characters, which leaves 197 umlauts or 394 bytes.
  EXPECT_EQ(unsafe.entry, "../" + umlauts.substr(0, 197 * 2));
}

}  // namespace
}  // namespace veltro
