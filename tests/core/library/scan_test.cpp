/*
 * Tests the library scan end to end on real files: a fixture builds a folder tree with its
 * sidecars, runs the scan over it and looks up the resulting entries by relative path. A plain
 * scan fills a full list of entries, while one fed with entries copied from a store reports only
 * the changed ones and those it keeps. Scanning leaves the disk alone; sidecars of moved files are
 * listed in the result and written by a second step, move_sidecars or apply_scan_result. Several
 * tests therefore check the disk between the two steps. Where the walk order is not fixed, the
 * checks accept either outcome.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "../file_text.hpp"
#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"
#include "library/scan.hpp"
#include "library/sidecar.hpp"
#include "library/state.hpp"
#include "library/walk.hpp"
#include "util/hash.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::read_text;

// Each test gets its own temporary directory holding two siblings, the library root and a folder
// outside it. Index files and link targets go into the sibling, so they are not files of the
// library being scanned.
class Scan : public ::testing::Test {
 protected:
  fs::path root() const { return dir_.path() / "root"; }
  fs::path dir_outside() const { return dir_.path() / "outside"; }
  // Only the root is made here. A test that writes into dir_outside() has to create that folder
  // first.
  void SetUp() override { fs::create_directories(root()); }

  // Missing parent folders are created, and an existing file is truncated and rewritten. A second
  // call with a text of another length therefore counts as a changed file: the default "x" is 1
  // byte, "longer content" is 14.
  fs::path put(const std::string& rel, const std::string& text = "x") {
    const auto path = root() / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The first put creates the folders and an empty file, which libpng then overwrites. The
  // assertion leaves only this helper when writing fails, so the calling test carries on with the
  // failure recorded.
  void put_png(const std::string& rel, std::uint32_t w, std::uint32_t h) {
    const auto path = put(rel, "");
    // libpng's simplified API expects the structure zeroed, with the version set, before any call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_GRAY;
    // One byte per pixel, as the gray format has a single 8-bit channel. Widening w first makes
    // the product a size_t: as 32-bit numbers 65536 times 65536 would wrap to 0.
    std::vector<unsigned char> pixels(std::size_t{w} * h, 0x80);
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
  }
  // The picture itself need not exist: a sidecar without its file is how the tests make an orphan.
  // The hash is written as given and not checked against any content, and a version other than 1
  // stands for a format newer than the scan reads.
  void put_sidecar(const std::string& rel, const std::string& id, std::optional<std::string> sha,
                   std::uint32_t version = 1) {
    SidecarMeta meta;
    meta.title = "Titel " + id;
    // A fixed old time, so that a test can tell a sidecar the scan has attached anew (updated_at
    // differs) from one taken over as it was.
    meta.created_at = "2020-01-01T00:00:00Z";
    meta.updated_at = "2020-01-01T00:00:00Z";
    auto sidecar = sidecar_file_from_meta(id, meta, std::move(sha));
    sidecar.format_version = version;
    const auto path = sidecar_path(root(), rel);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << serialize_sidecar_file(sidecar);
  }

  // Each call appends its progress reports to calls. A failed scan is recorded as a test failure
  // and yields an empty result, so a following find() returns null.
  ScanResult scan(const PreviousEntries& previous = {}) {
    auto result = scan_library(root(), previous, [&](std::uint32_t s, std::uint32_t f) { calls.emplace_back(s, f); },
                               CancellationToken());
    EXPECT_TRUE(result);
    return result ? std::move(*result) : ScanResult{};
  }
  // The pointer goes into result.entries and holds only while that vector is unchanged. A scan
  // from a store leaves entries empty, so its outcome has to be looked up in changed and kept
  // instead.
  static const IndexEntry* find(const ScanResult& result, std::string_view rel) {
    for (const auto& e : result.entries) {
      if (e.rel_path == rel) return &e;
    }
    return nullptr;
  }
  // Keeps the order of the entries, so comparing with a sorted list also checks how the scan
  // sorts.
  static std::vector<std::string> paths(const ScanResult& result) {
    std::vector<std::string> out;
    for (const auto& e : result.entries) out.push_back(e.rel_path);
    return out;
  }

  // Progress pairs in the order they arrived, gathered over all scans of a test. Clear it before a
  // scan whose own reports are to be checked.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;

 private:
  test::TempDir dir_;
};

TEST_F(Scan, EmptyRootAndRootsThatAreNoFolders) {
  auto result = scan();
  EXPECT_TRUE(result.entries.empty());
  EXPECT_EQ(result.project_count, 0u);
  // Even an empty library reports progress once, with nothing done out of nothing.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
  // A UTC time to the second, such as 2020-01-01T00:00:00Z, has 20 characters.
  EXPECT_EQ(result.scanned_at.size(), 20u);

  const auto file = put("datei.txt");
  // An existing plain file and a path that does not exist give the same reason, so a caller cannot
  // tell them apart by the error.
  for (const auto& bad : {file, root() / "fehlt"}) {
    auto failed = scan_library(bad, {}, nullptr, CancellationToken());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}});
  }
}

TEST_F(Scan, WalksWhatBelongsToTheLibraryOnly) {
  put_png("Motive/Photo.PNG", 3, 2);
  put("Motive/photo.heic");
  put("B.png", "not an image");
  put("a.png");
  put("Motive/b.png");
  put("Motive/c.png");
  put("Motive_alt/x.png");
  put(".git/index");
  put("Motive/.DS_Store");
  put("Motive/bild.tmp");
  put(".veltro/library.json", "{}");
  // The conflict marker is cut out of the name to find the original:
  // logo.sync-conflict-20240101-120000-ABCDEFG.png points to Motive/logo.png, although no such
  // file exists here.
  put("Motive/logo.sync-conflict-20240101-120000-ABCDEFG.png");
  // The bytes 0xff and 0xfe never occur in UTF-8. One such name is a file and the other a folder,
  // whose well-named content must drop out along with it.
  put(std::string("Motive/kaputt-\xff.png"));
  put(std::string("Kaputt-\xfe/drin.png"));
  fs::create_directories(dir_outside());
  std::ofstream(dir_outside() / "fremd.png") << "x";
  // One link to a folder and one to a file, both with valid targets, so they are left out for
  // being links and not for being broken.
  fs::create_directory_symlink(dir_outside(), root() / "Verlinkt");
  fs::create_symlink(dir_outside() / "fremd.png", root() / "link.png");

  auto result = scan();
  // Paths are compared byte by byte: capitals come before small letters, so B.png is first and
  // a.png last, and "/" sorts before "_", which puts everything in Motive ahead of Motive_alt.
  EXPECT_EQ(paths(result), (std::vector<std::string>{"B.png", "Motive/Photo.PNG", "Motive/b.png", "Motive/c.png",
                                                      "Motive/logo.sync-conflict-20240101-120000-ABCDEFG.png",
                                                      "Motive/photo.heic", "Motive_alt/x.png", "a.png"}));
  const auto* photo = find(result, "Motive/Photo.PNG");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->width_px, 3u);
  EXPECT_EQ(photo->height_px, 2u);
  EXPECT_EQ(photo->kind, LibraryKind::Image);
  // A picture whose size cannot be read stays in the library without one. B.png has the right
  // extension but holds text.
  EXPECT_FALSE(find(result, "Motive/photo.heic")->width_px);
  EXPECT_FALSE(find(result, "B.png")->width_px);
  const auto* b = find(result, "Motive/b.png");
  // Without a sidecar the id is derived from the relative path alone, so it is the same on every
  // scan and changes when the file moves. The title falls back to the file name without its
  // extension.
  EXPECT_EQ(b->id, "f-" + short_hash("Motive/b.png"));
  EXPECT_TRUE(b->sidecar_missing);
  EXPECT_EQ(b->meta.title, "b");
  EXPECT_FALSE(b->conflict);
  EXPECT_EQ(find(result, "Motive/logo.sync-conflict-20240101-120000-ABCDEFG.png")->conflict,
            LibraryConflict{"Motive/logo.png"});
  // The last report has both numbers equal to the eight entries listed above; files left out do
  // not count towards the total.
  EXPECT_EQ(calls.back(), (std::pair<std::uint32_t, std::uint32_t>{8, 8}));
}

TEST_F(Scan, ProjectsAreCountedAndGiveTheirFilesAnId) {
  put("Projekte/Sommer/projekt.json", R"({"name": "S", "id": "p1"})");
  put("Projekte/Sommer/a.png");
  put("Projekte/Sommer/Druck/b.pdf");
  put("Projekte/liste.txt");
  // This one lies beside the project folders, not in one, so it makes no project and stays in the
  // index as an ordinary file.
  put("Projekte/projekt.json", R"({"id": "p0"})");
  // A folder inside a project starts no project of its own: its projekt.json is indexed like any
  // other file and carries the outer id p1.
  put("Projekte/Sommer/Entwurf/projekt.json", R"({"id": "p2"})");
  // The id is a number, not a string. Winter still counts as a project, but its files get no
  // project id.
  put("Projekte/Winter/projekt.json", R"({"id": 5})");
  put("Projekte/Winter/w.png");

  auto result = scan();
  EXPECT_EQ(result.project_count, 2u);
  EXPECT_EQ(find(result, "Projekte/Sommer/a.png")->project_id, "p1");
  EXPECT_EQ(find(result, "Projekte/Sommer/Druck/b.pdf")->project_id, "p1");
  EXPECT_EQ(find(result, "Projekte/Sommer/Entwurf/projekt.json")->project_id, "p1");
  EXPECT_FALSE(find(result, "Projekte/liste.txt")->project_id);
  EXPECT_FALSE(find(result, "Projekte/Winter/w.png")->project_id);
  EXPECT_NE(find(result, "Projekte/projekt.json"), nullptr);
  // The file that defines a project is not itself an entry.
  EXPECT_EQ(find(result, "Projekte/Sommer/projekt.json"), nullptr);

  fs::remove(root() / "Projekte/Sommer/projekt.json");
  result = scan();
  EXPECT_EQ(result.project_count, 1u);
  EXPECT_FALSE(find(result, "Projekte/Sommer/a.png")->project_id);
}

TEST_F(Scan, TimesBefore1970AreCutTowardsZero) {
  const auto before = put("alt.txt");
  const auto after = put("neu.txt");
  // The fraction counts upwards from the whole second: -2 s + 0.9995 s = -1.0005 s, or -1000.5 ms.
  // Cutting towards zero gives -1000, where rounding down would give -1001. UTIME_OMIT leaves the
  // access time alone.
  const struct timespec t1[2] = {{0, UTIME_OMIT}, {-2, 999'500'000}};  // 1.0005 s before
  const struct timespec t2[2] = {{0, UTIME_OMIT}, {2, 400'000}};       // 2.0004 s after
  ASSERT_EQ(::utimensat(AT_FDCWD, before.c_str(), t1, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, after.c_str(), t2, 0), 0);
  auto result = scan();
  EXPECT_EQ(find(result, "alt.txt")->modified_ms, -1000);
  EXPECT_EQ(find(result, "neu.txt")->modified_ms, 2000);
  // Without a sidecar the creation date is taken from the file's time, here -1000 ms, one second
  // before 1970.
  EXPECT_EQ(find(result, "alt.txt")->meta.created_at, "1969-12-31T23:59:59Z");
}

TEST_F(Scan, SidecarsGiveMetaAndUnchangedFilesKeepWhatWasKnown) {
  put("a.png");
  put("b.png");
  put("kaputt.png");
  put("neuer.png");
  // The file holds "x", so this hash cannot have been computed from it. Finding it in the entry
  // shows that the scan takes the recorded hash over.
  put_sidecar("a.png", "eigen-a", std::string(64, 'c'));
  put(".veltro/meta/kaputt.png.json", "{");
  // Format version 2 is not read: the file is treated as having no usable sidecar and gets its
  // path id. The cut-off JSON in the line before also ends as a missing sidecar, not as a failed
  // scan.
  put_sidecar("neuer.png", "zukunft", std::nullopt, 2);
  auto first = scan();
  const auto* a = find(first, "a.png");
  EXPECT_EQ(a->id, "eigen-a");
  EXPECT_EQ(a->meta.title, "Titel eigen-a");
  EXPECT_FALSE(a->sidecar_missing);
  EXPECT_EQ(a->content_sha256, std::string(64, 'c'));
  EXPECT_TRUE(find(first, "kaputt.png")->sidecar_missing);
  EXPECT_EQ(find(first, "neuer.png")->id, "f-" + short_hash("neuer.png"));

  // The sidecar is gone, the file unchanged: id, sizes and hash stay.
  fs::remove(sidecar_path(root(), "a.png"));
  PreviousEntries previous;
  for (auto e : first.entries) {
    // No scan could read a width of 7 from these files, so finding it again proves it was copied
    // from the previous entry.
    e.width_px = 7;
    previous.emplace(e.rel_path, e);
  }
  auto second = scan(previous);
  a = find(second, "a.png");
  EXPECT_EQ(a->id, "eigen-a");
  EXPECT_EQ(a->width_px, 7u);
  EXPECT_EQ(a->content_sha256, std::string(64, 'c'));
  EXPECT_TRUE(a->sidecar_missing);

  // A changed size makes it a new file.
  put("a.png", "longer content");
  auto third = scan(previous);
  // The previous entry offered eigen-a and a width of 7, but the size went from 1 to 14 bytes, so
  // nothing of it is kept.
  EXPECT_EQ(find(third, "a.png")->id, "f-" + short_hash("a.png"));
  EXPECT_FALSE(find(third, "a.png")->width_px);
}

// The pages that take pictures read them with the same decoders: the scan
// keeps what those make of each picture's header, so the library offers a
// file to them by what it is, before any thumbnail was asked for.
TEST_F(Scan, PicturesKeepWhatTheDecodersReadOfTheirHeader) {
  test::write_png(root() / "rgb.png", test::PngSpec{.color_type = 2});
  test::write_jpeg(root() / "druck.jpg", test::JpegSpec{.components = 4});
  test::write_tiff(root() / "ycbcr.tif", test::TiffSpec{.width = 30, .height = 20, .photometric = 6});
  test::write_tiff(root() / "gleitkomma.tif", test::tiff_kind(30, 20, 2, 32, 3));  // RGB, 32-bit floats
  put("notiz.png", "Kein Bild, nur ein Einkaufszettel.\n");
  put("leer.png", "");
  put("skizze.svg", "<svg/>");
  put("notes.txt");
  auto first = scan();
  // An outer nullopt means that no facts are kept for this kind of file. A picture that cannot be
  // used does have facts, with the problem in place of the colour mode.
  struct Case {
    const char* rel;
    std::optional<PictureFacts> picture;
  };
  const Case cases[] = {
      {"rgb.png", PictureFacts{ColorMode::Rgb, std::nullopt}},
      {"druck.jpg", PictureFacts{ColorMode::Cmyk, std::nullopt}},
      {"ycbcr.tif", PictureFacts{std::nullopt, PreviewProblem::Unsupported}},
      {"gleitkomma.tif", PictureFacts{std::nullopt, PreviewProblem::Unsupported}},
      {"notiz.png", PictureFacts{std::nullopt, PreviewProblem::NotPicture}},
      {"leer.png", PictureFacts{std::nullopt, PreviewProblem::Empty}},
      {"skizze.svg", std::nullopt},
      {"notes.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    ASSERT_NE(find(first, c.rel), nullptr);
    EXPECT_EQ(find(first, c.rel)->picture, c.picture);
  }

  // An unchanged picture keeps what was read; one from an index without the
  // facts is read again.
  PreviousEntries previous;
  for (auto e : first.entries) {
    // A deliberately wrong mode for an RGB file: if the header were read again, the result would
    // be Rgb.
    if (e.rel_path == "rgb.png") e.picture = PictureFacts{ColorMode::Gray, std::nullopt};
    if (e.rel_path == "druck.jpg") e.picture.reset();
    previous.emplace(e.rel_path, e);
  }
  auto second = scan(previous);
  EXPECT_EQ(find(second, "rgb.png")->picture, (PictureFacts{ColorMode::Gray, std::nullopt}));
  EXPECT_EQ(find(second, "druck.jpg")->picture, (PictureFacts{ColorMode::Cmyk, std::nullopt}));

  // Overwritten with another picture, the file is read anew.
  test::write_jpeg(root() / "rgb.png", test::JpegSpec{.width = 9, .components = 4});
  auto third = scan(previous);
  EXPECT_EQ(find(third, "rgb.png")->picture, (PictureFacts{ColorMode::Cmyk, std::nullopt}));
}

TEST_F(Scan, ARescanTakesThePreviousEntriesItsSourceMakesBesideTheWalk) {
  put("a.txt", "eins");
  put("b.txt", "zwei");
  const auto first = scan();
  // Hides the fixture's calls and counts how often the source is asked. The expected single call
  // matters because building the previous entries means copying every one of them.
  int calls = 0;
  auto second = rescan_library(
      root(),
      [&] {
        ++calls;
        PreviousEntries previous;
        for (auto e : first.entries) {
          // A mark that no scan would produce. It survives for a.txt, whose size matches, and is
          // dropped for b.txt, whose previous size is one too high.
          e.id = "alt-" + e.rel_path;
          if (e.rel_path == "b.txt") ++e.size;  // b changed since
          previous.emplace(e.rel_path, e);
        }
        return previous;
      },
      nullptr, CancellationToken());
  ASSERT_TRUE(second);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(find(*second, "a.txt")->id, "alt-a.txt");
  EXPECT_EQ(find(*second, "b.txt")->id, "f-" + short_hash("b.txt"));
}

TEST_F(Scan, ARescanFindsAddedChangedMovedAndRemovedFiles) {
  // Enough files that the work is spread over threads.
  for (int d = 0; d < 45; ++d) {
    for (int f = 0; f < 100; ++f) {
      put("Ordner " + std::to_string(d) + "/datei-" + std::to_string(f) + ".txt", "inhalt " + std::to_string(f));
    }
  }
  // Re-attaching moved sidecars has its own tests; here the hash budget
  // would run out among this many files.
  put("Ordner 7/wandert.txt", "wandert");
  const auto first = scan();
  // 45 folders of 100 files, plus wandert.txt.
  ASSERT_EQ(first.entries.size(), 4501u);
  PreviousEntries previous;
  for (const auto& e : first.entries) previous.emplace(e.rel_path, e);

  put("Neu/neu.txt", "neu");
  put("Ordner 3/datei-5.txt", "deutlich laenger als vorher");
  fs::rename(root() / "Ordner 7/datei-9.txt", root() / "Ordner 8/verschoben.txt");
  fs::rename(root() / "Ordner 7/wandert.txt", root() / "Ordner 9/angekommen.txt");
  fs::remove(root() / "Ordner 10/datei-1.txt");
  auto second = scan(previous);

  std::vector<std::string> expected;
  for (const auto& e : first.entries) {
    if (e.rel_path != "Ordner 7/datei-9.txt" && e.rel_path != "Ordner 7/wandert.txt" &&
        e.rel_path != "Ordner 10/datei-1.txt") {
      expected.push_back(e.rel_path);
    }
  }
  for (const char* added : {"Neu/neu.txt", "Ordner 8/verschoben.txt", "Ordner 9/angekommen.txt"}) expected.push_back(added);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths(second), expected);

  // The new text has 27 bytes and the old one, "inhalt 5", had 8, so the change shows in the size
  // whatever the resolution of the file times.
  EXPECT_EQ(find(second, "Ordner 3/datei-5.txt")->size, 27u);
  EXPECT_EQ(find(second, "Neu/neu.txt")->id, "f-" + short_hash("Neu/neu.txt"));
  EXPECT_EQ(find(second, "Ordner 8/verschoben.txt")->id, "f-" + short_hash("Ordner 8/verschoben.txt"));
  EXPECT_EQ(find(second, "Ordner 9/angekommen.txt")->size, 7u);
  // Everything else is as the first scan left it.
  std::map<std::string, const IndexEntry*> before;
  // Points into first.entries, so that result must not be changed or moved from while the
  // comparison runs.
  for (const auto& e : first.entries) before.emplace(e.rel_path, &e);
  std::size_t same = 0;
  for (const auto& e : second.entries) {
    const auto old = before.find(e.rel_path);
    if (old != before.end() && e.rel_path != "Ordner 3/datei-5.txt") {
      EXPECT_EQ(e, *old->second) << e.rel_path;
      ++same;
    }
  }
  // Of 4501 paths, three are gone (two moved, one removed) and one has changed content, which
  // leaves 4497. The count also keeps the loop from passing without having compared anything.
  EXPECT_EQ(same, 4497u);
}

// A rescan from a copy of the store hands back only what changed, and
// installed in place it leaves the same store and index file as a full scan.
TEST_F(Scan, ARescanFromTheStoreInstallsTheSameAsAFullScan) {
  for (int d = 0; d < 45; ++d) {
    for (int f = 0; f < 100; ++f) {
      put("Ordner " + std::to_string(d) + "/datei-" + std::to_string(f) + ".txt", "inhalt " + std::to_string(f));
    }
  }
  put_png("Bilder/a.png", 3, 2);
  put_sidecar("Bilder/a.png", "bild-a", std::nullopt);
  put("Ordner 1/dup.txt", "eins");
  put_sidecar("Ordner 1/dup.txt", "gleich", std::nullopt);
  put("Ordner 2/Notiz (Konflikt).txt", "k");
  const auto first = scan();
  const std::size_t count = first.entries.size();

  // Both libraries start from the same entries and differ only in their index path, so any later
  // difference comes from the way the result was installed.
  const auto make_library = [&](const std::string& index) {
    Library library;
    library.root = root();
    library.index_path = dir_outside() / index;
    rebuild_entry_maps(library, first.entries);
    return library;
  };
  Library delta_library = make_library("delta.json");
  Library full_library = make_library("full.json");
  fs::create_directories(dir_outside());

  put("Neu/neu.txt", "neu");
  put("Ordner 3/datei-5.txt", "deutlich laenger als vorher");
  fs::rename(root() / "Ordner 7/datei-9.txt", root() / "Ordner 8/verschoben.txt");
  fs::remove(root() / "Ordner 10/datei-1.txt");
  put_sidecar("Ordner 4/datei-4.txt", "neu-benannt", std::nullopt);  // its file stays as it was
  // A second claim on a kept entry's id: the later one in walk order is renamed.
  put("Ordner 0/dup.txt", "zwei");
  put_sidecar("Ordner 0/dup.txt", "gleich", std::nullopt);

  // The first scan left its reports here; without clearing them the checks below could be met by
  // old values.
  calls.clear();
  ScanResult delta = scan(previous_entries(delta_library));
  // The result carries the version of the store its previous entries were copied from, since kept
  // entries mean something only in relation to that store.
  EXPECT_EQ(delta.base_version, delta_library.entries.version());
  EXPECT_TRUE(delta.entries.empty());
  // One more than before: neu.txt and the second dup.txt are added, datei-1.txt is removed, and
  // the moved file counts once either way.
  EXPECT_EQ(delta.entry_count(), count + 1);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().second, count + 1);
  std::vector<std::string> changed;
  // Sorting is promised within each part only. The paths of all parts are therefore collected and
  // sorted before they are compared.
  for (const auto& part : delta.changed) {
    EXPECT_TRUE(std::is_sorted(part.begin(), part.end(),
                               [](const IndexEntry& a, const IndexEntry& b) { return a.rel_path < b.rel_path; }));
    for (const auto& e : part) changed.push_back(e.rel_path);
  }
  // The kept claim is made again only when it comes later in walk order.
  const bool kept_renamed = std::find(changed.begin(), changed.end(), "Ordner 1/dup.txt") != changed.end();
  std::erase(changed, "Ordner 1/dup.txt");
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{"Neu/neu.txt", "Ordner 0/dup.txt", "Ordner 3/datei-5.txt",
                                               "Ordner 4/datei-4.txt", "Ordner 8/verschoben.txt"}));
  // Kept and changed together make up all entries. With count at 4503 the total is 4504, so 4499
  // are kept, or 4498 if Ordner 1/dup.txt had to be renamed as well.
  EXPECT_EQ(delta.kept.size(), count + 1 - changed.size() - (kept_renamed ? 1 : 0));

  // The same walk with the previous entries copied by hand: a full scan.
  PreviousEntries by_hand;
  for (const auto& e : first.entries) by_hand.emplace(e.rel_path, e);
  ScanResult full = scan(by_hand);
  // Version 0 marks a result that stands on its own, with every entry in entries.
  EXPECT_EQ(full.base_version, 0u);
  ASSERT_EQ(full.entries.size(), count + 1);
  // The two scans may fall into different seconds, which must not show up as a difference between
  // the libraries or their index files.
  full.scanned_at = delta.scanned_at;

  apply_scan_result(delta_library, std::move(delta), std::nullopt);
  apply_scan_result(full_library, std::move(full), std::nullopt);
  ASSERT_EQ(delta_library.entries.size(), full_library.entries.size());
  // Walks both stores in step. The sizes were asserted equal just before, so f cannot run past its
  // end.
  for (auto d = delta_library.entries.begin(), f = full_library.entries.begin(); d != delta_library.entries.end();
       ++d, ++f) {
    EXPECT_EQ(*d, *f);
    EXPECT_EQ(d.search_text(), f.search_text());
  }
  EXPECT_EQ(delta_library.total_bytes, full_library.total_bytes);
  EXPECT_EQ(read_text(delta_library.index_path), read_text(full_library.index_path));
  // Two empty texts would also compare equal.
  EXPECT_FALSE(read_text(delta_library.index_path).empty());
  EXPECT_EQ(delta_library.entries.at("gleich").rel_path, kept_renamed ? "Ordner 0/dup.txt" : "Ordner 1/dup.txt");
}

// A sidecar whose file went can land on a file the store holds unchanged.
TEST_F(Scan, ARescanFromTheStoreGivesAnUnchangedFileAMovedSidecar) {
  put("Motive/b.png", "moved content");
  put("c.txt", "bleibt");
  Library library;
  library.root = root();
  library.index_path = dir_outside() / "index.json";
  fs::create_directories(dir_outside());
  rebuild_entry_maps(library, scan().entries);
  // Motive/a.png does not exist, and the recorded hash is that of Motive/b.png, which the store
  // already holds unchanged. The kept entry must therefore turn into a changed one.
  put_sidecar("Motive/a.png", "wander", sha256_hex("moved content"));

  ScanResult delta = scan(previous_entries(library));
  ASSERT_EQ(delta.entry_count(), 2u);
  EXPECT_EQ(delta.kept.size(), 1u);
  const IndexEntry* moved = nullptr;
  for (const auto& part : delta.changed) {
    // Two entries in total and one kept leave a single changed one, so the loop ends on it. The
    // pointer goes into delta and must not be used once delta is moved into the install.
    for (const auto& e : part) moved = &e;
  }
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->rel_path, "Motive/b.png");
  EXPECT_EQ(moved->id, "wander");
  EXPECT_FALSE(moved->sidecar_missing);
  EXPECT_NE(moved->meta.updated_at, "2020-01-01T00:00:00Z");
  // Moved on disk by the install.
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/b.png")));
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "Motive/a.png")));

  apply_scan_result(library, std::move(delta), std::nullopt);
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "Motive/b.png")));
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/a.png")));
  EXPECT_EQ(library.entries.size(), 2u);
  EXPECT_EQ(library.entries.at("wander").rel_path, "Motive/b.png");
  EXPECT_EQ(library.entries.at("f-" + short_hash("c.txt")).rel_path, "c.txt");
}

TEST_F(Scan, MovedFilesGetTheirSidecarBack) {
  put("Motive/b.png", "moved content");
  // Two files match the same orphan, but a sidecar can be given away only once.
  put("Motive/twin.png", "moved content");
  put_sidecar("Motive/a.png", "wander", sha256_hex("moved content"));
  put("kein-hash.png", "other");
  // Without a recorded hash there is nothing to match by, so this orphan stays where it is.
  put_sidecar("weg.png", "ohne-hash", std::nullopt);
  put_sidecar("fremd.png", "kein-treffer", sha256_hex("nothing here"));
  put("neu.png", "newer");
  put_sidecar("alt-neu.png", "zukunft", sha256_hex("newer"), 2);

  auto result = scan();
  // The scan itself writes nothing; installing its result moves the sidecar.
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/b.png")));
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/twin.png")));
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "Motive/a.png")));
  ASSERT_EQ(result.moved_sidecars.size(), 1u);
  move_sidecars(root(), result);
  // Installed moves are taken off the list, so a second call has nothing left to repeat.
  EXPECT_TRUE(result.moved_sidecars.empty());
  const auto* b = find(result, "Motive/b.png");
  const auto* twin = find(result, "Motive/twin.png");
  // Whichever comes first in walk order receives it; the other keeps defaults.
  const auto* got = b->id == "wander" ? b : twin;
  const auto* other = got == b ? twin : b;
  EXPECT_EQ(got->id, "wander");
  EXPECT_FALSE(got->sidecar_missing);
  EXPECT_EQ(got->meta.title, "Titel wander");
  // Attaching a sidecar renews updated_at and keeps created_at, so the age of the entry survives
  // the move.
  EXPECT_NE(got->meta.updated_at, "2020-01-01T00:00:00Z");
  EXPECT_EQ(got->meta.created_at, "2020-01-01T00:00:00Z");
  EXPECT_TRUE(other->sidecar_missing);
  EXPECT_TRUE(fs::exists(sidecar_path(root(), got->rel_path)));
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/a.png")));
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "weg.png")));
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "fremd.png")));
  // A newer orphan is neither attached nor rewritten in the older format.
  EXPECT_TRUE(find(result, "neu.png")->sidecar_missing);
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "neu.png")));
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "alt-neu.png")));
}

// The scan writes nothing; its install moves a sidecar only while the disk
// is as the walk left it, and else leaves the entry as the walk found it.
TEST_F(Scan, AMovedSidecarIsWrittenOnlyWhileTheDiskIsAsTheWalkLeftIt) {
  // Each case works in its own folder with content that contains the folder's name, so an orphan
  // can match only the file of its own case. disturb changes the disk between the scan and the
  // install.
  struct Case {
    std::string folder;
    std::function<void(const std::string& folder)> disturb;
  };
  const std::vector<Case> cases{
      {"ruhig", [](const std::string&) {}},
      {"eigene", [&](const std::string& f) { put_sidecar(f + "/Ziel/neu.png", "eigen-" + f, std::nullopt); }},
      {"zurueck", [&](const std::string& f) { put(f + "/alt.png", "inhalt " + f); }},
      {"geaendert",
       [&](const std::string& f) { put_sidecar(f + "/alt.png", "anders-" + f, sha256_hex("inhalt " + f)); }},
      // Writing refuses a sidecar folder that became a link.
      {"verlinkt",
       [&](const std::string& f) {
         fs::create_directories(dir_outside() / f);
         // The link can be made because the scan has not created the Ziel folder among the
         // sidecars yet; the folder above it exists through the sidecar of alt.png.
         fs::create_directory_symlink(dir_outside() / f, sidecar_folder(root()) / f / "Ziel");
       }},
  };
  for (const auto& c : cases) {
    put(c.folder + "/Ziel/neu.png", "inhalt " + c.folder);
    put_sidecar(c.folder + "/alt.png", "weg-" + c.folder, sha256_hex("inhalt " + c.folder));
  }
  auto result = scan();
  ASSERT_EQ(result.moved_sidecars.size(), cases.size());
  for (const auto& c : cases) {
    const std::string target = c.folder + "/Ziel/neu.png";
    // Before the install every entry already shows the orphan's id, so the checks after it prove
    // that the entry was set back and not merely left untouched.
    EXPECT_EQ(find(result, target)->id, "weg-" + c.folder) << c.folder;
    EXPECT_FALSE(fs::exists(sidecar_path(root(), target))) << c.folder;
    c.disturb(c.folder);
  }
  move_sidecars(root(), result);

  for (const auto& c : cases) {
    const std::string target = c.folder + "/Ziel/neu.png";
    const auto* entry = find(result, target);
    auto on_disk = read_sidecar(sidecar_path(root(), target));
    // The outer value tells whether reading succeeded, the inner one whether a sidecar was there.
    // A missing sidecar is thus no error.
    ASSERT_TRUE(on_disk) << c.folder;
    const bool moved = c.folder == "ruhig";
    EXPECT_EQ(entry->sidecar_missing, !moved) << c.folder;
    // A refused move gives the entry its defaults again: the path id and the title "neu" from
    // neu.png. That holds for "eigene" too, whose new sidecar is not picked up by the install.
    EXPECT_EQ(entry->id, moved ? "weg-ruhig" : "f-" + short_hash(target)) << c.folder;
    EXPECT_EQ(entry->meta.title, moved ? "Titel weg-ruhig" : "neu") << c.folder;
    EXPECT_EQ(fs::exists(sidecar_path(root(), c.folder + "/alt.png")), !moved) << c.folder;
    if (moved) {
      ASSERT_TRUE(*on_disk);
      EXPECT_EQ((*on_disk)->id, "weg-ruhig");
      EXPECT_EQ((*on_disk)->meta.updated_at, entry->meta.updated_at);
    } else if (c.folder == "eigene") {
      ASSERT_TRUE(*on_disk);
      EXPECT_EQ((*on_disk)->id, "eigen-eigene");
    } else {
      EXPECT_FALSE(*on_disk) << c.folder;
    }
  }
  // Nothing may have been written through the link into the folder outside the library.
  EXPECT_TRUE(fs::is_empty(dir_outside() / "verlinkt"));
}

TEST_F(Scan, TheHashBudgetEndsTheSearch) {
  // None of the files has a sidecar and each has its own content, so all 302 are candidates and
  // every hash fits one file only.
  for (int i = 0; i < 302; ++i) put("k/" + std::to_string(i) + ".txt", "inhalt " + std::to_string(i));
  // The walk's own order decides which candidates are hashed first.
  std::vector<std::string> walk_order;
  walk_folder(root(), WalkOptions{}, [&](const WalkEntry& e) {
    if (!e.is_dir) walk_order.push_back(e.rel_path);
    return true;
  });
  ASSERT_EQ(walk_order.size(), 302u);
  // The limit lies at 300 hashed files. Index 299 is the 300th candidate and still finds its
  // sidecar; index 300 is the 301st and comes too late, so its orphan stays on disk for another
  // scan.
  put_sidecar("weg-301.txt", "zu-spaet", sha256_hex(read_text(root() / walk_order[300])));
  put_sidecar("weg-300.txt", "gerade-noch", sha256_hex(read_text(root() / walk_order[299])));
  auto result = scan();
  move_sidecars(root(), result);
  EXPECT_EQ(find(result, walk_order[299])->id, "gerade-noch");
  EXPECT_TRUE(find(result, walk_order[300])->sidecar_missing);
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "weg-301.txt")));
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "weg-300.txt")));
}

TEST_F(Scan, LinkedSidecarFolderIsNeitherReadNorCleaned) {
  const auto outside = dir_outside();
  fs::create_directories(outside / "meta");
  put("b.png", "moved content");
  put("c.png", "c");
  {
    SidecarMeta meta;
    meta.created_at = meta.updated_at = "t";
    // Behind the link lie an orphan that would match b.png and a sidecar that belongs to c.png.
    // Neither may take effect, so both files end up without a sidecar.
    std::ofstream(outside / "meta/a.png.json")
        << serialize_sidecar_file(sidecar_file_from_meta("x", meta, sha256_hex("moved content")));
    std::ofstream(outside / "meta/c.png.json") << serialize_sidecar_file(sidecar_file_from_meta("y", meta, std::nullopt));
  }
  fs::create_directories(root() / ".veltro");
  fs::create_directory_symlink(outside / "meta", root() / ".veltro/meta");

  auto result = scan();
  EXPECT_TRUE(find(result, "b.png")->sidecar_missing);
  EXPECT_TRUE(find(result, "c.png")->sidecar_missing);
  EXPECT_TRUE(fs::exists(outside / "meta/a.png.json"));
  EXPECT_FALSE(fs::exists(outside / "meta/b.png.json"));
}

TEST_F(Scan, SidecarsOfFilesTheScanCannotIndexStay) {
  // Files behind a linked folder and files with names that are not UTF-8 are
  // not indexed, yet they exist: their sidecars are no orphans, even when a
  // moved file has the content they record.
  fs::create_directories(dir_outside());
  std::ofstream(dir_outside() / "x.png") << "same";
  fs::create_directory_symlink(dir_outside(), root() / "Verlinkt");
  const std::string odd = "Motive/kaputt-\xff.png";
  put(odd, "same");
  // Verlinkt/x.png is missing from the index but can be reached through the link. Judging orphans
  // by the index alone would hand this sidecar to one of the copies below.
  put_sidecar("Verlinkt/x.png", "hinter-link", sha256_hex("same"));
  {
    // The walk of the sidecar folder skips the name, so it is written by hand.
    SidecarMeta meta;
    meta.created_at = meta.updated_at = "t";
    fs::create_directories(sidecar_folder(root()) / "Motive");
    std::ofstream(root() / (".veltro/meta/" + odd + ".json"))
        << serialize_sidecar_file(sidecar_file_from_meta("ungueltig", meta, sha256_hex("same")));
  }
  // Two indexed files with the very content the sidecars record, so that either would receive one
  // if it were wrongly taken for an orphan.
  put("Motive/kopie.png", "same");
  put("Motive/kopie.sync-conflict-20240101-120000-ABCDEFG.png", "same");

  auto result = scan();
  EXPECT_EQ(paths(result), (std::vector<std::string>{"Motive/kopie.png",
                                                      "Motive/kopie.sync-conflict-20240101-120000-ABCDEFG.png"}));
  for (const auto& e : result.entries) EXPECT_TRUE(e.sidecar_missing) << e.rel_path;
  EXPECT_TRUE(fs::exists(sidecar_path(root(), "Verlinkt/x.png")));
  EXPECT_TRUE(fs::exists(root() / (".veltro/meta/" + odd + ".json")));
  EXPECT_EQ(find(result, "Motive/kopie.sync-conflict-20240101-120000-ABCDEFG.png")->conflict,
            LibraryConflict{"Motive/kopie.png"});
}

TEST_F(Scan, DuplicateIdsKeepTheFirstInWalkOrder) {
  put("a.png", "1");
  put("b.png", "2");
  put_sidecar("a.png", "gleich", std::nullopt);
  put_sidecar("b.png", "gleich", std::nullopt);
  auto result = scan();
  const auto* a = find(result, "a.png");
  const auto* b = find(result, "b.png");
  // The walk order of the two is left open, so the test reads off who kept the id and checks the
  // other for the opposite.
  const auto* kept = a->id == "gleich" ? a : b;
  const auto* renamed = kept == a ? b : a;
  EXPECT_EQ(kept->id, "gleich");
  EXPECT_FALSE(kept->sidecar_missing);
  EXPECT_EQ(renamed->id, "f-" + short_hash(renamed->rel_path));
  EXPECT_TRUE(renamed->sidecar_missing);
  // The loser gives up only the id; title and other metadata from its sidecar stay. It counts as
  // having no sidecar, since the one on disk names an id that belongs to another entry.
  EXPECT_EQ(renamed->meta.title, "Titel gleich");
}

// What one of the scan's threads throws comes out of the scan once every
// thread has ended, instead of ending the process.
TEST_F(Scan, WhatAScanThreadThrowsEndsTheScanNotTheProcess) {
  // Enough files that the entries are made on several threads too.
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 100; ++f) put("Ordner " + std::to_string(d) + "/datei-" + std::to_string(f) + ".txt");
  }
  EXPECT_THROW(rescan_library(
                   root(), []() -> PreviousEntries { throw std::bad_alloc(); }, nullptr, CancellationToken()),
               std::bad_alloc);
  for (const std::string failing : {"", "Ordner 17/"}) {
    ScanHooks hooks;
    hooks.before_listing = [&](std::string_view folder) {
      // Folders below the root are named with a trailing slash, as in "Ordner 17/". The hook only
      // reads what it captured, so it needs no lock if several threads call it.
      if (folder == failing) throw std::runtime_error("Ordner nicht lesbar");
    };
    EXPECT_THROW(scan_library(root(), {}, nullptr, CancellationToken(), hooks), std::runtime_error) << failing;
  }
  // After the failed scans an ordinary one still finds all 30 times 100 files.
  EXPECT_EQ(scan().entries.size(), 3000u);
}

TEST_F(Scan, CancellingWritesNothing) {
  put("b.png", "moved content");
  put_sidecar("a.png", "wander", sha256_hex("moved content"));
  CancellationToken token;
  // Cancelled before the scan starts, so the outcome does not depend on timing.
  token.cancel();
  // Previous entries copied from a store as well.
  Library library;
  rebuild_entry_maps(library, {});
  // Covers both ways of scanning, the full one and the one based on a store. The store is empty,
  // which is enough to choose the second way.
  for (const PreviousEntries& previous : {PreviousEntries{}, previous_entries(library)}) {
    auto result = scan_library(root(), previous, nullptr, token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LibraryError{Cancelled{}});
    EXPECT_FALSE(fs::exists(sidecar_path(root(), "b.png")));
    EXPECT_TRUE(fs::exists(sidecar_path(root(), "a.png")));
  }
}

}  // namespace
}  // namespace veltro::library
