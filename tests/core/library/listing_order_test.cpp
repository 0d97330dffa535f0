/*
 * Checks the order sort_entries gives a library listing under four LibrarySort values, and the
 * JSON spelling of each of those values. listed() builds entries with just the fields a sort looks
 * at, and sorted() sorts pointers to them and turns the result into labels that can be compared
 * with a plain list of strings. The inputs are mostly out of order, so a sort that does nothing
 * would fail.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/listing_order.hpp"

namespace veltro::library {
namespace {

IndexEntry entry(std::string rel, std::string id) {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  return e;
}

// Sorts pointers, so the entries stay where they are. An id is appended as "#id" when set, which
// tells apart entries whose paths alone would not show why they were ordered.
std::vector<std::string> sorted(std::vector<IndexEntry>& entries, LibrarySort sort) {
  std::vector<const IndexEntry*> refs;
  for (const auto& e : entries) refs.push_back(&e);
  sort_entries(refs, sort);
  std::vector<std::string> out;
  for (const auto* e : refs) out.push_back(e->rel_path + (e->id.empty() ? "" : "#" + e->id));
  return out;
}

IndexEntry listed(std::string rel, std::int64_t ms, std::uint64_t size, LibraryKind kind, std::string tag = "") {
  auto e = entry(std::move(rel), std::move(tag));
  e.modified_ms = ms;
  e.size = size;
  e.kind = kind;
  return e;
}

TEST(ListingOrder, KeysAndTieBreaks) {
  using K = LibraryKind;
  // Newest first, with -1 after the positive times. The two entries at 5 swap their input order,
  // so the name breaks the tie.
  std::vector<IndexEntry> by_time = {listed("Motive/b.png", 5, 0, K::Image), listed("Alt/x.png", -1, 0, K::Image),
                                     listed("Motive/A.png", 5, 0, K::Image), listed("Neu/y.png", 9, 0, K::Image)};
  EXPECT_EQ(sorted(by_time, LibrarySort::ModifiedDesc),
            (std::vector<std::string>{"Neu/y.png", "Motive/A.png", "Motive/b.png", "Alt/x.png"}));

  // The file name counts before the folder, so Z/apfel.png leads. Case is ignored, digits compare
  // character by character (bild10 before bild2), and Ä sorts after the ASCII letters. Equal names
  // fall back to the path: A/Logo.png before B/logo.png.
  std::vector<IndexEntry> by_name = {listed("B/logo.png", 0, 0, K::Image), listed("Z/apfel.png", 0, 0, K::Image),
                                     listed("A/Logo.png", 0, 0, K::Image), listed("A/Birne.png", 0, 0, K::Image),
                                     listed("bild2.png", 0, 0, K::Image),  listed("bild10.png", 0, 0, K::Image),
                                     listed("x/Äpfel.png", 0, 0, K::Image), listed("y/äpfel.png", 0, 0, K::Image)};
  EXPECT_EQ(sorted(by_name, LibrarySort::NameAsc),
            (std::vector<std::string>{"Z/apfel.png", "bild10.png", "bild2.png", "A/Birne.png", "A/Logo.png",
                                      "B/logo.png", "x/Äpfel.png", "y/äpfel.png"}));

  // Both x.png images keep #1 before #2 although folder a would come before b, so the folder does
  // not decide here.
  std::vector<IndexEntry> by_kind = {listed("m.glb", 0, 0, K::Model3d), listed("b/x.png", 0, 0, K::Image, "1"),
                                     listed("v.svg", 0, 0, K::Vector), listed("a/x.png", 0, 0, K::Image, "2"),
                                     listed("a.png", 0, 0, K::Image), listed("z.bin", 0, 0, K::Other)};
  EXPECT_EQ(sorted(by_kind, LibrarySort::Kind),
            (std::vector<std::string>{"a.png", "b/x.png#1", "a/x.png#2", "v.svg", "m.glb", "z.bin"}));

  // UINT64_MAX must come first; read as a signed number it would be -1 and land last.
  std::vector<IndexEntry> by_size = {listed("leer.txt", 0, 0, K::Other), listed("b.png", 0, 7, K::Image),
                                     listed("a.png", 0, 7, K::Image), listed("gross.png", 0, UINT64_MAX, K::Image)};
  EXPECT_EQ(sorted(by_size, LibrarySort::SizeDesc),
            (std::vector<std::string>{"gross.png", "a.png", "b.png", "leer.txt"}));

  for (auto sort : {LibrarySort::ModifiedDesc, LibrarySort::NameAsc, LibrarySort::Kind, LibrarySort::SizeDesc}) {
    EXPECT_EQ(library_sort_from_json(library_sort_json(sort)), sort);
  }
  // The JSON spelling is not the enumerator's name, and an unknown word gives no value.
  EXPECT_FALSE(library_sort_from_json("NameAsc"));
}

}  // namespace
}  // namespace veltro::library
