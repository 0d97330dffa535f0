/*
 * Checks how an index entry becomes the view that is sent out as JSON. library_entry_view derives
 * the file name, MIME type, opening program, thumbnail URL and roads from the entry, and
 * write_library_entry writes that view with its keys in a fixed order. The tests set a few fields,
 * leave the others at their defaults and compare the view or the text. find_library_entry, which
 * fetches an entry by id, is checked at the end.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "library/entry_view.hpp"
#include "platform/platform.hpp"

namespace veltro::library {
namespace {

// Kind, size and time keep their defaults, which is why URLs of such entries end in `?v=0-0`.
IndexEntry entry(std::string rel, std::string id = "f-0123456789ab") {
  IndexEntry e;
  e.id = std::move(id);
  e.rel_path = std::move(rel);
  return e;
}

TEST(EntryView, FileNameMimeProgramAndPreview) {
  struct Case {
    const char* rel;
    const char* file_name;
    const char* mime;
    // Whether a thumbnail URL is expected. The MIME type does not settle it: avif and psd are
    // images as well but get none.
    bool preview;
    const char* program;  // nullptr: none
  } cases[] = {
      {"Motive/Logo.PNG", "Logo.PNG", "image/png", true, nullptr},
      {"Vorlagen/plakat.svg", "plakat.svg", "image/svg+xml", true, "inkscape"},
      {"3D/szene.blend", "szene.blend", "application/x-blender", true, "blender"},
      {"Video/schnitt.kdenlive", "schnitt.kdenlive", "application/x-kdenlive", false, "kdenlive"},
      {"Motive/bild.avif", "bild.avif", "image/avif", false, nullptr},
      {"Motive/bild.psd", "bild.psd", "image/vnd.adobe.photoshop", false, nullptr},
      {"Schriften/Sans.otf", "Sans.otf", "font/otf", false, nullptr},
      {"readme", "readme", "application/octet-stream", false, nullptr},
  };
  for (const auto& c : cases) {
    // The entry has no kind set, so the answers in this table follow from the path.
    const auto view = library_entry_view(entry(c.rel));
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(view.file_name, c.file_name);
    EXPECT_EQ(view.mime, c.mime);
    EXPECT_EQ(view.thumbnail_url.has_value(), c.preview);
    if (c.preview) {
      EXPECT_EQ(*view.thumbnail_url, platform::scheme_url_base("vxthumb") + "f-0123456789ab?v=0-0");
    }
    EXPECT_EQ(view.open_with, c.program ? std::optional<std::string>(c.program) : std::nullopt);
  }
  // The id is escaped for the URL: the blank becomes %20 and `ä` its two UTF-8 bytes, C3 A4.
  EXPECT_EQ(library_entry_view(entry("a.png", "mein bild-ä")).thumbnail_url,
            platform::scheme_url_base("vxthumb") + "mein%20bild-%C3%A4?v=0-0");
  auto old = entry("a.png");
  old.modified_ms = 0;
  EXPECT_EQ(library_entry_view(old).modified_at, "1970-01-01T00:00:00Z");
}

TEST(EntryView, WritesEveryKeyInOrder) {
  auto e = entry("Motive/a.png");
  e.kind = LibraryKind::Image;
  e.size = 3;
  e.width_px = 1;
  // A conflict whose original is unknown is still written as an object, with null for the
  // original's path.
  e.conflict = LibraryConflict{std::nullopt};
  // Set so that the exact comparison below fails if the hash ever reaches the output.
  e.content_sha256 = "geheim";
  e.picture = PictureFacts{ColorMode::Cmyk, std::nullopt};
  json::Writer w;
  write_library_entry(w, library_entry_view(e));
  // Comparing the whole text pins down the order of the keys, and that an unset value such as
  // `heightPx` is written as null and not left out. `v=3-0` is the size 3 and the time 0.
  EXPECT_EQ(w.text(),
            R"({"id":"f-0123456789ab","kind":"image","relPath":"Motive/a.png","fileName":"a.png","mime":"image/png",)"
            R"("size":3,"modifiedAt":"1970-01-01T00:00:00Z","widthPx":1,"heightPx":null,"projectId":null,)"
            R"("openWith":null,"meta":{"title":"","tags":[],"collection":null,"author":"","status":"draft",)"
            R"("notes":"","colors":[],"printProfileId":null,"garmentColorIds":[],"createdAt":"","updatedAt":""},)"
            R"("thumbnailUrl":")" + platform::scheme_url_base("vxthumb") + R"(f-0123456789ab?v=3-0",)"
            R"("conflict":{"kind":"syncConflictCopy","originalRelPath":null},"sidecarMissing":true,)"
            R"("picture":{"colorMode":"cmyk","problem":null},"roads":{"print":null,"mockup":"cmyk","cutout":"cmyk"}})");
  // The same entry turned into a document without picture facts: `picture` and `roads` stay in the
  // output, both as null.
  e.kind = LibraryKind::Document;
  e.rel_path = "notiz.txt";
  e.picture = std::nullopt;
  json::Writer plain;
  write_library_entry(plain, library_entry_view(e));
  EXPECT_TRUE(plain.text().ends_with(R"("sidecarMissing":true,"picture":null,"roads":null})"))
      << plain.text();
}

// Each road's answer comes from what the scan read of the picture's header:
// CMYK closes the roads that need pixels, a header the decoders refuse closes
// all three, and nothing is said while the header is not read.
TEST(EntryView, SaysEachRoadsAnswerFromTheScannedHeader) {
  // In PictureRoads an empty field means that the road is open; a refusal names the reason why it
  // is closed.
  const std::optional<RoadRefusal> none;
  const auto all = [](RoadRefusal r) { return PictureRoads{r, r, r}; };
  struct Case {
    std::optional<PictureFacts> picture;
    // Empty means that nothing is said, which differs from a PictureRoads with three open roads.
    std::optional<PictureRoads> expected;
    // A null pointer skips the check of the text; the string "null" is an expected output.
    const char* json;
  };
  // Unsupported and TooLarge keep their own reason, while Damaged, NotPicture and Empty all become
  // Unreadable. Indexed colour is as open as RGB.
  const Case cases[] = {
      {PictureFacts{ColorMode::Cmyk, std::nullopt}, PictureRoads{none, RoadRefusal::Cmyk, RoadRefusal::Cmyk},
       R"({"print":null,"mockup":"cmyk","cutout":"cmyk"})"},
      {PictureFacts{ColorMode::Rgb, std::nullopt}, PictureRoads{}, R"({"print":null,"mockup":null,"cutout":null})"},
      {PictureFacts{ColorMode::Indexed, std::nullopt}, PictureRoads{}, nullptr},
      {PictureFacts{std::nullopt, PreviewProblem::Unsupported}, all(RoadRefusal::Unsupported),
       R"({"print":"unsupported","mockup":"unsupported","cutout":"unsupported"})"},
      {PictureFacts{std::nullopt, PreviewProblem::TooLarge}, all(RoadRefusal::TooLarge),
       R"({"print":"tooLarge","mockup":"tooLarge","cutout":"tooLarge"})"},
      {PictureFacts{std::nullopt, PreviewProblem::Damaged}, all(RoadRefusal::Unreadable), nullptr},
      {PictureFacts{std::nullopt, PreviewProblem::NotPicture}, all(RoadRefusal::Unreadable), nullptr},
      {PictureFacts{std::nullopt, PreviewProblem::Empty}, all(RoadRefusal::Unreadable), nullptr},
      {std::nullopt, std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    auto e = entry("a.tif");
    // Needed for an answer at all: for another kind the roads stay empty, as the font below shows.
    e.kind = LibraryKind::Image;
    e.picture = c.picture;
    const auto view = library_entry_view(e);
    EXPECT_EQ(view.roads, c.expected);
    if (c.json == nullptr) continue;
    json::Writer w;
    write_library_entry(w, view);
    // `roads` is the last key, so its value has to be followed directly by the closing brace.
    EXPECT_TRUE(w.text().ends_with(std::string(R"("roads":)") + c.json + "}")) << w.text();
  }
  // Only pictures go anywhere by their header.
  auto font = entry("Schriften/a.otf");
  font.kind = LibraryKind::Font;
  // The same facts open all three roads for an image above, so the kind alone makes the difference
  // here.
  font.picture = PictureFacts{ColorMode::Rgb, std::nullopt};
  EXPECT_EQ(library_entry_view(font).roads, std::nullopt);
}

// A file changed on disk gets a new thumbnail URL, so the web view reads its
// picture anew; the same version keeps its URL.
TEST(EntryView, TheThumbnailUrlNamesTheFileVersion) {
  auto e = entry("Motive/a.png");
  e.size = 2048;
  e.modified_ms = 1'780'308'000'123;
  const auto url = *library_entry_view(e).thumbnail_url;
  // The version is the size, a hyphen and the time in full milliseconds.
  EXPECT_EQ(url, platform::scheme_url_base("vxthumb") + "f-0123456789ab?v=2048-1780308000123");
  EXPECT_EQ(*library_entry_view(e).thumbnail_url, url);
  auto rewritten = e;
  rewritten.modified_ms += 1;  // overwritten within the same second, same size
  // The time goes from ...123 to ...124 ms; a version in whole seconds would give the same URL for
  // both.
  EXPECT_NE(*library_entry_view(rewritten).thumbnail_url, url);
  auto grown = e;
  // The time stays the same here, so the size alone has to be enough for a new URL.
  grown.size += 1;
  EXPECT_NE(*library_entry_view(grown).thumbnail_url, url);
}

TEST(EntryView, FindsExactIdsOnly) {
  const EntryStore entries({entry("a.png", "Abc")});
  auto found = find_library_entry(entries, "Abc");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->rel_path, "a.png");
  auto missing = find_library_entry(entries, "abc");
  ASSERT_FALSE(missing);
  // Ids are compared with exact case, and the error carries the id that was asked for.
  EXPECT_EQ(missing.error(), LibraryError{LibraryError::NotFound{"abc"}});
}

}  // namespace
}  // namespace veltro::library
