// 7z and self-extracting 7z archives: a program tree packed by 7-Zip itself,
// archives behind stubs of every length, and the entry rules of 7z.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "core/warning_capture.hpp"
#include "install/archive.hpp"
#include "install/archive_7z.hpp"

#include <zlib.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;
using Reason = UnsafeEntryReason;

// A program tree packed by 7zz, with the top folder.
std::string packed_program_tree(const fs::path& work) {
  // The command runs in the parent of the folder that make_program_tree returns, so the stored
  // names begin with top/. That is the one leading component callers drop with strip 1.
  const fs::path top = test::make_program_tree(work / "src");
  const fs::path archive = work / "program.7z";
  const std::string command = "cd " + test::shell_quote(top.parent_path().string()) +
                              " && 7zz a -bd -y -mx=5 " + test::shell_quote(archive.string()) + " top >/dev/null";
  // ASSERT macros return from the function without a value, so a helper that returns a string
  // can't use them. ADD_FAILURE marks the test as failed and lets it go on with whatever was
  // written.
  if (!test::run_command(command)) ADD_FAILURE() << "7zz failed";
  return test::read_bytes(archive);
}

// Stub bytes that look like noise but are the same on each run, since the sequence of mt19937 for
// a given seed is fixed by the standard. The first two bytes are overwritten with MZ, so size must
// be at least 2.
std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  out[0] = 'M';
  out[1] = 'Z';
  return out;
}

// What one extraction left behind: its result, and the progress reports in the order the receiver
// handed them out. Tests look mostly at the last report, which holds the final counts.
struct Extracted {
  tl::expected<void, ArchiveError> result;
  std::vector<ExtractProgress> progress;
};

// Runs one extraction from start to end. The staging folder is made first, and the receiver
// outlives the call because the request carries its sender. The progress is drained only after
// extract_archive has returned, so the last element is the final state. A refused archive may
// leave the list empty, so look at out.result before calling back().
Extracted extract(const fs::path& archive, const fs::path& staging, ArtifactKind kind, std::uint32_t strip = 0) {
  fs::create_directories(staging);
  ExtractProgressReceiver receiver;
  ExtractRequest request = test::request_for(archive, staging, kind, strip);
  request.progress = receiver.sender();
  Extracted out{extract_archive(request), {}};
  out.progress = receiver.drain();
  return out;
}

TEST(SevenZipExtraction, UnpacksAProgramTreeMadeBy7Zip) {
  if (!test::have_program("7zz")) GTEST_SKIP() << "7zz fehlt";
  test::TempDir work;
  const std::string archive = packed_program_tree(work.path());
  test::write_bytes(work.path() / "program.7z", archive);
  // Strip 1 removes top/ from each name, so the staging folder itself is compared with the program
  // tree.
  const Extracted out = extract(work.path() / "program.7z", work.path() / "staging", ArtifactKind::SevenZ, 1);
  ASSERT_TRUE(out.result) << diagnostic(out.result.error());
  test::expect_program_tree(work.path() / "staging");
  // Eight entries, folders and the top folder included; the top folder is stripped.
  ASSERT_FALSE(out.progress.empty());
  EXPECT_EQ(out.progress.back().entries_total, 8u);
  EXPECT_EQ(out.progress.back().entries_done, 7u);
}

TEST(SevenZipExtraction, FindsTheArchiveBehindAnyStub) {
  if (!test::have_program("7zz")) GTEST_SKIP() << "7zz fehlt";
  test::TempDir work;
  const std::string archive = packed_program_tree(work.path());
  // The 32 bytes replaced are as long as a 7z start: 6 of signature, 2 of version, 4 of checksum
  // and 20 of offset, size and header checksum. The stub stays 200 KiB long. The explicit length 8
  // is needed because the version begins with a zero byte, which would end a plain C string.
  std::string fake_first = random_bytes(200 * 1024, 3);
  // The signature by chance, with a start header whose checksum does not fit.
  fake_first.replace(50 * 1024, 32, std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\x11'));
  struct Case {
    const char* label;
    std::string stub;
  };
  // With an empty stub the archive starts at offset 0, so the self-extracting kind has to accept a
  // bare archive as well. In the last case the search must go on after the first match at 50 KiB
  // and reach the real start at 200 KiB.
  const std::vector<Case> cases = {
      {"no stub", ""},
      {"200 KiB stub", random_bytes(200 * 1024, 1)},
      {"stub under 156 KiB", random_bytes(100 * 1024, 2)},
      {"false signature first", fake_first},
  };
  for (const Case& c : cases) {
    test::TempDir case_dir;
    const fs::path file = case_dir.path() / "setup.exe";
    test::write_bytes(file, c.stub + archive);
    const Extracted out = extract(file, case_dir.path() / "staging", ArtifactKind::Sfx7z, 1);
    ASSERT_TRUE(out.result) << c.label << ": " << diagnostic(out.result.error());
    test::expect_program_tree(case_dir.path() / "staging");
  }
}

TEST(SevenZipExtraction, ReportsFilesWithoutAnArchive) {
  test::TempDir work;
  const std::string archive = test::build_7z({{"a.txt", std::string("a")}});
  // Compared as a whole error, so both the kind and the exact German wording are pinned.
  const ArchiveError not_found{ArchiveError::Invalid{"keine 7z-Daten gefunden"}};

  // The archive beginning after the first 16 MiB is not looked for.
  const fs::path late = work.path() / "late.exe";
  test::write_bytes(late, "MZ");
  // The archive then begins 5 bytes before the end of the search window. Five of its six signature
  // bytes lie inside and the last one outside, so a signature has to fit wholly into the window to
  // be found. The block around the stream below closes it, and so flushes the archive to disk,
  // before the extraction opens the file.
  fs::resize_file(late, k7zSearchWindow - 5);
  { std::ofstream(late, std::ios::binary | std::ios::app) << archive; }
  EXPECT_EQ(extract(late, work.path() / "s1", ArtifactKind::Sfx7z).result.error(), not_found);

  const fs::path tiny = work.path() / "tiny.7z";
  // One byte short of a full signature. The same file is then tried as both kinds: the searching
  // kind says that it found no 7z data, the plain kind gives a reason that begins with "7z: ".
  test::write_bytes(tiny, "7z\xBC\xAF\x27");
  EXPECT_EQ(extract(tiny, work.path() / "s2", ArtifactKind::Sfx7z).result.error(), not_found);
  const auto plain = extract(tiny, work.path() / "s3", ArtifactKind::SevenZ).result;
  ASSERT_FALSE(plain);
  const auto* invalid = std::get_if<ArchiveError::Invalid>(&plain.error().v);
  ASSERT_NE(invalid, nullptr);
  EXPECT_TRUE(invalid->message.starts_with("7z: ")) << invalid->message;

  // A self-extracting file is no plain 7z archive: its start is not searched for.
  const fs::path sfx = work.path() / "setup.exe";
  test::write_bytes(sfx, random_bytes(200 * 1024, 4) + archive);
  const auto as_plain = extract(sfx, work.path() / "s4", ArtifactKind::SevenZ).result;
  ASSERT_FALSE(as_plain);
  EXPECT_TRUE(std::holds_alternative<ArchiveError::Invalid>(as_plain.error().v));
}

TEST(SevenZipExtraction, RefusesLinksAndHostileNames) {
  struct Case {
    const char* label;
    // An entry is given as name, data (nullopt for none), folder flag, attributes (nullopt for
    // undefined) and anti-item flag.
    std::vector<test::SevenZipEntrySpec> entries;
    ArchiveError error;
  };
  // The upper 16 bits of the attributes hold the Unix mode. 0120777 is a symbolic link with all
  // permissions, and shifted it gives 0xA1FF0000; the lower half holds the flags that say how to
  // read it.
  const std::uint32_t unix_link = test::k7zUnixFlag | test::k7zArchiveAttr | (0120777u << 16);
  // Each case names the exact entry and reason expected. Links are refused by their attributes
  // alone, whether or not they carry a target as data. In the last case Daten and daten differ
  // only in case and still count as the same name.
  const std::vector<Case> cases = {
      {"unix link", {{"ok.txt", std::string("ok")}, {"bin/link", std::string("../../etc"), false, unix_link}},
       ArchiveError{ArchiveError::UnsafeEntry{"bin/link", Reason::SymlinkEscape}}},
      {"unix link without data", {{"ok.txt", std::string("ok")}, {"bin/link", std::nullopt, false, unix_link}},
       ArchiveError{ArchiveError::UnsafeEntry{"bin/link", Reason::SymlinkEscape}}},
      // libarchive hands on neither the reparse-point bit nor a link mode next to it.
      {"reparse point with data",
       {{"ok.txt", std::string("ok")}, {"tool.exe", std::string("MZ"), false, test::k7zArchiveAttr | test::k7zReparseAttr}},
       ArchiveError{ArchiveError::UnsafeEntry{"tool.exe", Reason::SymlinkEscape}}},
      {"reparse point without data",
       {{"ok.txt", std::string("ok")}, {"Verweis", std::nullopt, false, test::k7zArchiveAttr | test::k7zReparseAttr}},
       ArchiveError{ArchiveError::UnsafeEntry{"Verweis", Reason::SymlinkEscape}}},
      {"reparse point on a plain unix file", {{"ok.txt", std::string("ok"), false, 0x81a48420u}},
       ArchiveError{ArchiveError::UnsafeEntry{"ok.txt", Reason::SymlinkEscape}}},
      // Attributes defined for only some entries, as in 7-Zip's update archives.
      {"reparse point beside an anti-item without attributes",
       {{"ok.txt", std::string("ok")},
        {"alt.txt", std::nullopt, false, std::nullopt, true},
        {"tool.exe", std::string("MZ"), false, test::k7zArchiveAttr | test::k7zReparseAttr}},
       ArchiveError{ArchiveError::UnsafeEntry{"tool.exe", Reason::SymlinkEscape}}},
      {"reparse point without data beside a folder without attributes",
       {{"ok.txt", std::string("ok")},
        {"Ordner", std::nullopt, true, std::nullopt},
        {"Verweis", std::nullopt, false, test::k7zArchiveAttr | test::k7zReparseAttr}},
       ArchiveError{ArchiveError::UnsafeEntry{"Verweis", Reason::SymlinkEscape}}},
      {"dot-dot", {{"ok.txt", std::string("ok")}, {"../x", std::string("x")}},
       ArchiveError{ArchiveError::UnsafeEntry{"../x", Reason::ParentTraversal}}},
      {"backslash absolute", {{"ok.txt", std::string("ok")}, {"\\x", std::string("x")}},
       ArchiveError{ArchiveError::UnsafeEntry{"\\x", Reason::AbsolutePath}}},
      {"device name", {{"ok.txt", std::string("ok")}, {"AUX.dll", std::string("x")}},
       ArchiveError{ArchiveError::UnsafeEntry{"AUX.dll", Reason::ReservedName}}},
      // Folders come after every entry with data, so the folder is the second name.
      {"folder after data", {{"Daten", std::nullopt, true, test::k7zDirAttr}, {"daten", std::string("x")}},
       ArchiveError{ArchiveError::UnsafeEntry{"Daten", Reason::DuplicateEntry}}},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    test::write_bytes(work.path() / "a.7z", test::build_7z(c.entries));
    const Extracted out = extract(work.path() / "a.7z", work.path() / "staging", ArtifactKind::SevenZ);
    ASSERT_FALSE(out.result) << c.label;
    EXPECT_EQ(out.result.error(), c.error) << c.label << ": " << diagnostic(out.result.error());
    // Where ok.txt stands before the bad entry, it must not be there either: a refused archive
    // leaves nothing in the staging folder.
    EXPECT_TRUE(test::tree(work.path() / "staging").empty()) << c.label;
  }
}

TEST(SevenZipExtraction, SkipsAntiItems) {
  test::TempDir work;
  test::write_bytes(work.path() / "update.7z",
                    test::build_7z({{"neu.txt", std::string("neu")},
                                    {"alt.txt", std::nullopt, false, test::k7zArchiveAttr, true},
                                    {"alter Ordner", std::nullopt, true, test::k7zDirAttr, true},
                                    {"leer.txt", std::nullopt}}));
  const Extracted out = extract(work.path() / "update.7z", work.path() / "staging", ArtifactKind::SevenZ);
  ASSERT_TRUE(out.result) << diagnostic(out.result.error());
  EXPECT_EQ(test::tree(work.path() / "staging"), (std::vector<std::string>{"leer.txt", "neu.txt"}));
  // The fields are entries in total, entries done and bytes written. Four entries are listed, the
  // two anti-items are skipped, and "neu" gives 3 bytes. Anti-items therefore count in the total
  // but never as done, and a finished extraction may end with done below total.
  EXPECT_EQ(out.progress.back(), (ExtractProgress{4, 2, 3}));
}

TEST(SevenZipExtraction, ExtractsArchivesWithPartlyDefinedAttributes) {
  struct Case {
    const char* label;
    std::vector<test::SevenZipEntrySpec> entries;
    std::vector<std::string> tree;
    ExtractProgress progress;
  };
  // Enough anti-items that the rewritten list's length takes two bytes.
  std::vector<test::SevenZipEntrySpec> many = {{"neu.txt", std::string("neu")}};
  // Together with neu.txt this makes 41 entries. A 7z number takes one byte only below 128, and
  // four attribute bytes for each of 41 entries already come to 164.
  for (int i = 0; i < 40; ++i) many.push_back({"alt" + std::to_string(i) + ".txt", std::nullopt, false, std::nullopt, true});
  // In the folder case Ordner/a.txt is listed before Ordner, so the folder already exists when its
  // own entry comes up. That must be neither an error nor a duplicate, and all three entries count
  // as done. The last case counts 5 bytes of "erste" and 6 of "zweite", 11 in all.
  const std::vector<Case> cases = {
      {"many anti-items", many, {"neu.txt"}, {41, 1, 3}},
      {"anti-items without attributes",
       {{"neu.txt", std::string("neu")},
        {"alt.txt", std::nullopt, false, std::nullopt, true},
        {"alter Ordner", std::nullopt, true, std::nullopt, true},
        {"leer.txt", std::nullopt}},
       {"leer.txt", "neu.txt"},
       {4, 2, 3}},
      {"folder without attributes",
       {{"Ordner/a.txt", std::string("aa")}, {"Ordner", std::nullopt, true, std::nullopt}, {"leer", std::nullopt, true, std::nullopt}},
       {"Ordner/", "Ordner/a.txt", "leer/"},
       {3, 3, 2}},
      {"file with data without attributes",
       {{"a.txt", std::string("erste"), false, std::nullopt}, {"b.txt", std::string("zweite")}},
       {"a.txt", "b.txt"},
       {2, 2, 11}},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    test::write_bytes(work.path() / "a.7z", test::build_7z(c.entries));
    const Extracted out = extract(work.path() / "a.7z", work.path() / "staging", ArtifactKind::SevenZ);
    ASSERT_TRUE(out.result) << c.label << ": " << diagnostic(out.result.error());
    EXPECT_EQ(test::tree(work.path() / "staging"), c.tree) << c.label;
    for (const auto& entry : c.entries) {
      // Only entries with bytes of their own are compared. Anti-items have no file to read, and
      // folders and empty files are already covered by the tree. The comparison would show data
      // that had been given to the wrong name.
      if (entry.data && !entry.data->empty()) {
        EXPECT_EQ(test::read_bytes(work.path() / "staging" / entry.name), *entry.data) << c.label;
      }
    }
    ASSERT_FALSE(out.progress.empty()) << c.label;
    EXPECT_EQ(out.progress.back(), c.progress) << c.label;
  }
}

// An update archive made by 7zz from `work`/base: a.txt changed, b.txt and the
// folder alt deleted (anti-items, which carry no attributes), neu.txt added.
std::string update_archive(const fs::path& work, const std::string& switches) {
  const fs::path dir = work / "base" / "dir";
  test::write_bytes(dir / "a.txt", "alt a\n");
  test::write_bytes(dir / "b.txt", "b\n");
  test::write_bytes(dir / "alt" / "c.txt", "c\n");
  test::write_bytes(dir / "bleibt" / "d.txt", "d\n");
  // Both 7zz calls run inside base, so the stored names begin with dir/. The update is written to
  // ../diff.7z, which is diff.7z directly in `work`.
  const std::string in_base = "cd " + test::shell_quote((work / "base").string()) + " && ";
  if (!test::run_command(in_base + "7zz a -bd -y base.7z dir >/dev/null")) ADD_FAILURE() << "7zz a failed";
  fs::remove(dir / "b.txt");
  fs::remove_all(dir / "alt");
  test::write_bytes(dir / "a.txt", "neu a, länger\n");
  // An hour makes the changed file plainly newer than the packed one, so the outcome doesn't hang
  // on the time resolution of the file system or the archive.
  fs::last_write_time(dir / "a.txt", fs::last_write_time(dir / "a.txt") + std::chrono::hours(1));
  test::write_bytes(dir / "neu.txt", "neu\n");
  // -u- leaves base.7z as it is and sends the result to a new archive only. In the action string
  // q3 writes an anti-item for what exists only in the base, r2 and y2 pack new and newer files,
  // and z0 leaves out unchanged ones. The switches must come before the archive name's options to
  // choose the header form.
  if (!test::run_command(in_base + "7zz u -bd -y " + switches +
                         " base.7z -u- '-up0q3r2x2y2z0w2!../diff.7z' dir >/dev/null")) {
    ADD_FAILURE() << "7zz u failed";
  }
  return test::read_bytes(work / "diff.7z");
}

TEST(SevenZipExtraction, ExtractsUpdateArchivesMadeBy7Zip) {
  if (!test::have_program("7zz")) GTEST_SKIP() << "7zz fehlt";
  struct Case {
    const char* label;
    std::string switches;
    std::string stub;
    ArtifactKind kind;
  };
  const std::vector<Case> cases = {
      {"packed header", "", "", ArtifactKind::SevenZ},
      {"plain header", "-mhc=off", "", ArtifactKind::SevenZ},
      {"packed header behind a stub", "", random_bytes(200 * 1024, 5), ArtifactKind::Sfx7z},
      {"plain header behind a stub", "-mhc=off", random_bytes(100 * 1024, 6), ArtifactKind::Sfx7z},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    const std::string archive = update_archive(work.path(), c.switches);
    // The file is called update.exe in the plain cases too; the kind passed to extract tells how
    // it is to be opened.
    test::write_bytes(work.path() / "update.exe", c.stub + archive);
    const Extracted out = extract(work.path() / "update.exe", work.path() / "staging", c.kind);
    ASSERT_TRUE(out.result) << c.label << ": " << diagnostic(out.result.error());
    const fs::path staging = work.path() / "staging";
    // The anti-items (b.txt, alt, alt/c.txt) leave nothing behind; bleibt and
    // its file are unchanged and not in the update.
    EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"dir/", "dir/a.txt", "dir/neu.txt"})) << c.label;
    EXPECT_EQ(test::read_bytes(staging / "dir" / "a.txt"), "neu a, länger\n") << c.label;
    EXPECT_EQ(test::read_bytes(staging / "dir" / "neu.txt"), "neu\n") << c.label;
    ASSERT_FALSE(out.progress.empty()) << c.label;
    // Six entries are the three extracted ones (dir, a.txt, neu.txt) and the three anti-items. The
    // bytes are 15 for "neu a, länger\n", where ä takes two in UTF-8, and 4 for "neu\n".
    EXPECT_EQ(out.progress.back(), (ExtractProgress{6, 3, 19})) << c.label;
  }
}

// A 7zz archive whose header is stored unpacked, so a test can change it.
std::string unpacked_header_archive(const fs::path& work) {
  test::write_bytes(work / "src" / "tool.exe", "MZ tool");
  // The mode is set outright so that it doesn't depend on the umask. The test that patches this
  // archive searches for the attribute bytes of exactly 0100644.
  fs::permissions(work / "src" / "tool.exe", fs::perms(0644));
  const std::string command = "cd " + test::shell_quote((work / "src").string()) +
                              " && 7zz a -bd -y -mhc=off ../plain.7z tool.exe >/dev/null";
  if (!test::run_command(command)) ADD_FAILURE() << "7zz failed";
  return test::read_bytes(work / "plain.7z");
}

// The checksum 7z uses for its headers is the ordinary CRC-32, so zlib's crc32 started at 0 gives
// the value to store.
std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                             static_cast<uInt>(bytes.size())));
}

// Writes the lowest byte first whatever the byte order of the machine: 0x81a48420 becomes 20 84 A4
// 81. The four bytes from `at` on must already exist, as the string is not grown.
void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(SevenZipExtraction, RefusesAReparsePointPatchedInto7ZipsHeader) {
  if (!test::have_program("7zz")) GTEST_SKIP() << "7zz fehlt";
  test::TempDir work;
  std::string archive = unpacked_header_archive(work.path());
  // 7zz writes a Unix file's attributes as 0x81A48020 (archive bit, Unix mode 0100644).
  const std::string plain("\x20\x80\xA4\x81", 4);
  // Searched from the back because the header follows the packed data, so the last match is the
  // one in the header.
  const std::size_t at = archive.rfind(plain);
  ASSERT_NE(at, std::string::npos);
  // Differs from what 7zz wrote only in bit 0x400, the Windows reparse-point attribute. The Unix
  // mode still says plain file.
  put_le32(archive, at, 0x81a48420u);
  std::uint64_t next_header = 0;
  // Reads the 8-byte little-endian offset stored at byte 12, highest byte first. The offset counts
  // from the end of the 32-byte start header, hence the 32 added below.
  for (int i = 7; i >= 0; --i) next_header = next_header << 8 | static_cast<unsigned char>(archive[12 + i]);
  const std::size_t header_at = 32 + static_cast<std::size_t>(next_header);
  ASSERT_LT(header_at, archive.size());
  // The order matters. The header's checksum at byte 28 lies within bytes 12 to 31, which the
  // checksum at byte 8 covers, so it must be written first. Otherwise the archive would be refused
  // as damaged and the reparse point never looked at. The header is taken to run to the end of the
  // file.
  put_le32(archive, 28, crc_of(std::string_view(archive).substr(header_at)));
  put_le32(archive, 8, crc_of(std::string_view(archive).substr(12, 20)));
  test::write_bytes(work.path() / "patched.7z", archive);
  const Extracted out = extract(work.path() / "patched.7z", work.path() / "staging", ArtifactKind::SevenZ);
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error(), (ArchiveError{ArchiveError::UnsafeEntry{"tool.exe", Reason::SymlinkEscape}}));
  EXPECT_TRUE(test::tree(work.path() / "staging").empty());
}

TEST(SevenZipExtraction, CutOrDamagedHeadersGetAGermanReason) {
  test::TempDir work;
  std::vector<std::pair<std::string, std::string>> archives = {
      {"builder", test::build_7z({{"a.txt", std::string("erste Datei")}, {"b.txt", std::string("zweite")},
                                  {"leer", std::nullopt, true, test::k7zDirAttr}})}};
  // 7zz packs its header with LZMA.
  if (test::have_program("7zz")) archives.emplace_back("7zz", packed_program_tree(work.path()));
  const ArchiveError cut{ArchiveError::Invalid{"7z: Archiv endet vorzeitig, der Kopf fehlt"}};
  const ArchiveError damaged{ArchiveError::Invalid{"7z: Kopf beschädigt (Prüfsumme stimmt nicht)"}};
  for (const auto& [label, archive] : archives) {
    // Starting at 32 keeps the start header whole in each cut, so it still points to a header that
    // the file no longer holds completely. Every length up to one byte short of the full archive
    // must give the same reason.
    for (std::size_t length = 32; length < archive.size(); ++length) {
      test::TempDir case_dir;
      test::write_bytes(case_dir.path() / "a.7z", archive.substr(0, length));
      const Extracted out = extract(case_dir.path() / "a.7z", case_dir.path() / "staging", ArtifactKind::SevenZ);
      ASSERT_FALSE(out.result) << label << " cut at " << length;
      EXPECT_EQ(out.result.error(), cut) << label << " cut at " << length << ": " << diagnostic(out.result.error());
    }
    std::string flipped = archive;
    // The third byte from the end belongs to the header. The length stays right, so only the
    // checksum can show the change.
    flipped[flipped.size() - 3] ^= 0x40;
    test::TempDir case_dir;
    test::write_bytes(case_dir.path() / "a.7z", flipped);
    const Extracted out = extract(case_dir.path() / "a.7z", case_dir.path() / "staging", ArtifactKind::SevenZ);
    ASSERT_FALSE(out.result) << label;
    EXPECT_EQ(out.result.error(), damaged) << label << ": " << diagnostic(out.result.error());
  }
}

// A folder opens like a file but cannot be read: the reason reaches the user
// in German, the C library's words only the log.
TEST(SevenZipExtraction, AnArchiveFileThatCannotBeReadIsSaidInGerman) {
  test::TempDir work;
  const fs::path folder = work.path() / "a.7z";
  fs::create_directories(folder);
  // Has to exist before the extraction, or the warning would be logged without being captured.
  test::WarningCapture log;
  const Extracted out = extract(folder, work.path() / "staging", ArtifactKind::SevenZ);
  ASSERT_FALSE(out.result);
  const std::string code = " (os error " + std::to_string(EISDIR) + ")";
  EXPECT_EQ(out.result.error(), (ArchiveError{ArchiveError::Invalid{"7z: Archivdatei nicht lesbar: Ist ein Ordner" + code}}))
      << diagnostic(out.result.error());
  // The log line has no "7z: " in front; that prefix belongs to the message for the user.
  EXPECT_TRUE(log.has_warning_starting("Archivdatei nicht lesbar: Is a directory" + code));
}

TEST(SevenZipExtraction, RefusesALinkMadeBy7Zip) {
  if (!test::have_program("7zz")) GTEST_SKIP() << "7zz fehlt";
  test::TempDir work;
  test::write_bytes(work.path() / "src" / "top" / "lib" / "libx.so", "x");
  fs::create_symlink("../lib/libx.so", work.path() / "src" / "top" / "lib" / "link.so");
  // -snl stores the link as a link. Without it 7zz would pack the content of the target, and there
  // would be nothing to refuse.
  ASSERT_TRUE(test::run_command("cd " + test::shell_quote((work.path() / "src").string()) +
                                " && 7zz a -bd -y -snl ../links.7z top >/dev/null"));
  const Extracted out = extract(work.path() / "links.7z", work.path() / "staging", ArtifactKind::SevenZ, 1);
  ASSERT_FALSE(out.result);
  // The link's target lies inside the tree, and it is refused all the same. The error gives the
  // name as stored in the archive, with top/, although strip is 1.
  EXPECT_EQ(out.result.error(), (ArchiveError{ArchiveError::UnsafeEntry{"top/lib/link.so", Reason::SymlinkEscape}}));
  EXPECT_TRUE(test::tree(work.path() / "staging").empty());
}

TEST(SevenZipExtraction, ExecuteBitsOnlyFromUnixAttributes) {
  test::TempDir work;
  const std::uint32_t unix_exec = test::k7zUnixFlag | test::k7zArchiveAttr | (0100755u << 16);
  const std::uint32_t unix_data = test::k7zUnixFlag | test::k7zArchiveAttr | (0100644u << 16);
  // The name with ü and ß is split before its last letter because e is a hex digit and would
  // otherwise be read as part of the escape \x9f. nichts.txt has empty data rather than none, and
  // must still come out as an empty file.
  test::write_bytes(work.path() / "a.7z",
                    test::build_7z({{"bin/tool", std::string("#!/bin/sh\n"), false, unix_exec},
                                    {"lib/Gr\xc3\xbc\xc3\x9f" "e", std::string("d"), false, unix_data},
                                    {"win/tool.exe", std::string("MZ"), false, test::k7zArchiveAttr},
                                    {"leer", std::nullopt, true, test::k7zDirAttr},
                                    {"nichts.txt", std::string(), false, test::k7zArchiveAttr}}));
  const Extracted out = extract(work.path() / "a.7z", work.path() / "staging", ArtifactKind::SevenZ);
  ASSERT_TRUE(out.result) << diagnostic(out.result.error());
  const fs::path staging = work.path() / "staging";
  EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"bin/", "bin/tool", "leer/", "lib/", "lib/Gr\xc3\xbc\xc3\x9f" "e",
                                                           "nichts.txt", "win/", "win/tool.exe"}));
  EXPECT_EQ(test::permission_bits(staging / "bin/tool"), 0755u);
  EXPECT_EQ(test::permission_bits(staging / "lib/Gr\xc3\xbc\xc3\x9f" "e"), 0644u);
  // Its attributes carry no Unix mode, so the .exe name earns no execute bit and the file gets
  // 0644.
  EXPECT_EQ(test::permission_bits(staging / "win/tool.exe"), 0644u);
  // All five entries are done; the bytes are 10 for the script, 1 for "d" and 2 for "MZ".
  EXPECT_EQ(out.progress.back(), (ExtractProgress{5, 5, 13}));
}

TEST(SevenZipExtraction, DamagedDataIsAReadError) {
  test::TempDir work;
  std::string archive = test::build_7z({{"a.txt", std::string("erste Datei")}, {"b.txt", std::string("zweite")}});
  // Data begins at byte 32, and "erste Datei" takes 11 bytes, so offset 12 is the w of "zweite".
  // The header stays intact, and the error can only come up while the data is read.
  archive[32 + 12] ^= 0x55;  // inside the second file's data
  test::write_bytes(work.path() / "a.7z", archive);
  const Extracted out = extract(work.path() / "a.7z", work.path() / "staging", ArtifactKind::SevenZ);
  ASSERT_FALSE(out.result);
  const auto* invalid = std::get_if<ArchiveError::Invalid>(&out.result.error().v);
  ASSERT_NE(invalid, nullptr) << diagnostic(out.result.error());
  EXPECT_TRUE(invalid->message.starts_with("Lesefehler: ")) << invalid->message;
}

TEST(SevenZipExtraction, SignatureSearchKeepsEveryMatch) {
  test::TempDir work;
  const std::string sig("7z\xBC\xAF\x27\x1C", 6);
  // The signatures lie at 0, at 8 after two filler bytes, and at 14 directly behind the second.
  // The last five bytes lack the sixth and must not count.
  test::write_bytes(work.path() / "f", sig + "xx" + sig + sig + "ab" + sig.substr(0, 5));
  auto starts = find_7z_starts(work.path() / "f");
  ASSERT_TRUE(starts);
  EXPECT_EQ(*starts, (std::vector<std::uint64_t>{0, 8, 14}));
}

}  // namespace
}  // namespace veltro
