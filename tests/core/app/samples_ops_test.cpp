/*
 * Checks how sample files on disk become titles, file handles and JSON. The fixture opens an app
 * whose assets folder lies in a temporary directory but creates no samples folder in it. Each
 * fixture test therefore lays out the disk first and then calls list_samples, which reads it
 * afresh on every call.
 */
#include "app/samples_ops.hpp"

#include <gtest/gtest.h>

#include "../../desktop/test_app.hpp"
#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// A run of separators is not collapsed, so "a--b" keeps two blanks. The ü of "über-uns" is not
// ASCII and stays small.
TEST(SampleTitle, TurnsSeparatorsIntoBlanksAndRaisesAnAsciiStart) {
  const struct {
    const char* id;
    const char* title;
  } cases[] = {{"flyer_a5-vorne", "Flyer a5 vorne"},
               {"über-uns", "über uns"},
               {"2024-motiv", "2024 motiv"},
               {"a--b", "A  b"},
               {".notiz", ".notiz"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(sample_title(c.id), c.title) << c.id;
}

class SamplesList : public ::testing::Test {
 protected:
  SamplesList() {
    AppOpenParams params = test::test_app_params(dir_.path());
    params.assets_dir = dir_.path() / "assets";
    app_ = test::open_test_app(std::move(params));
  }
  fs::path folder() const { return dir_.path() / "assets" / "samples"; }
  // Declared before app_, so it is destroyed after it and the folder outlives the fixture's hold
  // on the app.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
};

TEST_F(SamplesList, ListsRegularFilesInByteOrderAsFreshSampleHandles) {
  fs::create_directories(folder() / "ordner.png");
  for (const char* name : {"anzeige.png", "Bild.png", "archiv.tar.gz", ".notiz.txt"}) {
    test::write_file_bytes(folder() / name, "x");
  }
  fs::create_symlink(folder() / "anzeige.png", folder() / "link.png");
  // A link whose target is missing must be left out, while link.png, which leads to a regular
  // file, is listed.
  fs::create_symlink(folder() / "fehlt.png", folder() / "kaputt.png");

  const auto first = list_samples(*app_).value();
  std::vector<std::string> ids;
  for (const SampleFile& s : first) ids.push_back(s.id);
  // In byte order '.' comes before capitals and capitals before small letters. Only the last
  // extension is cut, so archiv.tar.gz becomes archiv.tar.
  EXPECT_EQ(ids, (std::vector<std::string>{".notiz", "Bild", "anzeige", "archiv.tar", "link"}));
  for (const SampleFile& s : first) {
    EXPECT_EQ(s.handle.source, FileSource::Sample);
    EXPECT_EQ(s.description, "Beispieldatei zum Ausprobieren der Druckprüfung.");
  }

  const auto second = list_samples(*app_).value();
  ASSERT_EQ(second.size(), first.size());
  // Listing again registers new handles, and those from the first listing must still resolve.
  EXPECT_NE(second[0].handle.id, first[0].handle.id);
  EXPECT_EQ(lookup_file_handle(app_->file_handles, first[0].handle.id), folder() / ".notiz.txt");

  // ordered_json keeps the keys as they stand in the text; the plain json type would sort them and
  // hide a changed order.
  const auto json = nlohmann::ordered_json::parse(samples_json({first[1]}));
  std::vector<std::string> keys;
  for (const auto& [k, v] : json[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "description", "handle"}));
  EXPECT_EQ(json[0]["handle"]["source"], "sample");
}

TEST_F(SamplesList, NoFolderIsAnEmptyList) {
  EXPECT_TRUE(list_samples(*app_).value().empty());
  EXPECT_EQ(samples_json({}), "[]");
  fs::create_directories(folder().parent_path());
  // A regular file where the folder should be also counts as no samples, not as an error.
  test::write_file_bytes(folder(), "keine Liste");
  EXPECT_TRUE(list_samples(*app_).value().empty());
}

TEST_F(SamplesList, AFolderThatIsThereButCannotBeListedIsAnError) {
  // Opening it fails for any user, root too, and not because it is missing.
  fs::create_directories(folder().parent_path());
  // The link points to itself, so resolving it never reaches a folder.
  fs::create_symlink(folder(), folder());

  auto listed = list_samples(*app_);
  ASSERT_FALSE(listed);
  const auto* io = std::get_if<IoError>(&listed.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, folder());
}

}  // namespace
}  // namespace veltro
