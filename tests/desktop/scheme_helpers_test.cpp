/*
 * Checks three helpers against fixed tables and real files: percent_decode_path, preview_cache_key
 * and prune_preview_cache. They share no fixture. The key tests pin whole digests besides
 * comparing keys with each other, so a changed byte layout fails even if its keys still differ.
 * The pruning tests build files in a temporary folder and set modification times by hand, so the
 * outcome does not hang on how fast the files were written.
 */
#include "scheme_helpers.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_text.hpp"
#include "core/temp_dir.hpp"

namespace veltro::desktop {
namespace {

using test::names_in;

using namespace std::chrono;

// An expected nullopt means the input is refused as a whole, which is not the same as an empty
// result: "" and "///" are valid and decode to an empty path.
struct DecodeCase {
  const char* input;
  std::optional<std::string> expected;
};

TEST(PercentDecodePath, DecodesOrRefusesAsAWhole) {
  // Leading slashes go before decoding, so an escaped one survives: "///" gives "", but "/%2F"
  // gives "/". UTF-8 is checked on the resulting bytes, which is why "%C3" and a raw \xFF both
  // fail.
  const DecodeCase cases[] = {
      {"/Projekte/Logo%20neu.png", "Projekte/Logo neu.png"},
      {"a%2Fb", "a/b"},
      {"%41%61", "Aa"},
      {"%4a%4A", "JJ"},
      {"%C3%A9", "\xC3\xA9"},
      {"a+b", "a+b"},
      {"//a", "a"},
      {"/a", "a"},
      {"a//b/", "a//b/"},
      {"", ""},
      {"///", ""},
      {"/%2F", "/"},
      {"\xC3\xA4rger.png", "\xC3\xA4rger.png"},
      {"abc%", std::nullopt},
      {"abc%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%4g", std::nullopt},
      {"%%41", std::nullopt},
      {"%C3", std::nullopt},
      {"%FF", std::nullopt},
      {"%C0%80", std::nullopt},        // overlong NUL
      {"%ED%A0%80", std::nullopt},     // surrogate half
      {"%F4%90%80%80", std::nullopt},  // above U+10FFFF
      {"\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode_path(c.input), c.expected) << c.input;
  }
}

// Goes through from_sys because the file clock may count from another epoch than Unix time; the
// pinned digests need a fixed instant.
std::filesystem::file_time_type file_time_at(sys_time<nanoseconds> t) { return file_clock::from_sys(t); }

TEST(PreviewCacheKey, HashesPathSizeAndTime) {
  const std::filesystem::path path = "/tmp/a.png";
  const auto t = file_time_at(sys_time<nanoseconds>(nanoseconds(1'500'000'000)));

  // Reference digests of the byte layout: path, size LE64, optional nanos LE128.
  EXPECT_EQ(preview_cache_key(path, 1234, t), "052207d7ca341b5585d335994bbe07ee");
  EXPECT_EQ(preview_cache_key(path, 1234, std::nullopt), "a3f8c8298ca094b18d6b66505f1758dd");
  // The name holds \xFF, which is not valid UTF-8, and still has to give one fixed key.
  EXPECT_EQ(preview_cache_key(std::filesystem::path("/tmp/\xC3\xA4\xFF.png"), 0, std::nullopt),
            "08768ba170633944e99923bee502f53a");

  EXPECT_EQ(preview_cache_key(path, 1234, t), preview_cache_key(path, 1234, t));
  EXPECT_NE(preview_cache_key(path, 1235, t), preview_cache_key(path, 1234, t));
  EXPECT_NE(preview_cache_key("/tmp/b.png", 1234, t), preview_cache_key(path, 1234, t));
  // A single nanosecond changes the key, so the time must not be rounded on its way into the hash.
  EXPECT_NE(preview_cache_key(path, 1234, t + nanoseconds(1)), preview_cache_key(path, 1234, t));

  // Before 1970 only path and size count.
  const auto before = file_time_at(sys_time<nanoseconds>(-seconds(86'400)));
  EXPECT_EQ(preview_cache_key(path, 1234, before), preview_cache_key(path, 1234, std::nullopt));
  // The epoch itself is known and counts.
  const auto epoch = file_time_at(sys_time<nanoseconds>(nanoseconds(0)));
  EXPECT_NE(preview_cache_key(path, 1234, epoch), preview_cache_key(path, 1234, std::nullopt));

  const std::string key = preview_cache_key(path, 0, std::nullopt);
  ASSERT_EQ(key.size(), 32u);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}

// Entry i is dated i minutes after the base, so 0 is the oldest; expected_gone holds these
// indexes, not file names.
struct PruneCase {
  const char* name;
  int files;
  int folders_among_oldest;  // the oldest entries are folders instead of files
  std::set<int> expected_gone;
};

TEST(PrunePreviewCache, KeepsTheFortyNewest) {
  // In the folder case entry 0 is a folder and 1 to 41 are files: file 1 goes, the folder stays,
  // and 41 entries are left.
  const PruneCase cases[] = {
      {"forty stay", 40, 0, {}},
      {"one over loses the oldest", 41, 0, {0}},
      {"many over", 45, 0, {0, 1, 2, 3, 4}},
      {"folders are not deleted", 42, 1, {1}},
      {"few", 3, 0, {}},
  };
  const auto base = file_clock::now() - hours(24);
  for (const auto& c : cases) {
    test::TempDir dir;
    // Names run against age so the order of modification times, not of
    // names, decides.
    for (int i = 0; i < c.files; ++i) {
      const auto p = dir.path() / ("p" + std::to_string(1000 - i) + ".png");
      if (i < c.folders_among_oldest) {
        std::filesystem::create_directory(p);
      } else {
        std::ofstream(p) << "x";
      }
      // Has to follow the write, which would otherwise set the time back to now.
      std::filesystem::last_write_time(p, base + minutes(i));
    }
    prune_preview_cache(dir.path());

    std::set<std::string> expected;
    for (int i = 0; i < c.files; ++i) {
      if (!c.expected_gone.count(i)) expected.insert("p" + std::to_string(1000 - i) + ".png");
    }
    // Comparing the whole listing catches a file deleted too many as well as one left over.
    EXPECT_EQ(names_in(dir.path()), expected) << c.name;
  }
}

TEST(PrunePreviewCache, EqualTimesKeepListingOrderAndMissingFolderIsQuiet) {
  test::TempDir dir;
  const auto t = file_clock::now() - hours(1);
  for (int i = 0; i < 41; ++i) {
    const auto p = dir.path() / ("same" + std::to_string(i));
    std::ofstream(p) << "x";
    std::filesystem::last_write_time(p, t);
  }
  // The first entry of the listing is the one to go.
  const std::string first = std::filesystem::directory_iterator(dir.path())->path().filename().string();
  prune_preview_cache(dir.path());
  const auto left = names_in(dir.path());
  EXPECT_EQ(left.size(), 40u);
  EXPECT_EQ(left.count(first), 0u);

  // No expectation is needed: an exception from the missing folder would fail the test.
  prune_preview_cache(dir.path() / "gibt-es-nicht");
}

}  // namespace
}  // namespace veltro::desktop
