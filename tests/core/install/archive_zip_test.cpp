// Zip archives: a real program tree, the hostile entries every reader must
// refuse (through the zip reader, the one that passes names through
// untouched), and what only zip has: external attributes, code page 437
// names and the size check before reading.

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "install/archive.hpp"
#include "install/archive_zip.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using Reason = UnsafeEntryReason;

// Builds the whole expected error, since the table compares the entry name the reader reports as
// well as the reason.
ArchiveError unsafe(const std::string& entry, Reason reason) {
  return ArchiveError{ArchiveError::UnsafeEntry{entry, reason}};
}
// The number is the byte limit of the request, even where the entry count or the ratio stopped the
// extraction: the row that allows 3 entries still expects TooLarge with its 5000 bytes.
ArchiveError too_large(std::uint64_t limit) { return ArchiveError{ArchiveError::TooLarge{limit}}; }

// One row of the table: what goes into the archive, the exact error and the limits for the run.
// The entries leave out the harmless first file, which the loop adds to every row.
struct Hostile {
  const char* label;
  std::vector<test::ZipEntrySpec> entries;
  ArchiveError error;
  // In the order bytes, entries, ratio. Rows that don't test a limit leave this out and run with 1
  // MiB, far more than their few bytes need.
  ExtractLimits limits{1u << 20, kMaxArchiveEntries, kMaxArchiveRatio};
};

// Runs the reader on an archive written by another zip implementation, so that a shared misreading
// in the handmade archives of the other tests can't hide a mistake.
TEST(ZipExtraction, UnpacksAProgramTreeMadeByPython) {
  if (!test::have_program("python3")) GTEST_SKIP() << "python3 fehlt";
  test::TempDir work;
  const fs::path top = test::make_program_tree(work.path() / "src");
  const fs::path archive = work.path() / "program.zip";
  // Names are taken relative to the parent of the source folder, so each starts with the top
  // folder that the extraction strips again. Folders get entries of their own, with a trailing
  // slash. Sorting dirs in place steers os.walk, which keeps the order of entries the same on
  // every run.
  const std::string script =
      "import os, sys, zipfile\n"
      "src, out = sys.argv[1], sys.argv[2]\n"
      "base = os.path.dirname(src)\n"
      "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for d, dirs, files in os.walk(src):\n"
      "        dirs.sort()\n"
      "        z.write(d, os.path.relpath(d, base) + '/')\n"
      "        for f in sorted(files):\n"
      "            z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f), base))\n";
  test::write_bytes(work.path() / "pack.py", script);
  ASSERT_TRUE(test::run_command("python3 " + test::shell_quote((work.path() / "pack.py").string()) + " " +
                                test::shell_quote(top.string()) + " " + test::shell_quote(archive.string())));

  const fs::path staging = work.path() / "staging";
  fs::create_directories(staging);
  ExtractProgressReceiver progress;
  // The last argument is the number of leading path components to strip; without it names are kept
  // whole, as the other tests rely on.
  ExtractRequest request = test::request_for(archive, staging, ArtifactKind::Zip, 1);
  request.progress = progress.sender();
  ASSERT_TRUE(extract_archive(request));
  test::expect_program_tree(staging);
  // Eight entries in the directory; the top folder's own is stripped and not counted.
  const auto records = progress.drain();
  ASSERT_FALSE(records.empty());
  // The byte count is filled in from the record itself, so this line pins down the two entry
  // counts alone; the bytes are checked next.
  EXPECT_EQ(records.back(), (ExtractProgress{8, 7, records.back().bytes_written}));
  // Folder entries add nothing to the byte count: it equals the sizes of the three files as they
  // lie on disk.
  EXPECT_EQ(records.back().bytes_written, fs::file_size(staging / "bin/tool") +
                                              fs::file_size(staging / "lib/libtool.so.1") +
                                              fs::file_size(staging / "share/data.txt"));
}

// Each row must fail with exactly its error and leave the staging folder in place but empty. Names
// in the errors are spelled as the archive has them, backslashes included, and of two entries that
// collide the later one is reported.
TEST(ZipExtraction, RefusesHostileArchivesAndLeavesNothingBehind) {
  using test::zip_dir;
  using test::zip_file;
  // As a single component this is refused for its length. The error quotes no more than the first
  // 200 bytes of the name, here "a/" and 198 times x.
  const std::string long_part(241, 'x');
  // The file type in mode 0120777 makes this a symbolic link, and the entry's content is its
  // target. Seen from top/bin the target comes to etc/passwd within the staging folder, so the
  // refusal doesn't depend on a target that really leaves it.
  test::ZipEntrySpec link = zip_file("top/bin/link", "../../etc/passwd", 0120777);
  // Its row raises the byte limit to 1ull << 34, which is 16 GiB. The declared 100 MiB stay well
  // below that, so the ratio is what refuses the entry.
  test::ZipEntrySpec bomb = zip_file("top/bomb.bin", std::string(1024, '\0'));
  bomb.deflate = true;
  bomb.declared_size = 100ull << 20;  // 100 MiB promised from about a kilobyte
  // One byte more than declared: ten bytes of output agree with the directory, the eleventh
  // doesn't. This has an error of its own, apart from the limits.
  test::ZipEntrySpec longer = zip_file("lang.txt", std::string(11, 'x'));
  longer.deflate = true;
  longer.declared_size = 10;
  // Duplicates are found after names are brought to a common form: letter case, separator and
  // Unicode composition don't tell two entries apart. \xc3\xa9 is é as one code point, e\xcc\x81
  // is e followed by a combining accent, and both would name the same file on some systems. A
  // folder and a file of the same name collide too.
  std::vector<Hostile> cases = {
      {"dot-dot", {zip_file("../x", "x")}, unsafe("../x", Reason::ParentTraversal)},
      {"nested dot-dot", {zip_file("a/../../x", "x")}, unsafe("a/../../x", Reason::ParentTraversal)},
      {"backslash dot-dot", {zip_file("..\\x", "x")}, unsafe("..\\x", Reason::ParentTraversal)},
      {"dot then dot-dot", {zip_file("a/./..", "x")}, unsafe("a/./..", Reason::ParentTraversal)},
      {"absolute", {zip_file("/abs", "x")}, unsafe("/abs", Reason::AbsolutePath)},
      {"backslash absolute", {zip_file("\\abs", "x")}, unsafe("\\abs", Reason::AbsolutePath)},
      {"drive relative", {zip_file("C:x", "x")}, unsafe("C:x", Reason::AbsolutePath)},
      {"drive absolute", {zip_file("C:\\x", "x")}, unsafe("C:\\x", Reason::AbsolutePath)},
      {"control character", {zip_file("a/b\x07", "x")}, unsafe("a/b\x07", Reason::InvalidCharacters)},
      // libzip hands the name on as a C string, with the NUL turned into a space.
      {"NUL in the name", {zip_file(std::string("top/a\0b.txt", 11), "x")},
       unsafe(std::string("top/a\0b.txt", 11), Reason::InvalidCharacters)},
      {"device name", {zip_file("CON", "x")}, unsafe("CON", Reason::ReservedName)},
      {"device name with extension", {zip_file("a/nul.txt", "x")}, unsafe("a/nul.txt", Reason::ReservedName)},
      {"241-byte component",
       {zip_file("a/" + long_part, "x")},
       unsafe(("a/" + long_part).substr(0, 200), Reason::InvalidCharacters)},
      {"symbolic link", {link}, unsafe("top/bin/link", Reason::SymlinkEscape)},
      {"duplicate by case", {zip_file("A.txt", "1"), zip_file("a.txt", "2")}, unsafe("a.txt", Reason::DuplicateEntry)},
      {"duplicate by composition",
       {zip_file("\xc3\xa9.txt", "1"), zip_file("e\xcc\x81.txt", "2")},
       unsafe("e\xcc\x81.txt", Reason::DuplicateEntry)},
      {"duplicate by separator",
       {zip_file("a\\b.txt", "1"), zip_file("a/b.txt", "2")},
       unsafe("a/b.txt", Reason::DuplicateEntry)},
      {"folder and file", {zip_dir("data/"), zip_file("data", "2")}, unsafe("data", Reason::DuplicateEntry)},
      {"bytes over the limit",
       {zip_file("a.bin", std::string(600, 'a')), zip_file("b.bin", std::string(600, 'b'))},
       too_large(1000),
       {1000, kMaxArchiveEntries, kMaxArchiveRatio}},
      {"entries over the limit",
       {zip_file("a", "1"), zip_dir("b/"), zip_file("b/c", "3"), zip_file("d", "4")},
       too_large(5000),
       {5000, 3, kMaxArchiveRatio}},
      {"longer than declared", {longer}, ArchiveError{ArchiveError::Invalid{"Eintrag ist größer als im Archiv angegeben"}}},
      {"ratio before reading", {bomb}, too_large(1ull << 34), {1ull << 34, kMaxArchiveEntries, kMaxArchiveRatio}},
  };
  // Not const, because the loop puts an entry into the row itself.
  for (Hostile& c : cases) {
    test::TempDir work;
    // Something harmless first, so there is something to take out again.
    c.entries.insert(c.entries.begin(), zip_file("zuerst/ok.txt", "ok"));
    const fs::path archive = work.path() / "hostile.zip";
    test::write_bytes(archive, test::build_zip(c.entries));
    const fs::path staging = work.path() / "staging";
    fs::create_directories(staging);
    ExtractRequest request = test::request_for(archive, staging, ArtifactKind::Zip);
    request.limits = c.limits;
    auto result = extract_archive(request);
    // Must stop the test here, as reading error() from a successful result is undefined.
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label << ": " << diagnostic(result.error());
    EXPECT_TRUE(fs::exists(staging)) << c.label;
    // Also covers the folder zuerst, so folders made along the way have to go as well as files.
    EXPECT_TRUE(test::tree(staging).empty()) << c.label;
  }
}

// Cleaning up after a failure may take away what this run added and nothing else. The archive adds
// a file to a folder that was there before, makes a new folder, and then fails on its third entry.
TEST(ZipExtraction, KeepsWhatTheStagingFolderHeldBefore) {
  test::TempDir work;
  const fs::path staging = work.path() / "staging";
  // Has to come before the extraction, and makes the staging folder along with the file, as this
  // test doesn't create it separately.
  test::write_bytes(staging / "alt" / "behalten.txt", "alt");
  const fs::path archive = work.path() / "a.zip";
  test::write_bytes(archive, test::build_zip({test::zip_file("alt/neu.txt", "neu"), test::zip_file("neu/x", "x"),
                                              test::zip_file("../boese", "x")}));
  ASSERT_FALSE(extract_archive(test::request_for(archive, staging, ArtifactKind::Zip)));
  // alt/ stays because it is older than the extraction, while alt/neu.txt and the folder neu/ must
  // be gone.
  EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"alt/", "alt/behalten.txt"}));
}

// With one component stripped nothing is left of the name "top/", so that entry is passed over
// instead of being refused for an empty path.
TEST(ZipExtraction, StripsTheTopFolderAndSkipsItsOwnEntry) {
  test::TempDir work;
  const fs::path archive = work.path() / "a.zip";
  test::write_bytes(archive, test::build_zip({test::zip_dir("top/"), test::zip_file("top/a.txt", "a"),
                                              test::zip_dir("top/sub/"), test::zip_file("top/sub/b.txt", "bb")}));
  const fs::path staging = work.path() / "staging";
  fs::create_directories(staging);
  ExtractProgressReceiver progress;
  ExtractRequest request = test::request_for(archive, staging, ArtifactKind::Zip, 1);
  request.progress = progress.sender();
  ASSERT_TRUE(extract_archive(request));
  EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}));
  const auto records = progress.drain();
  ASSERT_FALSE(records.empty());
  // Four entries in the archive, three of them unpacked (a.txt, sub/ and sub/b.txt), and 1 + 2 = 3
  // bytes written.
  EXPECT_EQ(records.back(), (ExtractProgress{4, 3, 3}));
}

// A name that is valid UTF-8 is kept, and other names are converted from code page 437 to UTF-8,
// first through a whole extraction and then on the decoder directly.
TEST(ZipExtraction, ReadsNamesThatAreNotUtf8AsCodePage437) {
  test::TempDir work;
  const fs::path archive = work.path() / "a.zip";
  // In code page 437 0x81 is ü and 0x8E is Ä; 0x81 can't begin a UTF-8 sequence, so the name
  // doesn't pass as UTF-8. The literal is split because a hex escape takes in every hex digit
  // after it, and "\x81be" would swallow the b and the e.
  test::write_bytes(archive, test::build_zip({test::zip_file("\x81" "ber \x8e" "rger.txt", "x")}));
  const fs::path staging = work.path() / "staging";
  fs::create_directories(staging);
  ASSERT_TRUE(extract_archive(test::request_for(archive, staging, ArtifactKind::Zip)));
  EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"\xc3\xbc" "ber \xc3\x84" "rger.txt"}));

  EXPECT_EQ(decode_zip_name("Gr\xc3\xbc\xc3\x9f" "e"), "Gr\xc3\xbc\xc3\x9f" "e");  // valid UTF-8 stays
  EXPECT_EQ(decode_zip_name("\xe1\xfd"), "\xc3\x9f\xc2\xb2");                       // ß ²
}

// Unpacked files end up with 0755 or 0644 and no other mode. The setuid bit of 0104755 is dropped,
// and the MS-DOS read-only bit doesn't make the file read-only.
TEST(ZipExtraction, ExecuteBitsComeFromUnixAttributesOnly) {
  struct Case {
    const char* label;
    std::uint8_t made_by;
    // Unix modes sit in the upper 16 bits, hence the shifts in the table; MS-DOS attributes sit in
    // the low byte.
    std::uint32_t external;
    std::uint32_t bits;
  };
  const std::vector<Case> cases = {
      {"unix executable", test::kZipUnix, 0100755u << 16, 0755},
      {"unix data", test::kZipUnix, 0100644u << 16, 0644},
      {"unix setuid", test::kZipUnix, 0104755u << 16, 0755},
      {"ms-dos archive bit", test::kZipMsDos, 0x20, 0644},
      {"ms-dos read-only", test::kZipMsDos, 0x21, 0644},
      {"no attributes", test::kZipUnix, 0, 0644},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    test::ZipEntrySpec entry = test::zip_file("bin/tool", "#!/bin/sh\n");
    // Set after zip_file, to replace the system and attributes the entry got there.
    entry.made_by = c.made_by;
    entry.external = c.external;
    const fs::path archive = work.path() / "a.zip";
    test::write_bytes(archive, test::build_zip({entry}));
    const fs::path staging = work.path() / "staging";
    fs::create_directories(staging);
    ASSERT_TRUE(extract_archive(test::request_for(archive, staging, ArtifactKind::Zip))) << c.label;
    EXPECT_EQ(test::permission_bits(staging / "bin" / "tool"), c.bits) << c.label;
  }
}

// First argument is the system that made the entry, second the external attributes. For system 0
// the mode is built from the MS-DOS bits: 0x10 is a folder, 0x01 read-only, so 0x11 gives 040555.
// A missing mode (nullopt) and a mode of 0 are different answers: system 3 always answers with its
// upper 16 bits here, even when they are zero.
TEST(ZipExtraction, UnixModeFromMadeByAndAttributes) {
  EXPECT_EQ(zip_unix_mode(0, 0), std::nullopt);
  EXPECT_EQ(zip_unix_mode(0, 0x10), 040775u);
  EXPECT_EQ(zip_unix_mode(0, 0x11), 040555u);
  EXPECT_EQ(zip_unix_mode(0, 0x20), 0100664u);
  EXPECT_EQ(zip_unix_mode(0, 0x21), 0100444u);
  EXPECT_EQ(zip_unix_mode(3, 0120777u << 16), 0120777u);
  EXPECT_EQ(zip_unix_mode(3, 0x20), 0u);               // Unix, but no mode bits
  EXPECT_EQ(zip_unix_mode(19, 0100755u << 16), 0100755u);  // another system with mode bits
  EXPECT_EQ(zip_unix_mode(10, 0x20), std::nullopt);
}

// Both archives hold 4096 zero bytes that deflate to very little, so both promise a huge ratio.
// Exactly 64 MiB declared still passes the check, one byte more is refused before anything is
// written.
TEST(ZipExtraction, RatioCheckBeforeReadingStartsAboveSixtyFourMebibytes) {
  struct Case {
    std::uint64_t declared;
    bool too_large;
  };
  for (const Case& c : {Case{64ull << 20, false}, Case{(64ull << 20) + 1, true}}) {
    test::TempDir work;
    test::ZipEntrySpec entry = test::zip_file("gross.bin", std::string(4096, '\0'));
    entry.deflate = true;
    entry.declared_size = c.declared;
    const fs::path archive = work.path() / "a.zip";
    test::write_bytes(archive, test::build_zip({entry}));
    const fs::path staging = work.path() / "staging";
    fs::create_directories(staging);
    auto result = extract_archive(test::request_for(archive, staging, ArtifactKind::Zip));
    if (c.too_large) {
      ASSERT_FALSE(result);
      // This test sets no limits, so 16 GiB is the byte limit the request starts out with; the
      // error carries it although the ratio was exceeded.
      EXPECT_EQ(result.error(), (ArchiveError{ArchiveError::TooLarge{1ull << 34}}));
      EXPECT_TRUE(test::tree(staging).empty());
    } else {
      // Read, and shorter than it said: no error.
      ASSERT_TRUE(result) << diagnostic(result.error());
      // The size on disk follows the data that was read, not the 64 MiB declared.
      EXPECT_EQ(fs::file_size(staging / "gross.bin"), 4096u);
    }
  }
}

TEST(ZipExtraction, AnArchiveWhoseDirectoryOnlyLibzipCanReadIsRefused) {
  // The archive comment ends in what looks like an end-of-directory record
  // pointing at no directory: libzip passes over it to the real one, our own
  // read of the stored names takes it and fails.
  std::string fake("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12);
  // The fields are directory size, directory offset and comment length, which bring the record to
  // 12 + 4 + 4 + 2 = 22 bytes. Lengths are given explicitly because the strings contain NUL bytes.
  fake += std::string("\x2E\0\0\0", 4) + std::string(4, '\0') + std::string(2, '\0');  // 46 bytes at offset 0
  // The plain name shows that the refusal comes from the directory and not from the NUL.
  const std::vector<std::pair<const char*, std::string>> names = {
      {"NUL in a name", std::string("top/a\0b.txt", 11)},
      {"plain name", "top/a.txt"},
  };
  for (const auto& [label, name] : names) {
    SCOPED_TRACE(label);
    test::TempDir work;
    std::string archive = test::build_zip({test::zip_file("zuerst/ok.txt", "ok"), test::zip_file(name, "x")});
    // An end record without comment is 22 bytes long. Finding the signature there proves that the
    // last two bytes of the archive are the comment length, which the next line relies on.
    ASSERT_EQ(archive.substr(archive.size() - 22, 4), "PK\x05\x06");
    // Sets the low byte of the comment length to 22; the high byte is already 0. The appended
    // record thus becomes a regular comment of the real one.
    archive[archive.size() - 2] = static_cast<char>(fake.size());
    archive += fake;
    test::write_bytes(work.path() / "a.zip", archive);
    int error = 0;
    // Opens the archive with libzip alone, to show that the refusal further down isn't libzip's
    // own.
    zip_t* opened = zip_open((work.path() / "a.zip").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(opened, nullptr) << "libzip reads the archive";
    // Two entries come from the real directory; the fake record claims one.
    EXPECT_EQ(zip_get_num_entries(opened, 0), 2);
    // Closes the handle without writing anything back.
    zip_discard(opened);

    const fs::path staging = work.path() / "staging";
    fs::create_directories(staging);
    auto result = extract_archive(test::request_for(work.path() / "a.zip", staging, ArtifactKind::Zip));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ArchiveError{ArchiveError::Invalid{"ZIP-Verzeichnis beschädigt"}})
        << diagnostic(result.error());
    EXPECT_TRUE(test::tree(staging).empty());
  }
}

// Three different answers: a file that can't be opened is an IoError with operation and path,
// content that isn't a zip is Invalid, and a kind that isn't an archive is Unsupported.
TEST(ZipExtraction, ArchivesThatCannotBeReadAreNamedAsSuch) {
  test::TempDir work;
  const fs::path staging = work.path() / "staging";
  fs::create_directories(staging);

  auto missing = extract_archive(test::request_for(work.path() / "fehlt.zip", staging, ArtifactKind::Zip));
  ASSERT_FALSE(missing);
  // Gives null if the error holds another alternative, so the check has to come before io is used.
  const auto* io = std::get_if<IoError>(&missing.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, work.path() / "fehlt.zip");

  test::write_bytes(work.path() / "kaputt.zip", "das ist kein zip");
  auto garbage = extract_archive(test::request_for(work.path() / "kaputt.zip", staging, ArtifactKind::Zip));
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), ArchiveError{ArchiveError::Invalid{"keine ZIP-Datei"}}) << diagnostic(garbage.error());

  const std::vector<std::pair<ArtifactKind, std::string>> not_archives = {
      {ArtifactKind::Dmg, "Dmg"}, {ArtifactKind::AppImage, "AppImage"}, {ArtifactKind::ExeInstaller, "ExeInstaller"}};
  // Same file as before with a different error, so the kind decides here and not the content.
  for (const auto& [kind, name] : not_archives) {
    auto refused = extract_archive(test::request_for(work.path() / "kaputt.zip", staging, kind));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ArchiveError{ArchiveError::Unsupported{name + " ist kein Archiv für den Entpacker"}});
  }
}

}  // namespace
}  // namespace veltro
