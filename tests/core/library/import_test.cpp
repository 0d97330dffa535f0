/*
 * Runs import_files on a real library in a temporary folder and checks four things against each
 * other: the entries returned, the files and sidecars on disk, the entries in lib_ and the saved
 * index file. The fixture writes and opens a library with one collection, and the tests put their
 * source files in a folder beside it. Later tests use ImportHooks to step in around the moment a
 * copy gets its final name, so that races and disk errors happen on demand. Refused and failed
 * imports are checked for what they leave behind as well as for the error.
 */
#include "library/import.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/index_cache.hpp"
#include "library/library_file.hpp"
#include "library/sidecar.hpp"
#include "util/hash.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;

class LibraryImport : public ::testing::Test {
 protected:
  // The library file has to be on disk before open_library_state runs, since the tests count on
  // the collection `nebelbank` from it. A failed ASSERT here makes gtest skip the test body, so no
  // test works on an unopened lib_.
  void SetUp() override {
    fs::create_directories(root());
    LibraryFile file;
    file.name = "Bibliothek";
    file.collections.push_back(Collection{"nebelbank", "Nebelbank", "#0b0b0a"});
    ASSERT_TRUE(write_library_file(library_file_path(root()), file));
    auto opened = open_library_state(root(), OpenInputs{dir_.path() / "cache", dir_.path() / "assets"});
    ASSERT_TRUE(opened);
    lib_ = std::move(*opened);
  }
  fs::path root() const { return dir_.path() / "Bibliothek"; }
  // Writes the source anew on each call and returns its path. A second call with the same name
  // replaces the text, so a test that wants one file twice passes the path twice.
  fs::path source(const std::string& name, const std::string& text = "inhalt") {
    fs::create_directories(dir_.path() / "quelle");
    const auto path = dir_.path() / "quelle" / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Uses EXPECT and early returns because ASSERT macros need a function returning void. A wrong
  // outcome fails the test and yields an empty InvalidInput, so the caller's comparison can still
  // run.
  InvalidInput invalid_of(const tl::expected<std::vector<LibraryEntry>, LibraryError>& result) {
    EXPECT_FALSE(result);
    if (result) return {};
    const auto* invalid = std::get_if<InvalidInput>(&result.error().v);
    EXPECT_NE(invalid, nullptr);
    return invalid ? *invalid : InvalidInput{};
  }

  // Declared before lib_, so it is destroyed after it: the folder outlives the library opened in
  // it.
  test::TempDir dir_;
  Library lib_;
};

TEST_F(LibraryImport, PutsEachKindInItsFolderUnderAFreeName) {
  const auto logo = source("Logo.PNG");
  // The same logo goes in twice: the second finds `Logo.PNG` taken and becomes `Logo-2.PNG`, the
  // number before the extension and the extension's case kept. Without a subfolder the kind picks
  // the folder, and the clip shares `Motive` with the images.
  auto done = import_files(lib_, {logo, logo, source("Sans.ttf"), source("farben.gpl"), source("tasse.glb"),
                                  source("clip.mp4")},
                           std::nullopt, ImportMeta{}, "Grafik");
  ASSERT_TRUE(done) << core_error_text(CoreError{done.error()});
  std::vector<std::string> paths;
  for (const auto& e : *done) paths.push_back(e.rel_path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Motive/Logo.PNG", "Motive/Logo-2.PNG", "Schriften/Sans.ttf",
                                             "Paletten/farben.gpl", "3D/tasse.glb", "Motive/clip.mp4"}));
  const auto& first = done->front();
  // With an empty ImportMeta the title comes from the file name without its extension, the author
  // from the last text argument, and the status starts as Draft.
  EXPECT_EQ(first.kind, LibraryKind::Image);
  EXPECT_EQ(first.meta.title, "Logo");
  EXPECT_EQ(first.meta.author, "Grafik");
  EXPECT_EQ(first.meta.status, MetaStatus::Draft);
  EXPECT_FALSE(first.sidecar_missing);
  EXPECT_EQ(lib_.entries.size(), 6u);
  // The sidecar carries the content hash taken while copying.
  auto sidecar = read_sidecar(sidecar_path(root(), "Motive/Logo-2.PNG"));
  // Two layers: the outer one is false when reading failed, the inner one when there is no sidecar
  // to read.
  ASSERT_TRUE(sidecar && *sidecar);
  EXPECT_EQ((*sidecar)->content_sha256, sha256_hex("inhalt"));
  EXPECT_EQ(lib_.entries.at((*sidecar)->id).content_sha256, sha256_hex("inhalt"));
  EXPECT_EQ(test::read_text(root() / "Motive/Logo-2.PNG"), "inhalt");
  // The index cache was written once at the end and knows all six.
  auto saved = load_index(lib_.index_path, lib_.root_text);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->entries.size(), 6u);
  // No temporary file is left behind.
  for (const auto& name : test::names_in(root() / "Motive")) EXPECT_FALSE(name.starts_with(".veltro-")) << name;
}

TEST_F(LibraryImport, TakesTheAskedFolderAndTheGivenMetadata) {
  ImportMeta meta;
  // Tags are trimmed and then compared without regard to case, and the first spelling wins: "
  // Druck " becomes "Druck", "druck" is dropped as its duplicate, "Logo" stays.
  meta.tags = std::vector<std::string>{" Druck ", "druck", "Logo"};
  meta.collection = "nebelbank";
  meta.status = MetaStatus::Approved;
  meta.author = "Layout";
  // Blanks and outer slashes are cut from the folder, so "  /Kunden/2024/ " gives `Kunden/2024`.
  // The author in the metadata takes precedence over the "Grafik" argument.
  auto done = import_files(lib_, {source("a.png")}, std::string("  /Kunden/2024/ "), meta, "Grafik");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->at(0).rel_path, "Kunden/2024/a.png");
  EXPECT_EQ(done->at(0).meta.tags, (std::vector<std::string>{"Druck", "Logo"}));
  EXPECT_EQ(done->at(0).meta.collection, "nebelbank");
  EXPECT_EQ(done->at(0).meta.author, "Layout");
  EXPECT_EQ(done->at(0).meta.status, MetaStatus::Approved);
  // A folder of blanks counts as none given, so the kind decides again.
  auto blank = import_files(lib_, {source("b.png")}, std::string("   "), ImportMeta{}, "");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->at(0).rel_path, "Motive/b.png");
  EXPECT_EQ(blank->at(0).meta.author, "");
}

TEST_F(LibraryImport, RefusesBeforeCopyingAnything) {
  ImportMeta unknown;
  // This is the display name; collections are matched by id, which is `nebelbank`, so the capital
  // letter is enough to be refused.
  unknown.collection = "Nebelbank";
  EXPECT_EQ(invalid_of(import_files(lib_, {source("a.png")}, std::nullopt, unknown, "")),
            (InvalidInput{"meta.collection", "Kollektion `Nebelbank` gibt es nicht"}));
  ImportMeta long_tag;
  long_tag.tags = std::vector<std::string>{std::string(41, 'x')};
  EXPECT_EQ(invalid_of(import_files(lib_, {source("a.png")}, std::nullopt, long_tag, "")).field, "tags");
  EXPECT_EQ(invalid_of(import_files(lib_, {source("a.png")}, std::string(".veltro/meta"), ImportMeta{}, "")),
            (InvalidInput{"subfolder", "In den Ordner .veltro kann nicht importiert werden"}));
  // SetUp makes only the root, so a missing `Motive` shows that the refusals came before even the
  // target folder was created.
  EXPECT_FALSE(fs::exists(root() / "Motive"));
  EXPECT_TRUE(lib_.entries.empty());
}

TEST_F(LibraryImport, AFileDeliveredUnderTheNameMeanwhileIsKeptAndTheNextNameTaken) {
  ImportHooks hooks;
  bool delivered = false;
  // Runs when the target name is chosen but not yet occupied by the copy. The flag limits the
  // delivery to the first call: `Logo.png` gets taken, and the retry with `Logo-2.png` must find
  // its name free, or each further name would be taken as well.
  hooks.before_publish = [&](const fs::path& target) {
    if (delivered) return;
    delivered = true;
    std::ofstream(target, std::ios::binary) << "vom Sync-Werkzeug";
  };
  auto done = import_files(lib_, {source("Logo.png")}, std::nullopt, ImportMeta{}, "", hooks);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->at(0).rel_path, "Motive/Logo-2.png");
  EXPECT_EQ(test::read_text(root() / "Motive/Logo.png"), "vom Sync-Werkzeug");
  EXPECT_EQ(test::read_text(root() / "Motive/Logo-2.png"), "inhalt");
}

TEST_F(LibraryImport, ANameThatCannotBeLookedAtIsNoFreeName) {
  ImportHooks hooks;
  // Any name looked at answers "permission denied", which is not "does not exist". The import must
  // stop with that error instead of taking the name as free and perhaps replacing a file.
  hooks.probe = [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
  auto done = import_files(lib_, {source("Logo.png")}, std::nullopt, ImportMeta{}, "", hooks);
  ASSERT_FALSE(done);
  const auto* io = std::get_if<IoError>(&done.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Metadata);
  EXPECT_EQ(test::names_in(root() / "Motive").size(), 0u);
}

TEST_F(LibraryImport, ANameThatIsNoUtf8KeepsItsReadablePart) {
  // The byte 0xFF cannot occur in UTF-8. It becomes U+FFFD in the path, the title and the name of
  // the copy, so the entry's text and the file on disk still match.
  auto done = import_files(lib_, {source("Bild\xff.png")}, std::nullopt, ImportMeta{}, "");
  ASSERT_TRUE(done) << core_error_text(CoreError{done.error()});
  EXPECT_EQ(done->at(0).rel_path, "Motive/Bild\uFFFD.png");
  EXPECT_EQ(done->at(0).meta.title, "Bild\uFFFD");
  EXPECT_EQ(test::read_text(root() / "Motive" / "Bild\uFFFD.png"), "inhalt");
}

TEST_F(LibraryImport, ACopyWhoseStatusCannotBeReadIsNoEntry) {
  ImportHooks hooks;
  // Takes the copy away just after it got its name, so the following look at its status fails with
  // NotFound. Neither an entry nor a sidecar may then exist for it.
  hooks.after_publish = [](const fs::path& target) { fs::remove(target); };
  auto done = import_files(lib_, {source("Logo.png")}, std::nullopt, ImportMeta{}, "", hooks);
  ASSERT_FALSE(done);
  const auto* io = std::get_if<IoError>(&done.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, root() / "Motive/Logo.png");
  EXPECT_EQ(io->source.kind, OsErrorKind::NotFound);
  EXPECT_TRUE(lib_.entries.empty());
  EXPECT_FALSE(fs::exists(sidecar_path(root(), "Motive/Logo.png")));
}

TEST_F(LibraryImport, AFailingFileKeepsTheOnesBeforeItButNotTheIndexFile) {
  // The order matters: `a.png` is complete before `fehlt.png`, which was never written, fails. The
  // first stays on disk and in lib_, but the index file is written only after the last file and so
  // is absent.
  auto done = import_files(lib_, {source("a.png"), dir_.path() / "quelle" / "fehlt.png"}, std::nullopt,
                           ImportMeta{}, "");
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<IoError>(done.error().v));
  EXPECT_TRUE(fs::exists(root() / "Motive/a.png"));
  EXPECT_EQ(lib_.entries.size(), 1u);
  EXPECT_FALSE(fs::exists(lib_.index_path));
}

}  // namespace
}  // namespace veltro::library
