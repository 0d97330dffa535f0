/*
 * Checks how library files become PNG previews, from plain size and colour arithmetic up to the
 * cached result of an open library. The PreviewRender tests write small source files into a temp
 * folder, render them, and then measure the PNG or compare the PreviewProblem and the German
 * reason. The PreviewSlot tests add the layer above: finding an entry by id, the cache file named
 * after thumbnail_key, and the failure remembered for one version of a file. Damaged, oversized or
 * odd inputs are mostly built byte by byte, so that a single property is wrong in each.
 */
#include "library/preview.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include "../install/archive_fixtures.hpp"
#include "../library_english.hpp"
#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"
#include "../warning_capture.hpp"
#include "library/box_reduce.hpp"
#include "library/picture_facts.hpp"
#include "library/preview_failure.hpp"
#include "library/preview_failure_memory.hpp"
#include "library/slot.hpp"
#include "library/state.hpp"
#include "library/svg_preview.hpp"
#include "library/zip_preview.hpp"
#include "printcheck/meta.hpp"

namespace veltro::library {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Any error other than InvalidInput gives a fixed text that matches none of the expected reasons,
// so a wrong kind of error fails the comparison.
std::string reason_of(const LibraryError& error) {
  if (const auto* input = std::get_if<InvalidInput>(&error.v)) return input->reason;
  return "(not a preview failure)";
}

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  RgbaImage image{w, h, {}};
  // The product is computed in size_t, so it cannot wrap at 32 bits; each round appends one RGBA
  // pixel.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image.data.insert(image.data.end(), px.begin(), px.end());
  return image;
}

TEST(PreviewSizes, RasterFitsTheBoxAndSvgGrowsAtMostFourfold) {
  struct Fit {
    std::uint32_t w, h, ew, eh;
  };
  // The longer side is brought to 512 and nothing is enlarged. 6000 × 4000 gives 4000 × 512 / 6000
  // = 341.3, so 341; the width of 1 × 5000 would shrink to 0.1 and is held at 1.
  for (const auto& c : {Fit{2000, 1000, 512, 256}, Fit{300, 200, 300, 200}, Fit{1, 5000, 1, 512},
                        Fit{512, 512, 512, 512}, Fit{6000, 4000, 512, 341}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(fit_within(c.w, c.h, 512), (PixelSize{c.ew, c.eh}));
  }
  struct Svg {
    double w, h;
    std::uint32_t ew, eh;
  };
  // 100 × 50 grows by the full factor of four, while 1000 × 10 is limited by the 512 box: 10 ×
  // 0.512 = 5.12, so 5. 0.2 × 0.5 ends at 4 × 4, as if each side counted as at least 1 before
  // scaling.
  for (const auto& c : {Svg{100, 50, 400, 200}, Svg{1000, 10, 512, 5}, Svg{10, 10, 40, 40}, Svg{0.2, 0.5, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const auto size = svg_output_size(c.w, c.h);
    EXPECT_EQ(size.width, c.ew);
    EXPECT_EQ(size.height, c.eh);
  }
}

TEST(PreviewSizes, BoxReduceAveragesByCoveredArea) {
  // Two columns, black and white, shrink to one grey pixel.
  RgbaImage two{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  auto one = box_reduce(two, {1, 1});
  // The mean of 0 and 255 is 127.5, rounded up to 128.
  EXPECT_EQ(one.data, (std::vector<std::uint8_t>{128, 128, 128, 255}));
  // Three to two: each target covers one and a half source pixels.
  RgbaImage three{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
  auto two_out = box_reduce(three, {2, 1});
  EXPECT_EQ(two_out.data[0], 30);   // (0 × 1 + 90 × 0.5) / 1.5
  EXPECT_EQ(two_out.data[4], 150);  // (90 × 0.5 + 180 × 1) / 1.5
  // Neither side divides evenly here, at about 1.95 source pixels per target. A uniform colour
  // must come out unchanged, so weights that do not add up to one would show.
  auto big = box_reduce(solid(1000, 700, {10, 20, 30, 40}), {512, 358});
  EXPECT_EQ(big.width, 512u);
  EXPECT_EQ(big.height, 358u);
  // The last four bytes are the bottom right pixel, where the covered area ends exactly at the
  // edge of the source.
  EXPECT_EQ(big.data[big.data.size() - 4], 10);
  EXPECT_EQ(big.data[big.data.size() - 1], 40);
}

TEST(PreviewSizes, PremultipliedColourBecomesStraight) {
  // Each colour becomes colour × 255 / alpha, rounded: 64 at alpha 128 gives 127.5, so 128, and 1
  // at alpha 100 gives 2.55, so 3. 200 at alpha 100 would be 510 and is capped at 255. Alpha 0
  // leaves the colour alone, as there is nothing to divide by.
  std::vector<std::uint8_t> px = {64, 0, 128, 128, 10, 20, 30, 0, 7, 8, 9, 255, 200, 1, 1, 100};
  unpremultiply_rgba(px);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{128, 0, 255, 128, 10, 20, 30, 0, 7, 8, 9, 255, 255, 3, 3, 100}));
}

// PNG stores lengths, dimensions and checksums with the highest byte first. The braces build a
// string of exactly four characters, zero bytes included.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG that declares its size and holds no pixels: enough for the header
// checks, without writing gigabytes.
std::string header_only_png(std::uint32_t w, std::uint32_t h) {
  auto chunk = [](const std::string& type, const std::string& data) {
    // In PNG the checksum covers type and data but not the length field, while the length counts
    // the data alone.
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
  };
  // The explicit lengths 8 and 5 matter: the header tail contains zero bytes, at which a plain C
  // string would end. That tail declares 8 bits per channel in RGBA.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5)) +
         chunk("IDAT", "") + chunk("IEND", "");
}

// Returns void because the ASSERT macros need that; a fatal failure ends this helper, not the
// calling test.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The archive frees this buffer itself, as the last argument below is 1, so it must come from
    // malloc. The extra byte avoids malloc(0), which may return null for an empty entry.
    auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(zip, copy, bytes.size(), 1);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  // Entries are read and the file is written here; the calls above only queue them.
  ASSERT_EQ(zip_close(zip), 0);
}

// Sources live in "src" and rendering works in "thumbs", while the helpers keep their own files
// one level up, out of both folders.
class PreviewRender : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_.path() / "src" / name; }
  void SetUp() override { fs::create_directories(dir_.path() / "src"); }
  tl::expected<std::string, PreviewError> render(const fs::path& path) const {
    return render_preview_png(path, dir_.path() / "thumbs", {});
  }
  // Width and height of rendered PNG bytes.
  std::pair<std::uint32_t, std::uint32_t> size_of(const std::string& png) const {
    // The header reader takes a path, so the bytes go through a file. An unreadable result is
    // recorded as a failure and reported as 0 × 0, so the remaining cases still run.
    const fs::path out = dir_.path() / "out.png";
    test::write_file_bytes(out, png);
    auto header = read_image_header(out, kMaxImagePixels);
    EXPECT_TRUE(header);
    return header ? std::pair{header->width, header->height} : std::pair{0u, 0u};
  }
  // Writes the same temp file on every call and returns its bytes, ready to be embedded in a ZIP.
  std::string png_bytes(std::uint32_t w, std::uint32_t h) const {
    const fs::path temp = dir_.path() / "made.png";
    test::write_png(temp, test::PngSpec{.width = w, .height = h});
    return test::read_file_bytes(temp);
  }
  TempDir dir_;
};

TEST_F(PreviewRender, RasterFilesByContentAndByLowerCaseExtension) {
  test::write_png(file("photo.png"), test::PngSpec{.width = 2000, .height = 1000});
  test::write_png(file("Logo.PNG"), test::PngSpec{.width = 30, .height = 20});
  test::write_png(file("bild.jpg"), test::PngSpec{.width = 40, .height = 10});  // a PNG under a JPEG name
  test::write_jpeg(file("foto.jpeg"), test::JpegSpec{.width = 1600, .height = 1200});
  test::write_tiff(file("scan.tif"), test::TiffSpec{.width = 700, .height = 20});
  test::write_webp(file("web.webp"), 8, 4, std::vector<std::uint8_t>(8 * 4 * 4, 200));
  struct Case {
    const char* name;
    std::uint32_t w, h;
  };
  // "scan.tif" checks the rounding: 20 × 512 / 700 = 14.6, so 15. The small pictures keep their
  // size, and the upper-case extension is accepted.
  for (const auto& c : {Case{"photo.png", 512, 256}, Case{"Logo.PNG", 30, 20}, Case{"bild.jpg", 40, 10},
                        Case{"foto.jpeg", 512, 384}, Case{"scan.tif", 512, 15}, Case{"web.webp", 8, 4}}) {
    SCOPED_TRACE(c.name);
    auto png = render(file(c.name));
    ASSERT_TRUE(png) << diagnostic(png.error().error);
    EXPECT_EQ(size_of(*png), (std::pair{c.w, c.h}));
  }
}

TEST_F(PreviewRender, RefusalsNameTheirLabelAndCause) {
  // This name is all stem and no extension, so it is refused as an unknown kind and not tried as a
  // PNG.
  test::write_file_bytes(file(".png"), "x");
  test::write_file_bytes(file("notes.txt"), "x");
  test::write_file_bytes(file("broken.png"), "\x89PNG\r\n\x1a\n-not-a-png");
  // Declares 120,012,000 pixels but holds none, so the refusal has to come from the header.
  test::write_file_bytes(file("huge.png"), header_only_png(12000, 10001));
  test::write_file_bytes(file("none.blend"), "BLENDER-v279DNA1");
  test::write_file_bytes(file("plain.kra"), "not a zip at all");
  write_zip(file("empty.ora"), {{"stack.xml", "<image/>"}});
  test::write_file_bytes(file("bad.svg"), "<svg");
  struct Case {
    const char* name;
    std::string reason_start;
  };
  // Only the start of each reason is compared; for entries such as "Bild: " the wording after the
  // label is left open.
  for (const auto& c : {Case{".png", "Datei: keine Vorschau für diese Art"},
                        Case{"notes.txt", "Datei: keine Vorschau für diese Art"}, Case{"broken.png", "Bild: "},
                        Case{"huge.png", "Bild: zu groß für eine Vorschau"},
                        Case{"none.blend", "Blender: keine eingebettete Vorschau"}, Case{"plain.kra", "ZIP: "},
                        Case{"empty.ora", "ZIP: kein eingebettetes Vorschaubild"}, Case{"bad.svg", "SVG: "}}) {
    SCOPED_TRACE(c.name);
    auto png = render(file(c.name));
    ASSERT_FALSE(png);
    EXPECT_TRUE(reason_of(png.error().error).starts_with(c.reason_start)) << reason_of(png.error().error);
  }
  auto missing = render(file("gone.png"));
  ASSERT_FALSE(missing);
  // A missing file stays an I/O error and is not turned into a statement about its content.
  EXPECT_TRUE(std::holds_alternative<IoError>(missing.error().error.v));
}

// What a failure means for the file: no readable picture, a sound picture the
// preview does not draw, or a read that may work next time.
TEST_F(PreviewRender, ProblemsTellAnUnreadableFileFromOneThePreviewDoesNotDraw) {
  // Four components mark CMYK in the JPEG. In TIFF, photometric 5 is the separated ink space, and
  // the third file adds a fifth sample for transparency, which must not change the verdict.
  test::write_jpeg(file("druck.jpg"), test::JpegSpec{.width = 40, .height = 30, .components = 4});
  test::write_tiff(file("druck.tif"), test::TiffSpec{.width = 30, .height = 20, .photometric = 5, .spp = 4});
  test::write_tiff(file("maske.tif"),
                   test::TiffSpec{.width = 30, .height = 20, .photometric = 5, .spp = 5, .extra_sample = 2});
  // A sound header over picture data with one byte changed: the checksum breaks.
  std::string damaged = png_bytes(64, 64);
  // Skips the four type letters and 16 bytes of compressed data, so the chunk layout stays intact.
  // XOR with a nonzero value is certain to change the byte.
  damaged[damaged.find("IDAT") + 20] ^= 0x55;
  test::write_file_bytes(file("kaputt.png"), damaged);
  // Has the PNG signature but nothing valid after it, so it counts as damaged; "notiz.png" below
  // lacks the signature and counts as no picture at all.
  test::write_file_bytes(file("kopf.png"), "\x89PNG\r\n\x1a\n-not-a-png");
  test::write_file_bytes(file("leer.png"), "");
  test::write_file_bytes(file("leer.svg"), "");
  test::write_file_bytes(file("notiz.png"), "Kein Bild, nur ein Einkaufszettel.\n");
  test::write_file_bytes(file("riesig.png"), header_only_png(12000, 10001));
  test::write_file_bytes(file("notes.txt"), "x");
  // Sound pictures of variants the decoders do not read.
  test::write_tiff(file("ycbcr.tif"), test::TiffSpec{.width = 30, .height = 20, .photometric = 6});
  test::write_tiff(file("lab.tif"), test::TiffSpec{.width = 30, .height = 20, .photometric = 8});
  test::write_tiff(file("tief.tif"), test::TiffSpec{.width = 30, .height = 20, .bps = 32});
  // The frame header of a JPEG with two components, 16 × 16.
  test::write_file_bytes(file("zwei.jpg"), std::string("\xFF\xD8\xFF\xC0\x00\x0E\x08\x00\x10\x00\x10\x02"
                                                       "\x01\x11\x00\x02\x11\x00\xFF\xDA",
                                                       20));
  // Both are sound archives that merely lack an embedded picture, so they count as unsupported and
  // not as damaged.
  write_zip(file("ohne.kra"), {{"mimetype", "application/x-krita"}, {"maindoc.xml", "<DOC/>"}});
  write_zip(file("ohne.ora"), {{"mimetype", "image/openraster"}, {"stack.xml", "<image/>"}});
  struct Case {
    const char* name;
    PreviewProblem problem;
  };
  // "weg.png" is never written, which makes it the read error of the list.
  for (const auto& c : {Case{"ycbcr.tif", PreviewProblem::Unsupported}, Case{"lab.tif", PreviewProblem::Unsupported},
                        Case{"tief.tif", PreviewProblem::Unsupported}, Case{"zwei.jpg", PreviewProblem::Unsupported},
                        Case{"ohne.kra", PreviewProblem::Unsupported}, Case{"ohne.ora", PreviewProblem::Unsupported},
                        Case{"druck.jpg", PreviewProblem::Cmyk}, Case{"druck.tif", PreviewProblem::Cmyk},
                        Case{"maske.tif", PreviewProblem::Cmyk}, Case{"kaputt.png", PreviewProblem::Damaged},
                        Case{"kopf.png", PreviewProblem::Damaged}, Case{"leer.png", PreviewProblem::Empty},
                        Case{"leer.svg", PreviewProblem::Empty}, Case{"notiz.png", PreviewProblem::NotPicture},
                        Case{"riesig.png", PreviewProblem::TooLarge}, Case{"notes.txt", PreviewProblem::NotPicture},
                        Case{"weg.png", PreviewProblem::ReadError}}) {
    SCOPED_TRACE(c.name);
    auto png = render(file(c.name));
    ASSERT_FALSE(png);
    // Comparing names instead of enum values makes a mismatch print as readable words.
    EXPECT_EQ(preview_problem_name(png.error().problem), preview_problem_name(c.problem))
        << reason_of(png.error().error);
  }
  // The texts stay those of the failure itself.
  EXPECT_EQ(reason_of(render(file("druck.jpg")).error().error), "Bild: CMYK-Bilder werden nicht dekodiert");
  EXPECT_EQ(reason_of(render(file("riesig.png")).error().error), "Bild: zu groß für eine Vorschau");
  EXPECT_EQ(reason_of(render(file("zwei.jpg")).error().error), "Bild: JPEG mit 2 Komponenten wird nicht unterstützt");
}

// A rendering that throws, as when memory runs out while other previews
// render, is a failed read worth another try, not a damaged file; memory that
// ran out is said as such.
TEST(PreviewGuard, AnExceptionWhileRenderingIsAFailedRead) {
  // The three throwing cases take different routes: memory exhaustion has a text of its own,
  // another std::exception gets the general one, and a thrown int can be caught only by a handler
  // for everything.
  const struct {
    std::function<tl::expected<std::string, PreviewError>()> render;
    const char* reason;
  } cases[] = {
      {[]() -> tl::expected<std::string, PreviewError> { throw std::bad_alloc(); },
       "Bild: Es war nicht genug Arbeitsspeicher frei."},
      {[]() -> tl::expected<std::string, PreviewError> { throw std::runtime_error("unexpected"); },
       "Datei: Vorschau: interner Fehler beim Lesen der Datei"},
      {[]() -> tl::expected<std::string, PreviewError> { throw 7; },
       "Datei: Vorschau: interner Fehler beim Lesen der Datei"},
  };
  for (const auto& c : cases) {
    auto failed = render_guarded(c.render);
    ASSERT_FALSE(failed);
    EXPECT_EQ(preview_problem_name(failed.error().problem), "readError");
    EXPECT_EQ(reason_of(failed.error().error), c.reason);
  }
  // Without an exception the result must pass through the guard unchanged.
  auto fine = render_guarded([]() -> tl::expected<std::string, PreviewError> { return std::string("png"); });
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, "png");
}

// What a decoder's refusal means for the file: memory that ran out while
// decoding, as the decoders report it, says nothing of the file.
TEST(PreviewGuard, DecodersOutOfMemoryIsAFailedReadNotDamage) {
  // Running out of memory or being cancelled concerns the run, so a later try may succeed; a
  // decode error concerns the file and is expected to stay.
  EXPECT_EQ(decoder_problem(PrintError{PrintError::OutOfMemory{}}), PreviewProblem::ReadError);
  EXPECT_EQ(decoder_problem(PrintError{Cancelled{}}), PreviewProblem::ReadError);
  EXPECT_EQ(decoder_problem(PrintError{PrintError::Decode{"jpeg: Datei beschädigt oder nicht lesbar"}}),
            PreviewProblem::Damaged);
}

TEST_F(PreviewRender, DamagedZipAndSvgFilesGiveGermanReasonsAndLogTheLibraryText) {
  const std::string png = png_bytes(4, 4);
  const std::string good = test::build_zip({test::zip_file("mergedimage.png", png)});
  std::string damaged = good;  // stored: one changed byte breaks the checksum
  // The entry is stored uncompressed, so the PNG bytes can be found in the archive as they are. A
  // flip in their middle leaves the ZIP directory intact: the archive opens and only the checksum
  // test fails.
  damaged[damaged.find(png) + png.size() / 2] ^= 0x20;
  test::write_file_bytes(file("plain.kra"), "not a zip at all");
  // The directory of a ZIP is at its end, so half a file has none and gets the same reason as
  // plain text.
  test::write_file_bytes(file("cut.kra"), good.substr(0, good.size() / 2));
  test::write_file_bytes(file("damaged.kra"), damaged);
  test::write_file_bytes(file("cut.svg"), "<svg");
  test::write_file_bytes(file("text.svg"), "just words");
  struct Case {
    const char* name;
    std::string reason;
    std::string logged;
  };
  for (const auto& c : {Case{"plain.kra", "ZIP: keine ZIP-Datei", "ZIP-Bibliothek meldet: "},
                        Case{"cut.kra", "ZIP: keine ZIP-Datei", "ZIP-Bibliothek meldet: "},
                        Case{"damaged.kra", "ZIP: Prüfsumme stimmt nicht", "ZIP-Bibliothek meldet: "},
                        Case{"cut.svg", "SVG: nicht lesbar", "SVG-Bibliothek meldet: "},
                        Case{"text.svg", "SVG: nicht lesbar", "SVG-Bibliothek meldet: "}}) {
    SCOPED_TRACE(c.name);
    // Set up before rendering and anew for each file, so a warning from an earlier case cannot
    // satisfy this one.
    const test::WarningCapture log;
    auto rendered = render(file(c.name));
    ASSERT_FALSE(rendered);
    EXPECT_EQ(reason_of(rendered.error().error), c.reason);
    // The library's English text belongs in the log checked below and must not reach the reason
    // shown for the file.
    EXPECT_FALSE(test::has_library_english(reason_of(rendered.error().error)));
    EXPECT_TRUE(log.has_warning_starting(c.logged));
  }
}

TEST_F(PreviewRender, ZipDocumentsShowTheirEmbeddedPicture) {
  // The embedded pictures differ in size, so the measured size tells which one was chosen: a .kra
  // prefers "mergedimage.png" to "preview.png", an .ora prefers its thumbnail to the merged image.
  write_zip(file("merged.kra"), {{"mergedimage.png", png_bytes(20, 10)}, {"preview.png", png_bytes(5, 5)}});
  write_zip(file("small.kra"), {{"preview.png", png_bytes(6, 3)}});
  write_zip(file("thumb.ora"), {{"Thumbnails/thumbnail.png", png_bytes(8, 8)}, {"mergedimage.png", png_bytes(30, 30)}});
  write_zip(file("merged.ora"), {{"mergedimage.png", png_bytes(9, 4)}});
  // An embedded file that declares a huge picture is refused before decoding.
  write_zip(file("bomb.kra"), {{"mergedimage.png", header_only_png(20000, 20000)}});
  struct Case {
    const char* name;
    std::uint32_t w, h;
  };
  for (const auto& c : {Case{"merged.kra", 20, 10}, Case{"small.kra", 6, 3}, Case{"thumb.ora", 8, 8},
                        Case{"merged.ora", 9, 4}}) {
    SCOPED_TRACE(c.name);
    auto png = render(file(c.name));
    ASSERT_TRUE(png) << diagnostic(png.error().error);
    EXPECT_EQ(size_of(*png), (std::pair{c.w, c.h}));
  }
  auto bomb = render(file("bomb.kra"));
  ASSERT_FALSE(bomb);
  // The limit holds for embedded pictures too: this one declares 400,000,000 pixels inside a tiny
  // archive.
  EXPECT_EQ(reason_of(bomb.error().error), "Bild: zu groß für eine Vorschau");
  // No temporary file stays behind in the thumbnail folder.
  for (const auto& entry : fs::directory_iterator(dir_.path() / "thumbs")) ADD_FAILURE() << entry.path();
}

TEST_F(PreviewRender, SvgDrawingsRenderScaledWithoutOutsideFiles) {
  test::write_file_bytes(file("red.svg"),
                         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)"
                         R"(<rect width="100" height="50" fill="#ff0000"/></svg>)");
  // A linked file is left out; the drawing still renders.
  test::write_png(dir_.path() / "src/outside.png", test::PngSpec{.width = 10, .height = 10});
  test::write_file_bytes(file("linked.svg"),
                         R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                         R"(width="10" height="10"><image xlink:href="outside.png" width="10" height="10"/></svg>)");
  auto red = render(file("red.svg"));
  ASSERT_TRUE(red) << diagnostic(red.error().error);
  // The drawing is 100 × 50 and grows fourfold, still inside the 512 box.
  EXPECT_EQ(size_of(*red), (std::pair{400u, 200u}));
  // Calls the SVG step directly to get raw pixels; bytes 0, 1 and 3 are red, green and alpha of
  // the first pixel.
  auto image = svg_preview(file("red.svg"), {});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->data[0], 255);
  EXPECT_EQ(image->data[1], 0);
  EXPECT_EQ(image->data[3], 255);

  auto linked = svg_preview(file("linked.svg"), {});
  ASSERT_TRUE(linked) << diagnostic(linked.error());
  bool any_drawn = false;
  // Starts at 3 and steps by 4 to visit every alpha byte; if all are zero, nothing was drawn.
  for (std::size_t i = 3; i < linked->data.size(); i += 4) any_drawn = any_drawn || linked->data[i] != 0;
  EXPECT_FALSE(any_drawn);
}

// The size is read from disk, so the file must exist or file_size throws. The time is a fixed
// value, which keeps the entry independent of when the test runs.
IndexEntry indexed(const std::string& id, const std::string& rel, const fs::path& file) {
  IndexEntry e;
  e.id = id;
  e.rel_path = rel;
  e.size = fs::file_size(file);
  e.modified_ms = 1'700'000'000'000;
  return e;
}

TEST(PreviewKey, FollowsPathSizeAndTimeOnly) {
  IndexEntry e;
  e.rel_path = "a/b.png";
  e.size = 10;
  // A negative value is a time before 1970 and must work as well.
  e.modified_ms = -5;
  const auto key = thumbnail_key(e);
  EXPECT_EQ(key.size(), 12u);
  IndexEntry other_id = e;
  // Changes to id and digest must not matter, so a file that gets a new id can keep its cached
  // preview.
  other_id.id = "something else";
  other_id.content_sha256 = "ff";
  EXPECT_EQ(thumbnail_key(other_id), key);
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one list.
  for (auto change : {+[](IndexEntry& x) { x.size = 11; }, +[](IndexEntry& x) { x.modified_ms = 5; },
                      +[](IndexEntry& x) { x.rel_path = "a/c.png"; }}) {
    IndexEntry changed = e;
    change(changed);
    EXPECT_NE(thumbnail_key(changed), key);
  }
}

TEST(PreviewSlot, RendersOnceThenServesTheCachedFile) {
  TempDir dir;
  LibrarySlot slot;
  // The slot holds no library yet, and that is reported before the id is looked at.
  auto none = render_preview(slot, "x");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().error, LibraryError{LibraryError::NotConfigured{}});

  const fs::path root = dir.path() / "lib";
  fs::create_directories(root / "bilder");
  test::write_png(root / "bilder/a.png", test::PngSpec{.width = 600, .height = 300});
  OpenLibrary open;
  open.library.root = root;
  open.library.thumbnail_dir = dir.path() / "cache/thumbs";
  // The second entry points outside the root. Its size comes from the real picture, so the path is
  // the one thing wrong with it.
  rebuild_entry_maps(open.library, {indexed("id-a", "bilder/a.png", root / "bilder/a.png"),
                                    indexed("id-evil", "../outside.png", root / "bilder/a.png")});
  slot.open = std::move(open);

  auto unknown = render_preview(slot, "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().error, LibraryError{LibraryError::NotFound{"nope"}});
  auto evil = render_preview(slot, "id-evil");
  ASSERT_FALSE(evil);
  EXPECT_TRUE(std::holds_alternative<RelPathError>(evil.error().error.v));
  // Nothing is known about a file the library cannot find: a later request tries again.
  for (const auto& failed : {none, unknown, evil}) EXPECT_EQ(failed.error().problem, PreviewProblem::ReadError);

  // A shared folder that dropped for a moment: a read error, nothing cached,
  // and the next request once the file is back renders it.
  fs::rename(root / "bilder", root / "weg");
  auto dropped = render_preview(slot, "id-a");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().problem, PreviewProblem::ReadError) << diagnostic(dropped.error().error);
  // The folder itself is missing, so a failed read leaves no trace in the cache that could block
  // the next request.
  EXPECT_FALSE(fs::exists(dir.path() / "cache/thumbs"));
  fs::rename(root / "weg", root / "bilder");

  auto first = render_preview(slot, "id-a");
  ASSERT_TRUE(first) << diagnostic(first.error().error);
  EXPECT_EQ(first->parent_path(), dir.path() / "cache/thumbs");
  // The file name is derived from the entry in the index, so a changed size, time or path leads to
  // a different cache file.
  EXPECT_EQ(first->filename().string(), thumbnail_key(slot.open->library.entries.at("id-a")) + ".png");
  // The source is not read again: a cached preview outlives its file.
  fs::remove(root / "bilder/a.png");
  auto again = render_preview(slot, "id-a");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
}

// The reason of a failed preview comes from the failure itself, for the
// version of the file that failed, without rendering it a second time.
TEST(PreviewSlot, TheLastFailureOfAVersionIsAnsweredWithoutRendering) {
  TempDir dir;
  LibrarySlot slot;
  // The answer has three forms: an error when the library or the id is unknown, nothing when no
  // failure is on record, and otherwise the stored failure.
  EXPECT_EQ(last_preview_failure(slot, "x"),
            (PreviewError{LibraryError{LibraryError::NotConfigured{}}, PreviewProblem::ReadError}));
  const fs::path root = dir.path() / "lib";
  fs::create_directories(root);
  test::write_file_bytes(root / "kaputt.png", "\x89PNG\r\n\x1a\n-not-a-png");
  test::write_png(root / "gut.png", test::PngSpec{.width = 20, .height = 10});
  // Records the size of the broken file. The index keeps this entry when the file on disk changes
  // later, so the version, and with it the key, stays the same.
  const IndexEntry broken = indexed("id-k", "kaputt.png", root / "kaputt.png");
  OpenLibrary open;
  open.library.root = root;
  open.library.thumbnail_dir = dir.path() / "cache/thumbs";
  rebuild_entry_maps(open.library, {broken, indexed("id-g", "gut.png", root / "gut.png")});
  slot.open = std::move(open);

  EXPECT_EQ(last_preview_failure(slot, "id-k"), std::nullopt);  // not tried yet
  EXPECT_EQ(last_preview_failure(slot, "nope"),
            (PreviewError{LibraryError{LibraryError::NotFound{"nope"}}, PreviewProblem::ReadError}));
  auto failed = render_preview(slot, "id-k");
  ASSERT_FALSE(failed);
  // The file on disk is a picture now, but the question renders nothing: it
  // still hears why the render just now failed.
  fs::copy_file(root / "gut.png", root / "kaputt.png", fs::copy_options::overwrite_existing);
  EXPECT_EQ(last_preview_failure(slot, "id-k"), failed.error());
  // Asking for the failure must not render, so no cache folder may appear although the file is now
  // readable.
  EXPECT_FALSE(fs::exists(dir.path() / "cache/thumbs"));
  EXPECT_EQ(last_preview_failure(slot, "id-g"), std::nullopt);

  // Once a render of the version succeeds, its failure is forgotten.
  ASSERT_TRUE(render_preview(slot, "id-k"));
  EXPECT_EQ(last_preview_failure(slot, "id-k"), std::nullopt);

  // A failure belongs to its version: a changed file is not answered by it.
  fs::remove_all(dir.path() / "cache/thumbs");
  test::write_file_bytes(root / "kaputt.png", "\x89PNG\r\n\x1a\n-not-a-png");
  ASSERT_FALSE(render_preview(slot, "id-k"));
  ASSERT_TRUE(last_preview_failure(slot, "id-k"));
  IndexEntry changed = broken;
  // One byte more gives another thumbnail_key, so the failure stored under the old key no longer
  // applies.
  changed.size += 1;
  rebuild_entry_maps(slot.open->library, {changed});
  EXPECT_EQ(last_preview_failure(slot, "id-k"), std::nullopt);
}

TEST(PreviewFailureMemory, KeepsTheLatestFailuresUpToItsCapacity) {
  PreviewFailureMemory memory;
  const PreviewError damaged{preview_failure("Bild", "kaputt"), PreviewProblem::Damaged};
  const PreviewError read{LibraryError{LibraryError::NotConfigured{}}, PreviewProblem::ReadError};
  // The condition is <=, so this stores one entry more than fits, and key "0" is pushed out.
  for (std::size_t i = 0; i <= PreviewFailureMemory::kCapacity; ++i) memory.remember(std::to_string(i), damaged);
  EXPECT_EQ(memory.find("0"), std::nullopt);  // the oldest made room
  EXPECT_EQ(memory.find("1"), damaged);
  EXPECT_EQ(memory.find(std::to_string(PreviewFailureMemory::kCapacity)), damaged);
  // A newer failure of the same version replaces the older one and counts as new.
  memory.remember("1", read);
  memory.remember("extra", damaged);
  EXPECT_EQ(memory.find("1"), read);
  EXPECT_EQ(memory.find("2"), std::nullopt);
  memory.forget("1");
  EXPECT_EQ(memory.find("1"), std::nullopt);
}

}  // namespace
}  // namespace veltro::library
