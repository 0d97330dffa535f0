// tar.xz and tar.gz archives: a program tree packed by Python (pax) and by
// GNU tar (GNU headers), the entry types a tar can hold, and damaged streams.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/install/archive_fixtures.hpp"
#include "core/library_english.hpp"
#include "core/temp_dir.hpp"
#include "core/warning_capture.hpp"
#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using Reason = UnsafeEntryReason;
using test::tar_dir;
using test::tar_file;

// Packs tar streams as xz or gzip, runs them through extract_archive and checks the result, the
// progress records and what lies in the staging folder. The tars come from real tools or from the
// byte-level builder, which can also hold entries and damage no tool would write. The tests share
// extract, which sets up staging and collects the records. Whatever fails has to leave staging
// empty, so most bad entries follow a good file that must be taken out again. Messages are
// compared as the German text the user sees, while the libraries' own words belong in the log.
std::string compress(const std::string& tar, ArtifactKind kind) {
  return kind == ArtifactKind::TarXz ? test::xz_compress(tar) : test::gzip_compress(tar);
}

// Keeps the records next to the result, so a test can check both after the receiver is gone.
struct Extracted {
  tl::expected<void, ArchiveError> result;
  std::vector<ExtractProgress> progress;
};

// Creates staging first because an extraction fails on a folder that is missing. The limits given
// here replace those of request_for; the default byte limit of 1 << 34 is 16 GiB, far above
// anything these tests unpack.
Extracted extract(const fs::path& archive, const fs::path& staging, ArtifactKind kind, std::uint32_t strip = 0,
                  ExtractLimits limits = {1ull << 34, kMaxArchiveEntries, kMaxArchiveRatio}) {
  fs::create_directories(staging);
  ExtractProgressReceiver receiver;
  ExtractRequest request = test::request_for(archive, staging, kind, strip);
  request.progress = receiver.sender();
  request.limits = limits;
  // The extraction has to run before the queue is drained. The records pile up meanwhile and are
  // fetched in one go.
  Extracted out{extract_archive(request), {}};
  out.progress = receiver.drain();
  return out;
}

TEST(TarExtraction, UnpacksProgramTreesMadeByRealTools) {
  if (!test::have_program("python3") || !test::have_program("tar")) GTEST_SKIP() << "python3 oder tar fehlt";
  test::TempDir work;
  const fs::path top = test::make_program_tree(work.path() / "src");
  const fs::path xz = work.path() / "program.tar.xz";
  const fs::path gz = work.path() / "program.tar.gz";
  ASSERT_TRUE(test::run_command(
      "python3 -c " +
      test::shell_quote("import sys, tarfile\n"
                        "with tarfile.open(sys.argv[2], 'w:xz', format=tarfile.PAX_FORMAT) as t:\n"
                        "    t.add(sys.argv[1], arcname='top')\n") +
      " " + test::shell_quote(top.string()) + " " + test::shell_quote(xz.string())));
  // Packing from the parent folder makes the names start with "top", just as arcname does for
  // Python, so one strip count fits both archives.
  ASSERT_TRUE(test::run_command("tar --format=gnu -C " + test::shell_quote(top.parent_path().string()) + " -czf " +
                                test::shell_quote(gz.string()) + " top"));
  for (const auto& [archive, kind] : {std::pair{xz, ArtifactKind::TarXz}, std::pair{gz, ArtifactKind::TarGz}}) {
    const fs::path staging = work.path() / ("staging-" + archive.filename().string());
    const Extracted out = extract(archive, staging, kind, 1);
    ASSERT_TRUE(out.result) << archive << ": " << diagnostic(out.result.error());
    test::expect_program_tree(staging);
    ASSERT_FALSE(out.progress.empty());
    // A tar does not say beforehand how many entries follow, so the total stays open even in the
    // closing record.
    EXPECT_EQ(out.progress.back().entries_total, std::nullopt);
    // Three files, their three folders and the empty folder make seven. The stripped top folder is
    // not counted.
    EXPECT_EQ(out.progress.back().entries_done, 7u);
  }
}

// Each case runs as xz and as gzip and compares the whole error, entry name included. The name is
// the one in the archive, before stripping.
TEST(TarExtraction, RefusesWhatATarMustNotBringAndLeavesNothingBehind) {
  struct Case {
    const char* label;
    std::vector<test::TarEntrySpec> entries;
    ArchiveError error;
    std::uint32_t strip = 0;
  };
  using test::tar_entry;
  // This target would resolve to top/lib/tool, inside the tree, and the link is refused all the
  // same. Without a target the entry counts as invalid instead of unsafe.
  const auto link = tar_entry("top/bin/tool", '2', "../lib/tool");
  const auto no_target = tar_entry("top/bin/tool", '2');
  const auto hard = tar_entry("top/bin/hard", '1', "top/bin/tool");
  const auto fifo = tar_entry("top/pipe", '6');
  const auto chr = tar_entry("top/tty", '3');
  const auto blk = tar_entry("top/disk", '4');
  const auto sparse = tar_entry("top/sparse.img", 'S', "", std::string(512, '\0'));
  const auto odd = tar_entry("top/a", 'A');
  // With 124 characters the name does not fit the header field and travels in a pax record. The
  // message must still show it in full.
  const auto odd_long = tar_entry("top/" + std::string(120, 'w'), 'A');
  const auto unknown = tar_entry("top/z", 'Z');
  // The number in Other(...) is the type flag's character code, 90 for 'Z'. A name that is not
  // UTF-8 cannot be shown, so a fixed label takes its place in the error.
  const std::vector<Case> cases = {
      {"symbolic link", {tar_file("ok.txt", "ok"), link},
       ArchiveError{ArchiveError::UnsafeEntry{"top/bin/tool", Reason::SymlinkEscape}}},
      {"link without target", {tar_file("ok.txt", "ok"), no_target},
       ArchiveError{ArchiveError::Invalid{"Symlink ohne lesbares Ziel"}}},
      // Refused at once, even inside the folder that is stripped.
      {"hard link in the stripped folder", {tar_file("top/ok.txt", "ok"), tar_entry("top", '1', "x")},
       ArchiveError{ArchiveError::UnsafeEntry{"top", Reason::Hardlink}}, 1},
      {"hard link", {tar_file("ok.txt", "ok"), hard},
       ArchiveError{ArchiveError::UnsafeEntry{"top/bin/hard", Reason::Hardlink}}},
      {"fifo", {tar_file("ok.txt", "ok"), fifo}, ArchiveError{ArchiveError::UnsafeEntry{"top/pipe", Reason::DeviceFile}}},
      {"character device", {tar_file("ok.txt", "ok"), chr},
       ArchiveError{ArchiveError::UnsafeEntry{"top/tty", Reason::DeviceFile}}},
      {"block device", {tar_file("ok.txt", "ok"), blk},
       ArchiveError{ArchiveError::UnsafeEntry{"top/disk", Reason::DeviceFile}}},
      {"unknown type", {tar_file("ok.txt", "ok"), unknown},
       ArchiveError{ArchiveError::Invalid{"Eintragsart Other(90) wird nicht unterstützt (top/z)"}}},
      {"dot-dot", {tar_file("ok.txt", "ok"), tar_file("a/../../x", "x")},
       ArchiveError{ArchiveError::UnsafeEntry{"a/../../x", Reason::ParentTraversal}}},
      {"long hostile name",
       {tar_file("ok.txt", "ok"), tar_file(std::string(150, 'a') + "/../x", "x")},
       ArchiveError{ArchiveError::UnsafeEntry{std::string(150, 'a') + "/../x", Reason::ParentTraversal}}},
      {"duplicate", {tar_file("ok.txt", "ok"), tar_file("OK.TXT", "x")},
       ArchiveError{ArchiveError::UnsafeEntry{"OK.TXT", Reason::DuplicateEntry}}},
      {"not UTF-8", {tar_file("ok.txt", "ok"), tar_file("caf\xe9.txt", "x")},
       ArchiveError{ArchiveError::UnsafeEntry{"(kein UTF-8)", Reason::InvalidCharacters}}},
  };
  for (ArtifactKind kind : {ArtifactKind::TarXz, ArtifactKind::TarGz}) {
    for (const Case& c : cases) {
      test::TempDir work;
      // The file is called a.tar for both kinds: the kind in the request decides how it is read,
      // not the extension.
      test::write_bytes(work.path() / "a.tar", compress(test::build_tar(c.entries), kind));
      const Extracted out = extract(work.path() / "a.tar", work.path() / "staging", kind, c.strip);
      ASSERT_FALSE(out.result) << c.label;
      EXPECT_EQ(out.result.error(), c.error) << c.label << ": " << diagnostic(out.result.error());
      EXPECT_TRUE(test::tree(work.path() / "staging").empty()) << c.label;
    }
  }
  // Types libarchive refuses on its own terms are named like every other one.
  const std::vector<std::pair<test::TarEntrySpec, std::string>> refused_by_the_library = {
      {sparse, "Eintragsart GNUSparse wird nicht unterstützt (top/sparse.img)"},
      {odd, "Eintragsart Other(65) wird nicht unterstützt (top/a)"},
      {odd_long, "Eintragsart Other(65) wird nicht unterstützt (top/" + std::string(120, 'w') + ")"},
  };
  for (const auto& [entry, message] : refused_by_the_library) {
    test::TempDir work;
    // The 700 bytes fill two blocks of 512, so the next header starts at byte 1536 and not right
    // behind the data. The name in the message has to come from there.
    test::write_bytes(work.path() / "a.tar.gz",
                      test::gzip_compress(test::build_tar({tar_file("ok.txt", std::string(700, 'o')), entry})));
    const Extracted out = extract(work.path() / "a.tar.gz", work.path() / "staging", ArtifactKind::TarGz);
    ASSERT_FALSE(out.result) << entry.name;
    EXPECT_EQ(out.result.error(), ArchiveError{ArchiveError::Invalid{message}}) << diagnostic(out.result.error());
    EXPECT_TRUE(test::tree(work.path() / "staging").empty());
  }
}

TEST(TarExtraction, SkipsPaxRecordsAndKeepsExecuteBits) {
  test::TempDir work;
  // A pax record starts with its own length in bytes, counting the number, the space and the
  // newline: 3 + 16 + 1 = 20.
  const auto global = test::tar_entry("pax_global_header", 'g', "", "20 comment=Programm\n");
  // A long name goes into a pax record, which holds UTF-8.
  const std::string long_name = "top/lib/Gr\xc3\xbc\xc3\x9f" "e-" + std::string(120, 'l') + ".so";
  test::TarEntrySpec described = tar_file(long_name, "lib");
  // The builder adds the path for the long name, so this entry's pax header carries two records,
  // and neither may show up as a file.
  described.pax.emplace_back("mtime", "1700000000");
  // Counted are top/bin/, the three files in it and the long-named one, which makes 5 entries and
  // 10 + 1 + 1 + 3 = 15 bytes. top/lib/ has no entry of its own; it is created for its file and
  // not counted.
  test::write_bytes(work.path() / "a.tar.gz",
                    test::gzip_compress(test::build_tar({global, tar_dir("top/"), tar_dir("top/bin/"),
                                                         tar_file("top/bin/tool", "#!/bin/sh\n", 0755),
                                                         tar_file("top/bin/tool.conf", "x", 0640),
                                                         tar_file("top/bin/suid", "y", 04711), described})));
  const Extracted out = extract(work.path() / "a.tar.gz", work.path() / "staging", ArtifactKind::TarGz, 1);
  ASSERT_TRUE(out.result) << diagnostic(out.result.error());
  const fs::path staging = work.path() / "staging";
  // substr(4) takes off "top/", the folder that strip 1 removes.
  EXPECT_EQ(test::tree(staging), (std::vector<std::string>{"bin/", "bin/suid", "bin/tool", "bin/tool.conf", "lib/",
                                                           long_name.substr(4)}));
  EXPECT_EQ(test::permission_bits(staging / "bin/tool"), 0755u);
  // Only the execute bit is taken from the archive: 0640 becomes 0644, and 04711 becomes 0755
  // without its set-user-ID bit.
  EXPECT_EQ(test::permission_bits(staging / "bin/tool.conf"), 0644u);
  EXPECT_EQ(test::permission_bits(staging / "bin/suid"), 0755u);
  // The global record and the stripped top folder are not counted.
  EXPECT_EQ(out.progress.back(), (ExtractProgress{std::nullopt, 5, 15}));
}

TEST(TarExtraction, DamagedStreamsAreInvalid) {
  const std::string tar = test::build_tar({tar_file("a.txt", std::string(20000, 'a')), tar_file("b.txt", "b")});
  struct Case {
    const char* label;
    ArtifactKind kind;
    std::string bytes;
    std::string message;  // ours, never the library's English; "?": one of ours
  };
  const std::string xz = test::xz_compress(tar);
  const std::string gz = test::gzip_compress(tar);
  std::string flipped = gz;
  flipped[gz.size() / 2] ^= 0x5A;
  // Damage zlib reports in English: a reserved block type, another method, reserved header flags.
  std::string block_type = gz;
  // The gzip header without optional fields is ten bytes long, so byte 10 begins the deflate data.
  // Its low three bits are all set: last block, type 3, which deflate reserves.
  block_type[10] = static_cast<char>(0xFF);
  std::string method = gz;
  // Byte 2 names the compression method, and gzip knows 8 for deflate.
  method[2] = 7;
  std::string flags = gz;
  // Byte 3 holds the flags, whose upper three bits are reserved and must be zero.
  flags[3] = static_cast<char>(0xE0);
  // The truncated tar sits in an intact gzip stream: 700 bytes are the header and 188 of the 20000
  // bytes of a.txt, so the tar reader has to notice. In the last case a full block of 'x' stands
  // where the first header belongs.
  const std::vector<Case> cases = {
      {"truncated xz", ArtifactKind::TarXz, xz.substr(0, xz.size() - 20), "xz-Daten enden vorzeitig"},
      {"truncated gzip", ArtifactKind::TarGz, gz.substr(0, gz.size() / 2), "gzip-Daten enden vorzeitig"},
      {"damaged gzip", ArtifactKind::TarGz, flipped, "?"},
      {"gzip block type", ArtifactKind::TarGz, block_type, "gzip-Daten beschädigt"},
      {"gzip method", ArtifactKind::TarGz, method, "gzip-Daten beschädigt"},
      {"gzip flags", ArtifactKind::TarGz, flags, "gzip-Daten beschädigt"},
      {"gzip as xz", ArtifactKind::TarXz, gz, "keine xz-Daten"},
      {"not compressed", ArtifactKind::TarGz, tar, "?"},
      {"truncated tar", ArtifactKind::TarGz, test::gzip_compress(tar.substr(0, 700)), "Lesefehler: Daten beschädigt"},
      {"damaged header", ArtifactKind::TarGz, test::gzip_compress(std::string(512, 'x') + tar), "tar-Kopf beschädigt"},
  };
  for (const Case& c : cases) {
    test::TempDir work;
    test::write_bytes(work.path() / "a", c.bytes);
    // The capture has to be in place before the extraction, since the warning is written while the
    // stream is read.
    const test::WarningCapture log;
    const Extracted out = extract(work.path() / "a", work.path() / "staging", c.kind);
    ASSERT_FALSE(out.result) << c.label;
    // Our message only says that the data is damaged; what zlib had to say must be found in the
    // log.
    if (c.message == "gzip-Daten beschädigt") EXPECT_TRUE(log.has_warning_starting("zlib meldet: ")) << c.label;
    const auto* invalid = std::get_if<ArchiveError::Invalid>(&out.result.error().v);
    ASSERT_NE(invalid, nullptr) << c.label << ": " << diagnostic(out.result.error());
    EXPECT_FALSE(test::has_library_english(invalid->message)) << c.label << ": " << invalid->message;
    // Where such damage is noticed depends on the bytes, in the compressed stream or in the tar
    // inside it. So any message with one of our own prefixes will do.
    if (c.message == "?") {
      const bool ours = invalid->message.find("xz-") != std::string::npos ||
                        invalid->message.find("gzip-") != std::string::npos ||
                        invalid->message.find("tar-") != std::string::npos ||
                        invalid->message.find("Lesefehler: ") != std::string::npos;
      EXPECT_TRUE(ours) << c.label << ": " << invalid->message;
    } else {
      EXPECT_EQ(invalid->message, c.message) << c.label;
    }
    EXPECT_TRUE(test::tree(work.path() / "staging").empty()) << c.label;
  }
}

// A folder opens like a file but cannot be read: the reason reaches the user
// in German, the C library's words only the log.
TEST(TarExtraction, AnArchiveFileThatCannotBeReadIsSaidInGerman) {
  for (const ArtifactKind kind : {ArtifactKind::TarXz, ArtifactKind::TarGz}) {
    test::TempDir work;
    const fs::path folder = work.path() / "a.tar";
    fs::create_directories(folder);
    // Set up before the read fails, because the log is where the C library's wording is expected.
    test::WarningCapture log;
    const Extracted out = extract(folder, work.path() / "staging", kind);
    ASSERT_FALSE(out.result);
    const auto* invalid = std::get_if<ArchiveError::Invalid>(&out.result.error().v);
    ASSERT_NE(invalid, nullptr) << diagnostic(out.result.error());
    // The number comes from EISDIR, so the expected text follows the platform's value.
    const std::string code = " (os error " + std::to_string(EISDIR) + ")";
    EXPECT_NE(invalid->message.find("Archivdatei nicht lesbar: Ist ein Ordner" + code), std::string::npos)
        << invalid->message;
    // The English word must be missing from the message, while the next check demands it in the
    // log with the same error code.
    EXPECT_EQ(invalid->message.find("directory"), std::string::npos) << invalid->message;
    EXPECT_TRUE(log.has_warning_starting("Archivdatei nicht lesbar: Is a directory" + code));
  }
}

// The byte limit of 16 GiB is out of reach for 70 MiB of data, so only the ratio of unpacked to
// packed bytes can stop this. The error is still TooLarge and carries the byte limit.
TEST(TarExtraction, StreamingRatioStopsABomb) {
  // 70 MiB of zeros packs into a few kilobytes of xz.
  const std::string tar = test::build_tar({tar_file("bomb.bin", std::string(70u << 20, '\0'))});
  test::TempDir work;
  test::write_bytes(work.path() / "bomb.tar.xz", test::xz_compress(tar));
  const Extracted out = extract(work.path() / "bomb.tar.xz", work.path() / "staging", ArtifactKind::TarXz, 0,
                                {1ull << 34, kMaxArchiveEntries, kMaxArchiveRatio});
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error(), (ArchiveError{ArchiveError::TooLarge{1ull << 34}}));
  // The file was growing when the limit struck, so the half-written part has to go as well.
  EXPECT_TRUE(test::tree(work.path() / "staging").empty());
}

// The archive consists of nothing but the end marker. That is a success with one record, whose
// total stays open where the zip reader reports 0.
TEST(TarExtraction, EmptyArchiveSendsOnlyTheClosingRecord) {
  test::TempDir work;
  test::write_bytes(work.path() / "leer.tar.xz", test::xz_compress(test::build_tar({})));
  const Extracted out = extract(work.path() / "leer.tar.xz", work.path() / "staging", ArtifactKind::TarXz);
  ASSERT_TRUE(out.result) << diagnostic(out.result.error());
  EXPECT_EQ(out.progress, (std::vector<ExtractProgress>{{std::nullopt, 0, 0}}));
}

}  // namespace
}  // namespace veltro
