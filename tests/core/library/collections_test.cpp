/*
 * Checks the rules for a list of collections and how replace_collections stores one. The rules run
 * through a table, with first_problem reducing each answer to its reason or to nothing. The
 * fixture tests work on a library file below a temporary root: the call reads the file there,
 * exchanges its list, writes it back and brings the library in memory in line. Where the call is
 * refused, they check that the file is unchanged or was not created.
 */
#include "library/collections.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "library/library_file.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> first_problem(std::vector<Collection> list) {
  auto broken = validate_collections(list);
  if (!broken) return std::nullopt;
  const auto* invalid = std::get_if<InvalidInput>(&broken->v);
  EXPECT_NE(invalid, nullptr);
  // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns a
  // value, so a null pointer has to be handled here.
  EXPECT_EQ(invalid ? invalid->field : "", "collections");
  return invalid ? invalid->reason : "";
}

TEST(CollectionRules, ReportTheFirstBrokenRuleInListOrder) {
  const Collection ok{"kupfer", "Kupfer", "#c9a03f"};
  struct Case {
    std::vector<Collection> list;
    std::optional<std::string> reason;
  };
  // An id may have 40 characters but not 41. A name is measured with its outer blanks: 1 + 58 + 1
  // = 60 passes, 1 + 59 + 1 = 61 does not, and blanks alone count as empty. Names may repeat, ids
  // may not. A colour is `#` and six hex digits in either case.
  const std::vector<Case> cases{
      {{}, std::nullopt},
      {{{std::string(40, 'a'), "N", "#A1b2C3"}}, std::nullopt},
      {{{"a", "  Neu  ", "#000000"}, {"b", "  Neu  ", "#000000"}}, std::nullopt},
      {{{"a", " " + std::string(58, 'x') + " ", "#000000"}}, std::nullopt},
      {{{std::string(41, 'a'), "N", "#000000"}}, "ID `" + std::string(41, 'a') + "` ist ungültig (a-z, 0-9, -)"},
      {{{"", "N", "#000000"}}, "ID `` ist ungültig (a-z, 0-9, -)"},
      {{{"Nebelbank", "N", "#000000"}}, "ID `Nebelbank` ist ungültig (a-z, 0-9, -)"},
      {{{"neu bank", "N", "#000000"}}, "ID `neu bank` ist ungültig (a-z, 0-9, -)"},
      {{{"straße", "N", "#000000"}}, "ID `straße` ist ungültig (a-z, 0-9, -)"},
      {{ok, {"kupfer", "Anders", "#ffffff"}}, "ID `kupfer` kommt doppelt vor"},
      {{{"a", "   ", "#000000"}}, "Name leer oder zu lang"},
      {{{"a", " " + std::string(59, 'x') + " ", "#000000"}}, "Name leer oder zu lang"},
      {{{"a", "N", "#abc"}}, "Farbe `#abc` ist ungültig"},
      {{{"a", "N", "a1b2c3"}}, "Farbe `a1b2c3` ist ungültig"},
      {{{"a", "N", "#a1b2c3ff"}}, "Farbe `#a1b2c3ff` ist ungültig"},
      {{{"a", "N", "#g1b2c3"}}, "Farbe `#g1b2c3` ist ungültig"},
      {{{"A", "N", "#000000"}, ok, {"b", "N", "#zz"}}, "ID `A` ist ungültig (a-z, 0-9, -)"},
  };
  // The last row breaks two rules, with `A` first and `#zz` third; the answer names the one that
  // comes first.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(first_problem(cases[i].list), cases[i].reason) << i;
}

class ReplaceCollections : public ::testing::Test {
 protected:
  fs::path root() const { return dir_.path(); }
  fs::path file() const { return library_file_path(root()); }
  // Leaves `file` unset, as for a root that has no library file yet.
  Library library() {
    Library lib;
    lib.root = root();
    return lib;
  }
  test::TempDir dir_;
  const std::vector<Collection> list_{{"neu", "Neu", "#A1b2C3"}};
};

TEST_F(ReplaceCollections, KeepsTheFileOnDiskAndChangesOnlyTheList) {
  LibraryFile on_disk{1, "Team", {{"alt", "Alt", "#000000"}}, "2024-01-01T00:00:00Z"};
  ASSERT_TRUE(write_library_file(file(), on_disk));
  Library lib = library();
  // What memory holds is older than the file: the file wins.
  lib.file = LibraryFile{1, "Veraltet", {}, "2020-01-01T00:00:00Z"};
  ASSERT_TRUE(replace_collections(lib, list_));
  auto read = read_library_file(root());
  ASSERT_TRUE(read && *read);
  // Name and creation time come from the file, the list from the call; had memory been used, the
  // name would be `Veraltet`.
  EXPECT_EQ(**read, (LibraryFile{1, "Team", list_, "2024-01-01T00:00:00Z"}));
  EXPECT_EQ(lib.file, **read);
}

TEST_F(ReplaceCollections, CreatesAMissingFileWithTheRootsName) {
  Library lib = library();
  ASSERT_TRUE(replace_collections(lib, list_));
  auto read = read_library_file(root());
  // The outer check means that reading worked, the inner one that a file was found.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->name, default_library_name(root()));
  EXPECT_EQ((*read)->collections, list_);
  // Checks that a creation time is set, not which one.
  EXPECT_FALSE((*read)->created_at.empty());
}

TEST_F(ReplaceCollections, NeverOverwritesAFileItCannotReadOrThatIsNewer) {
  struct Case {
    std::string content;
    bool io;  // else the newer-version refusal
  };
  for (const Case& c : {Case{"{kaputt", true},
                        Case{R"({"formatVersion":2,"name":"X","collections":[],"createdAt":"2030-01-01T00:00:00Z"})",
                             false}}) {
    // The file's folder has to exist first, since std::ofstream does not create one; in the second
    // round it is already there, which is no error.
    fs::create_directories(file().parent_path());
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before replace_collections reads it.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.content;
    Library lib = library();  // opened without a file, as such a root is
    auto replaced = replace_collections(lib, list_);
    ASSERT_FALSE(replaced) << c.content;
    // Broken JSON is reported as an IoError, the higher format version as a different kind of
    // error.
    EXPECT_EQ(std::holds_alternative<IoError>(replaced.error().v), c.io) << c.content;
    EXPECT_EQ(test::read_text(file()), c.content);
    EXPECT_FALSE(lib.file);
  }
}

TEST_F(ReplaceCollections, AnInvalidListChangesNothing) {
  Library lib = library();
  auto replaced = replace_collections(lib, {{"Falsch", "N", "#000000"}});
  ASSERT_FALSE(replaced);
  // A valid list would have created the file, so its absence shows that the list is checked before
  // anything is written.
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace veltro::library
