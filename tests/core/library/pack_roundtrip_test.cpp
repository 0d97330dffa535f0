/*
 * Exercises pack export, reading and import end to end, with real folders and a real ZIP file. The
 * Packs fixture builds a source library under "quelle" and an empty "ziel"; export_pack writes one
 * archive beside them and import_pack unpacks it into "ziel" under a conflict policy. The import
 * tests export first, then prepare collisions in the destination, then compare the counts in
 * PackImportResult with the files on disk. A few checks go below the library: libzip reads entry
 * metadata or swaps the manifest, and on Linux a seccomp filter makes chosen system calls fail in
 * a child process.
 */
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/pack_export.hpp"
#include "library/pack_import.hpp"
#include "library/pack_read.hpp"
#include "library/sidecar.hpp"
#include "util/hash.hpp"

#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// An ofstream does not create folders, so the parents come first. Existing content is truncated,
// which lets tests replace a file, and the temporary stream closes at the end of the statement, so
// the bytes are on disk for the next call.
void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The version parameter exists for sidecars of another format than kFormatVersion; fields not set
// here keep their defaults.
SidecarFile sidecar(std::string id, std::string title, std::uint32_t version = kFormatVersion) {
  SidecarFile s;
  s.format_version = version;
  s.id = std::move(id);
  s.meta.title = std::move(title);
  return s;
}

// The name is a std::string because libzip's own name pointer is valid only while the archive is
// open.
struct ZipEntryFacts {
  std::string name;
  std::uint16_t method;
  std::time_t mtime;
};

// Lists entries in archive index order, so the caller can check the order of writing. An archive
// that cannot be opened gives an empty list, which then fails the comparison of names.
std::vector<ZipEntryFacts> zip_entries(const fs::path& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  std::vector<ZipEntryFacts> out;
  if (zip == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    out.push_back({st.name, st.comp_method, st.mtime});
  }
  // Closes without writing the archive back; what the caller needs has been copied into `out`.
  zip_discard(zip);
  return out;
}

#ifdef __linux__
// From here on the calls fail with `error` in this thread, as on a file
// system that does not offer them. Only for a child process.
bool refuse_calls(const std::vector<long>& calls, int error) {
  // The filter first loads the system call number, then holds two instructions for each refused
  // call and one final rule. Two refused calls make 1 + 2 × 2 + 1 = 6 instructions.
  std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const long call : calls) {
    // The offsets count instructions to skip: on a match 0, so the errno rule right below runs;
    // otherwise 1, which steps over it to the next comparison.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)));
  }
  // Calls not listed must still work, or the child could neither import nor exit.
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // The kernel accepts a filter from an unprivileged process only after no_new_privs is set, so
  // the order matters. An installed filter cannot be removed again, which is why the test process
  // itself must not run this.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
#endif

// googletest builds a new fixture for every test, so folders and recorded events start fresh. Of
// the three source files only the logo has a sidecar, which keeps file and sidecar lists
// distinguishable.
class Packs : public ::testing::Test {
 protected:
  void SetUp() override {
    put(src() / "Motive/logo.png", "png-content");
    put(src() / "notes.txt", "hello hello hello hello");
    put(src() / "Motive/Bild.TIFF", std::string(3000, 'x'));
    ASSERT_TRUE(write_sidecar(src(), "Motive/logo.png", sidecar("11111111-1111-4111-8111-111111111111", "Logo")));
    fs::create_directories(dst());
  }
  fs::path src() const { return dir_.path() / "quelle"; }
  fs::path dst() const { return dir_.path() / "ziel"; }
  // The pack lies beside both libraries, so a listing of the temp folder also reveals anything an
  // export leaves next to its target.
  fs::path pack() const { return dir_.path() / "motive.veltropack"; }

  // Every request has the same target, so a second export in one test replaces the first pack. The
  // callback captures the fixture and appends to events_, which nothing clears: event counts make
  // sense only after a single export.
  PackExportInput input(std::vector<std::string> rels) const {
    PackExportInput in;
    in.root = src();
    in.rel_paths = std::move(rels);
    in.target = pack();
    in.title = "Motive";
    in.created_by = "Jana";
    in.app_version = "0.1.0";
    in.progress = [this](const PackEvent& e) { events_.push_back(e); };
    return in;
  }

  tl::expected<PackImportResult, LibraryError> import(ConflictPolicy policy) {
    return import_pack(dst(), pack(), policy, nullptr, CancellationToken());
  }

  TempDir dir_;
  // Mutable because input() is const while the callback it creates appends here.
  mutable std::vector<PackEvent> events_;
};

TEST_F(Packs, ExportWritesFilesSidecarsAndManifestInOrder) {
  auto exported = export_pack(input({"Motive/logo.png", "notes.txt", "Motive/Bild.TIFF"}));
  ASSERT_TRUE(exported) << diagnostic(exported.error());
  auto opened = read_pack(pack());
  ASSERT_TRUE(opened) << diagnostic(opened.error());
  const auto& entries = opened->manifest.entries;
  ASSERT_EQ(entries.size(), 3u);
  // The size is that of the raw content: "png-content" has 11 bytes. The digest is taken over the
  // same bytes.
  EXPECT_EQ(entries[0], (PackEntry{"Motive/logo.png", 11, sha256_hex("png-content"), "image"}));
  EXPECT_EQ(entries[1].kind, "document");
  EXPECT_EQ(entries[2].size, 3000u);
  EXPECT_EQ(opened->manifest.title, "Motive");
  EXPECT_EQ(opened->manifest.created_by, "Jana");
  EXPECT_EQ(opened->sidecars, (std::set<std::string>{"Motive/logo.png"}));

  const auto facts = zip_entries(pack());
  std::vector<std::string> names;
  for (const auto& f : facts) names.push_back(f.name);
  // Files come first in the order requested, not sorted, then the sidecar with ".json" appended to
  // its path, and the manifest last.
  EXPECT_EQ(names, (std::vector<std::string>{"files/Motive/logo.png", "files/notes.txt", "files/Motive/Bild.TIFF",
                                             "meta/Motive/logo.png.json", "veltropack.json"}));
  EXPECT_EQ(facts[0].method, ZIP_CM_STORE);    // png: compressed already
  EXPECT_EQ(facts[2].method, ZIP_CM_DEFLATE);  // tiff
  std::tm tm{};
  // Years count from 1900 and the month stays 0, so this is 1 January 1980, the start of the DOS
  // dates ZIP uses. With tm_isdst at -1, mktime works out daylight saving itself. The entries thus
  // carry a fixed time instead of the time of export.
  tm.tm_year = 80;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  for (const auto& f : facts) EXPECT_EQ(f.mtime, std::mktime(&tm)) << f.name;

  // Three files give four events: 0 of 3 before the first, 3 of 3 at the end. The assertion stops
  // the test before front() and back() could touch an empty vector.
  ASSERT_EQ(events_.size(), 4u);
  EXPECT_EQ(events_.front(), (PackEvent{PackEvent::Type::Progress, "", 0, 3}));
  EXPECT_EQ(events_.back(), (PackEvent{PackEvent::Type::Progress, "", 3, 3}));
}

TEST_F(Packs, FailedExportsLeaveTheTargetAsItWas) {
  put(pack(), "earlier pack");
  put(dir_.path() / "outside.png", "secret");
  fs::create_symlink(dir_.path() / "outside.png", src() / "link.png");
  fs::create_directories(src() / ".veltro");
  put(src() / ".veltro/library.json", "{}");
  struct Case {
    const char* name;
    std::vector<std::string> rels;
    std::string reason;  // InvalidInput reason, "" for another error
  };
  // "reserved" lists a good file before the forbidden one: one bad path fails the whole export.
  const Case cases[] = {
      {"nothing", {}, "Nichts zum Exportieren ausgewählt"},
      {"reserved", {"notes.txt", ".veltro/library.json"}, "Aus dem Ordner .veltro wird nichts exportiert"},
      {"twice", {"notes.txt", "notes.txt"}, ""},
      {"link", {"link.png"}, ""},
      {"missing", {"fehlt.png"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto exported = export_pack(input(c.rels));
    ASSERT_FALSE(exported);
    if (!c.reason.empty()) {
      EXPECT_EQ(exported.error(), (LibraryError{InvalidInput{"entryIds", c.reason}}));
    }
    EXPECT_EQ(test::read_text(pack()), "earlier pack");
    // These four names are the complete listing, so a temporary file left beside the target would
    // show up here as well.
    EXPECT_EQ(test::names_in(dir_.path()), (std::set<std::string>{"motive.veltropack", "outside.png", "quelle", "ziel"}));
  }
  auto in = input({"notes.txt"});
  // Cancelled before the export starts, so the outcome does not depend on timing.
  in.cancel.cancel();
  auto stopped = export_pack(in);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(stopped.error().v));
  EXPECT_EQ(test::read_text(pack()), "earlier pack");
}

TEST_F(Packs, ExportTakesSidecarsWithinTheLimitAndNeverThroughALink) {
  // With a title of 262,000 bytes the serialized sidecar is larger still, and the export is
  // expected to leave it out.
  put(sidecar_path(src(), "notes.txt"), serialize_sidecar_file(sidecar("a", std::string(262'000, 'n'))));
  // A planted link in the sidecar folder must not pull an outside file in.
  put(dir_.path() / "outside.json", serialize_sidecar_file(sidecar("b", "fremd")));
  fs::create_symlink(dir_.path() / "outside.json", sidecar_path(src(), "Motive/Bild.TIFF"));
  // Neither the oversized nor the linked sidecar fails the export; both are dropped while the logo
  // keeps its own.
  ASSERT_TRUE(export_pack(input({"notes.txt", "Motive/Bild.TIFF", "Motive/logo.png"})));
  EXPECT_EQ(read_pack(pack())->sidecars, (std::set<std::string>{"Motive/logo.png"}));

  auto without = input({"Motive/logo.png"});
  without.include_sidecars = false;
  ASSERT_TRUE(export_pack(without));
  EXPECT_TRUE(read_pack(pack())->sidecars.empty());
}

TEST(PackNames, KeepBothAndExtension) {
  struct Case {
    std::string rel;
    int n;
    std::string want;
  };
  // The suffix goes before the last extension, so "a.tar.gz" becomes "a.tar (Import).gz". The
  // number appears from 2 on, and a leading dot does not start an extension.
  for (const auto& c : {Case{"Motive/logo.png", 1, "Motive/logo (Import).png"},
                        Case{"Motive/logo.png", 2, "Motive/logo (Import 2).png"},
                        Case{"a.tar.gz", 1, "a.tar (Import).gz"}, Case{".hidden", 1, ".hidden (Import)"},
                        Case{"README", 3, "README (Import 3)"}}) {
    EXPECT_EQ(keep_both_candidate(c.rel, c.n), c.want);
  }
  // The pack extension is added only where std::filesystem sees none, which includes ".paket"; an
  // extension already given, such as ".zip", is kept.
  EXPECT_EQ(pack_target_with_extension("/x/paket"), fs::path("/x/paket.veltropack"));
  EXPECT_EQ(pack_target_with_extension("/x/.paket"), fs::path("/x/.paket.veltropack"));
  EXPECT_EQ(pack_target_with_extension("/x/paket.zip"), fs::path("/x/paket.zip"));
  for (auto stored : {"a.PNG", "b/c.MOV", "f.woff2"}) EXPECT_TRUE(pack_stores_uncompressed(stored)) << stored;
  for (auto deflated : {"a.tiff", "b.blend", "README", ".png"}) EXPECT_FALSE(pack_stores_uncompressed(deflated));
}

TEST_F(Packs, ImportPlacesNewFilesThenSkipsIdenticalOnes) {
  ASSERT_TRUE(export_pack(input({"Motive/logo.png", "notes.txt"})));
  auto first = import(ConflictPolicy::Skip);
  ASSERT_TRUE(first) << diagnostic(first.error());
  // By position, these tests use the counts as newly placed, skipped, kept under a second name,
  // and overwritten.
  EXPECT_EQ(*first, (PackImportResult{2, 0, 0, 0}));
  EXPECT_EQ(test::read_text(dst() / "Motive/logo.png"), "png-content");
  auto placed = load_sidecar(dst(), "Motive/logo.png");
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->id, "11111111-1111-4111-8111-111111111111");
  // The sidecar built by the fixture sets no digest, yet the placed one must carry that of the
  // file's bytes.
  EXPECT_EQ(placed->content_sha256, sha256_hex("png-content"));
  EXPECT_FALSE(fs::exists(dst() / ".veltro/tmp"));

  // Overwrite is chosen on purpose: identical content counts as skipped even under the policy that
  // would replace it.
  auto again = import(ConflictPolicy::Overwrite);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (PackImportResult{0, 2, 0, 0}));
}

// The steps build on each other. Skip and KeepBoth leave "mine" in place, so the conflict still
// exists for the next import; Overwrite removes it and must come last.
TEST_F(Packs, ConflictsFollowThePolicy) {
  ASSERT_TRUE(export_pack(input({"Motive/logo.png"})));
  put(dst() / "Motive/logo.png", "mine");
  ASSERT_TRUE(write_sidecar(dst(), "Motive/logo.png", sidecar("22222222-2222-4222-8222-222222222222", "Meins")));

  EXPECT_EQ(*import(ConflictPolicy::Skip), (PackImportResult{0, 1, 0, 0}));
  EXPECT_EQ(test::read_text(dst() / "Motive/logo.png"), "mine");

  EXPECT_EQ(*import(ConflictPolicy::KeepBoth), (PackImportResult{0, 0, 1, 0}));
  EXPECT_EQ(test::read_text(dst() / "Motive/logo (Import).png"), "png-content");
  EXPECT_NE(load_sidecar(dst(), "Motive/logo (Import).png")->id, "11111111-1111-4111-8111-111111111111");
  // The first candidate name is now taken, so the search goes on to "(Import 2)", even though
  // "(Import)" already holds the same bytes.
  EXPECT_EQ(*import(ConflictPolicy::KeepBoth), (PackImportResult{0, 0, 1, 0}));
  EXPECT_TRUE(fs::exists(dst() / "Motive/logo (Import 2).png"));

  EXPECT_EQ(*import(ConflictPolicy::Overwrite), (PackImportResult{0, 0, 0, 1}));
  EXPECT_EQ(test::read_text(dst() / "Motive/logo.png"), "png-content");
  const auto trash_runs = test::names_in(dst() / ".veltro/trash");
  // The name of the run folder is not known here, so the sole entry is taken; below it the file
  // keeps its relative path.
  ASSERT_EQ(trash_runs.size(), 1u);
  EXPECT_EQ(test::read_text(dst() / ".veltro/trash" / *trash_runs.begin() / "Motive/logo.png"), "mine");
  EXPECT_EQ(load_sidecar(dst(), "Motive/logo.png")->meta.title, "Logo");
}

TEST_F(Packs, ImportNeverReplacesWhatItDidNotJudge) {
  // A dangling link reads as "nothing there" but holds the name: the import
  // stops there and the link stays.
  ASSERT_TRUE(export_pack(input({"Motive/logo.png"})));
  fs::create_directories(dst() / "Motive");
  fs::create_symlink(dir_.path() / "nowhere", dst() / "Motive/logo.png");
  auto through_link = import(ConflictPolicy::Overwrite);
  ASSERT_FALSE(through_link);
  EXPECT_TRUE(std::holds_alternative<RelPathError>(through_link.error().v));
  // symlink_status looks at the link itself; a check that follows it would report a missing file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dst() / "Motive/logo.png")));
  fs::remove(dst() / "Motive/logo.png");

  ASSERT_TRUE(export_pack(input({"Motive/logo.png", "notes.txt"})));
  put(dst() / "notes.txt", "mine");
  auto first = import(ConflictPolicy::Overwrite);
  ASSERT_TRUE(first) << diagnostic(first.error());
  EXPECT_EQ(test::read_text(dst() / "notes.txt"), "hello hello hello hello");

  // A second run, usually within the same second, so both share one trash
  // folder name: the file the first run moved there must survive.
  put(dst() / "notes.txt", "second");
  ASSERT_TRUE(import(ConflictPolicy::Overwrite));
  // Contents are collected instead of names, because the test does not fix how a name clash in the
  // trash is resolved.
  std::set<std::string> kept;
  for (const auto& run : fs::recursive_directory_iterator(dst() / ".veltro/trash")) {
    if (run.is_regular_file()) kept.insert(test::read_text(run.path()));
  }
  EXPECT_TRUE(kept.contains("mine"));
  EXPECT_TRUE(kept.contains("second"));

  // A library sidecar of a newer format stays as it is.
  put(sidecar_path(dst(), "Motive/logo.png"), serialize_sidecar_file(sidecar("x", "Neuer", 2)));
  // With the file gone the import places it anew, while its version 2 sidecar is still there to be
  // respected.
  fs::remove(dst() / "Motive/logo.png");
  ASSERT_TRUE(import(ConflictPolicy::Overwrite));
  EXPECT_EQ(deserialize_sidecar_file(test::read_text(sidecar_path(dst(), "Motive/logo.png")))->format_version, 2u);
}

#ifdef __linux__
// Overwriting moves the old file by renaming it, which every file system
// offers, and never loses it while the new one is not in place.
TEST_F(Packs, OverwriteMovesTheOldFileAsideByRenaming) {
  // Exported in the parent, before any call is refused, so the child processes only import.
  ASSERT_TRUE(export_pack(input({"notes.txt"})));
  struct Case {
    std::string name;
    std::vector<long> refused;
    bool placed;
  };
  // A C library may use either the old or the "at" form of a call, so both are refused where the
  // platform defines both.
  std::vector<long> links{SYS_linkat};
  std::vector<long> plain_renames{SYS_renameat};  // renameat2 stays
#ifdef SYS_link
  links.push_back(SYS_link);
#endif
#ifdef SYS_rename
  plain_renames.push_back(SYS_rename);
#endif
  const std::vector<Case> cases{
      // FAT, exFAT and many network shares have no hard links.
      {"no hard links", links, true},
      // The new file cannot be renamed into place: the old one comes back.
      {"no plain rename", plain_renames, false},
  };
  for (const auto& c : cases) {
    // Starts each case without the trash of the one before, which would otherwise be counted
    // again.
    fs::remove_all(dst());
    put(dst() / "notes.txt", "mine");
    // The body runs in a child process, so the filter ends with it and the parent can inspect the
    // disk. Exit code 0 means exactly one overwritten file, 1 any other import result, and 3 that
    // the filter was not installed; 3 matches neither expectation and so cannot pass for a failed
    // import.
    EXPECT_EXIT(
        {
          if (!refuse_calls(c.refused, EIO)) std::_Exit(3);
          auto imported = import(ConflictPolicy::Overwrite);
          std::_Exit(imported && *imported == PackImportResult{0, 0, 0, 1} ? 0 : 1);
        },
        ::testing::ExitedWithCode(c.placed ? 0 : 1), "")
        << c.name;
    std::vector<std::string> trashed;
    // A recursive iterator throws on a missing folder, and a failed overwrite need not leave a
    // trash folder.
    if (fs::exists(dst() / ".veltro/trash")) {
      for (const auto& item : fs::recursive_directory_iterator(dst() / ".veltro/trash")) {
        if (item.is_regular_file()) trashed.push_back(test::read_text(item.path()));
      }
    }
    if (c.placed) {
      EXPECT_EQ(test::read_text(dst() / "notes.txt"), "hello hello hello hello") << c.name;
      EXPECT_EQ(trashed, std::vector<std::string>{"mine"}) << c.name;
    } else {
      EXPECT_EQ(test::read_text(dst() / "notes.txt"), "mine") << c.name;
      EXPECT_TRUE(trashed.empty()) << c.name;
    }
  }
}
#endif

TEST_F(Packs, ImportChecksEveryFileAgainstTheManifest) {
  ASSERT_TRUE(export_pack(input({"notes.txt"})));
  // Rewrite the pack with a manifest whose digest does not match the member.
  auto opened = read_pack(pack());
  ASSERT_TRUE(opened);
  PackManifest manifest = opened->manifest;
  // Lets go of the archive before the same file is rewritten; the manifest was copied out first.
  opened->archive.reset();
  // Has the 64 hex digits of a SHA-256 digest, so the comparison fails and not the parsing.
  manifest.entries[0].sha256 = std::string(64, 'a');
  int error = 0;
  zip_t* zip = zip_open(pack().c_str(), 0, &error);
  ASSERT_NE(zip, nullptr);
  const std::string text = write_pack_manifest(manifest);
  // The final 0 means libzip neither copies nor frees the buffer. It is read during zip_close, so
  // `text` must live until then.
  zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
  ASSERT_GE(zip_file_add(zip, "veltropack.json", source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(zip), 0);

  auto imported = import(ConflictPolicy::Skip);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), (LibraryError{LibraryError::PackInvalid{"Prüfsumme von `notes.txt` stimmt nicht"}}));
  EXPECT_FALSE(fs::exists(dst() / "notes.txt"));
  // A failed import may leave the staging folder, but no file in it.
  EXPECT_TRUE(test::names_in(dst() / ".veltro/tmp").empty());

  // The pack still has the wrong digest, so the cancellation has to be noticed before the checksum
  // is.
  CancellationToken cancel;
  cancel.cancel();
  auto stopped = import_pack(dst(), pack(), ConflictPolicy::Skip, nullptr, cancel);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(stopped.error().v));
}

}  // namespace
}  // namespace veltro::library
