#include "library/previous_entry.hpp"

#include <string>

#include <gtest/gtest.h>

namespace veltro::library {
namespace {

IndexEntry entry(std::string id, std::uint64_t size, std::int64_t modified_ms) {
  IndexEntry e;
  e.id = std::move(id);
  e.size = size;
  e.modified_ms = modified_ms;
  e.meta.title = "nicht kopiert";
  return e;
}

TEST(PreviousEntries, KeepsWhatARescanTakesOverPerRelPath) {
  PreviousEntries previous;
  EXPECT_FALSE(previous.find("a.png"));  // empty, no table yet

  IndexEntry image = entry("bild", 5, 1700000000123);
  image.width_px = 640;
  image.height_px = 0;
  image.content_sha256 = std::string(64, 'c');
  previous.emplace("Ordner/a.png", image);
  previous.emplace("b.txt", entry("text", 0, -1000));
  // The first entry of a relPath stays.
  previous.emplace("b.txt", entry("zweiter", 9, 9));

  const auto a = previous.find("Ordner/a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, "bild");
  EXPECT_EQ(a->size, 5u);
  EXPECT_EQ(a->modified_ms, 1700000000123);
  EXPECT_EQ(a->width_px, 640u);
  EXPECT_EQ(a->height_px, 0u);
  EXPECT_EQ(a->content_sha256, std::string(64, 'c'));

  const auto b = previous.find("b.txt");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, "text");
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->modified_ms, -1000);
  EXPECT_FALSE(b->width_px);
  EXPECT_FALSE(b->height_px);
  EXPECT_FALSE(b->content_sha256);
  EXPECT_EQ(previous.size(), 2u);

  // Neither a prefix, a longer path nor another case is the same file.
  for (const char* other : {"Ordner/a", "Ordner/a.png.json", "ordner/a.png", "", "a.png"}) {
    EXPECT_FALSE(previous.find(other)) << other;
  }
}

TEST(PreviousEntries, FindsEveryEntryBeyondWhatWasReserved) {
  PreviousEntries previous;
  previous.reserve(3);
  constexpr int kEntries = 5000;
  for (int i = 0; i < kEntries; ++i) {
    previous.emplace("Ordner " + std::to_string(i % 40) + "/datei-" + std::to_string(i),
                     entry("f-" + std::to_string(i), static_cast<std::uint64_t>(i), i));
  }
  ASSERT_EQ(previous.size(), static_cast<std::size_t>(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    const auto found = previous.find("Ordner " + std::to_string(i % 40) + "/datei-" + std::to_string(i));
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->id, "f-" + std::to_string(i));
    EXPECT_EQ(found->size, static_cast<std::uint64_t>(i));
  }
  EXPECT_FALSE(previous.find("Ordner 0/datei-5000"));
}

}  // namespace
}  // namespace veltro::library
