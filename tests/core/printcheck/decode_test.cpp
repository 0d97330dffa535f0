/*
 * Writes small image files in several formats, decodes them to four bytes per pixel and compares
 * pixels or error texts. Most tests go through the fixture, which reads the header first and hands
 * it to the decoder; others call the loading function that joins both steps and can be cancelled.
 * Further tests pass altered headers, damaged bytes or tight budgets to show which check refuses
 * them. The last test compares sizes with what libpng reports for images already on the machine.
 */
#include "printcheck/decode.hpp"

#include <png.h>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

using test::PngSpec;
using test::TiffSpec;

// Only decode errors carry a text of their own here; the placeholders in brackets keep the other
// kinds from matching an expected message.
std::string error_text(const PrintError& e) {
  if (const auto* d = std::get_if<PrintError::Decode>(&e.v)) return d->message;
  if (std::holds_alternative<Cancelled>(e.v)) return "(cancelled)";
  return "(other)";
}

// GoogleTest builds a new fixture for each test, so file names such as a.png can recur without one
// test seeing another's files.
class DecodeTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }
  // A header failure is passed on unchanged, so callers see one error type whichever step refused
  // the file.
  tl::expected<RgbaImage, PrintError> decode(const std::filesystem::path& path) {
    auto header = read_image_header(path, kMaxImagePixels);
    if (!header) return tl::unexpected(header.error());
    return decode_image_rgba(path, *header, kMaxImagePixels, kMaxDecodeBytes);
  }
  test::TempDir dir_;
};

// Rows lie one after another without padding: in an image 20 wide, pixel (3, 2) starts at byte (2
// * 20 + 3) * 4 = 172. Widening y first keeps the product out of 32-bit arithmetic. Nothing checks
// the range, so x and y must lie inside the image.
std::vector<std::uint8_t> px(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = image.data.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(DecodeTest, PngLayoutsBecomeStraightRgba) {
  struct Case {
    std::string name;
    PngSpec spec;
    std::vector<std::uint8_t> first_pixel;
  };
  PngSpec pal;
  pal.width = 2;
  pal.height = 1;
  pal.color_type = PNG_COLOR_TYPE_PALETTE;
  pal.trns = true;
  // Two palette indexes, one per pixel. The first entry is expected to come back fully
  // transparent, the second as opaque red.
  pal.samples = {0, 1};
  PngSpec gray16;
  gray16.width = 1;
  gray16.height = 1;
  gray16.color_type = PNG_COLOR_TYPE_GRAY;
  gray16.bit_depth = 16;
  // PNG stores samples with the high byte first, so this is 0x8001 = 32769. Scaled to eight bits
  // that is 127.5, which rounds to 128 = 0x80.
  gray16.samples = {0x80, 0x01};
  PngSpec ga;
  ga.width = 1;
  ga.height = 1;
  ga.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  // The gray value is spread over three channels and the alpha stays 100; multiplying the two
  // would give about 20 instead of 50.
  ga.samples = {50, 100};
  PngSpec rgba;
  rgba.width = 1;
  rgba.height = 1;
  rgba.samples = {1, 2, 3, 4};
  // A damaged colour profile must not cost the picture: the pixel is still expected unchanged.
  rgba.corrupt_iccp = true;
  PngSpec interlaced;
  // Interlacing works in blocks of 8 × 8, so a side of 9 leaves partial blocks on the right and at
  // the bottom.
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.interlaced = true;
  interlaced.color_type = PNG_COLOR_TYPE_RGB;
  interlaced.samples.assign(9 * 9 * 3, 7);
  const std::vector<Case> cases = {{"pal", pal, {0, 0, 0, 0}},
                                   {"gray16", gray16, {0x80, 0x80, 0x80, 255}},
                                   {"ga", ga, {50, 50, 50, 100}},
                                   {"rgba", rgba, {1, 2, 3, 4}},
                                   {"interlaced", interlaced, {7, 7, 7, 255}}};
  for (const Case& c : cases) {
    test::write_png(file(c.name + ".png"), c.spec);
    auto image = decode(file(c.name + ".png"));
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(image) << c.name << error_text(image.error());
    EXPECT_EQ(image->width, c.spec.width);
    EXPECT_EQ(image->height, c.spec.height);
    EXPECT_EQ(image->data.size(), std::size_t{c.spec.width} * c.spec.height * 4);
    EXPECT_EQ(px(*image, 0, 0), c.first_pixel) << c.name;
  }
  // Reads the file the loop left behind. Dereferencing without a check relies on the loop having
  // decoded the same file already.
  auto palette = decode(file("pal.png"));
  EXPECT_EQ(px(*palette, 1, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST_F(DecodeTest, JpegTiffAndWebpTakeTheGeneralPath) {
  test::write_jpeg(file("g.jpg"), test::JpegSpec{16, 8, 1, true, std::nullopt, {}});
  auto jpeg = decode(file("g.jpg"));
  ASSERT_TRUE(jpeg) << error_text(jpeg.error());
  EXPECT_EQ(jpeg->width, 16u);
  const auto p = px(*jpeg, 3, 3);
  // The file has one gray component, so red and green must be equal whatever value the lossy
  // coding yields.
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[3], 255);

  // Four pixels, row by row: (1, 0) starts at byte 4 and (1, 1) at byte 12, which gives the alpha
  // of 128 checked below.
  std::vector<std::uint8_t> rgba = {10, 20, 30, 40, 250, 0, 0, 255, 1, 2, 3, 0, 9, 9, 9, 128};
  test::write_webp(file("w.webp"), 2, 2, rgba);
  auto webp = decode(file("w.webp"));
  ASSERT_TRUE(webp) << error_text(webp.error());
  EXPECT_EQ(px(*webp, 1, 0), (std::vector<std::uint8_t>{250, 0, 0, 255}));
  EXPECT_EQ(px(*webp, 1, 1)[3], 128);
}

// An animation is its first frame on a transparent canvas: neither the later
// frames nor the background colour show.
TEST_F(DecodeTest, AnimatedWebpIsItsFirstFrame) {
  const auto filled = [](std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> colour) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    return rgba;
  };
  struct Case {
    std::string name;
    std::uint8_t alpha;  // below 255: lossless with alpha, else lossy
  };
  for (const Case& c : {Case{"lossless", 200}, Case{"lossy", 255}}) {
    const auto path = file(c.name + ".webp");
    // The first frame covers only columns and rows 2 to 3 of the 6 × 4 canvas. The second would
    // paint all of it blue, so a blue (0, 0) would mean that a later frame got in.
    test::write_animated_webp(path, 6, 4,
                              {test::WebpFrame{2, 2, 2, 2, filled(2, 2, {220, 10, 10, c.alpha})},
                               test::WebpFrame{0, 0, 6, 4, filled(6, 4, {0, 0, 250, 255})}});
    auto header = read_image_header(path, kMaxImagePixels);
    ASSERT_TRUE(header) << c.name << ": " << error_text(header.error());
    EXPECT_TRUE(header->animated) << c.name;
    auto image = decode(path);
    ASSERT_TRUE(image) << c.name << ": " << error_text(image.error());
    ASSERT_EQ(image->width, 6u) << c.name;
    ASSERT_EQ(image->height, 4u) << c.name;
    EXPECT_EQ(px(*image, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0})) << c.name;
    EXPECT_EQ(px(*image, 5, 1), (std::vector<std::uint8_t>{0, 0, 0, 0})) << c.name;
    for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}, {3, 3}}) {
      const auto p = px(*image, x, y);
      // Lossy coding does not return 220 and 10 exactly, so the colour gets loose bounds; alpha
      // has to match exactly in both cases.
      EXPECT_GT(p[0], 180) << c.name << " " << x << "," << y;
      EXPECT_LT(p[2], 60) << c.name << " " << x << "," << y;
      EXPECT_EQ(p[3], c.alpha) << c.name << " " << x << "," << y;
    }
  }
}

TEST_F(DecodeTest, TiffStripsTilesPlanesAndAlphaStayStraight) {
  // 20 × 18 so that tiles of 16 leave partial tiles on both edges.
  const std::uint32_t w = 20, h = 18;
  std::vector<std::uint8_t> samples(std::size_t{w} * h * 4);
  // i counts bytes in steps of four and the casts wrap at 256. Every third pixel is half
  // transparent: i = 12 gives (12, 1, 200, 128), i = 4 gives (4, 0, 200, 255).
  for (std::size_t i = 0; i < samples.size(); i += 4) {
    samples[i] = static_cast<std::uint8_t>(i);
    samples[i + 1] = static_cast<std::uint8_t>(i / 7);
    samples[i + 2] = 200;
    samples[i + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 128 : 255);
  }
  struct Case {
    std::string name;
    bool tiled, separate;
  };
  for (const Case& c : {Case{"strips", false, false}, Case{"tiles", true, false}, Case{"planes", false, true}}) {
    TiffSpec spec;
    spec.width = w;
    spec.height = h;
    spec.spp = 4;
    spec.extra_sample = EXTRASAMPLE_UNASSALPHA;
    spec.tiled = c.tiled;
    spec.separate = c.separate;
    spec.samples = samples;
    test::write_tiff(file(c.name + ".tif"), spec);
    auto image = decode(file(c.name + ".tif"));
    ASSERT_TRUE(image) << c.name << error_text(image.error());
    // Comparing the whole buffer catches a tile placed wrongly at an edge, swapped planes, and
    // colours multiplied by the alpha of 128.
    EXPECT_EQ(image->data, samples) << c.name;
  }

  // Premultiplied alpha in the file comes back straight.
  TiffSpec assoc;
  assoc.width = 1;
  assoc.height = 1;
  assoc.spp = 4;
  assoc.extra_sample = EXTRASAMPLE_ASSOCALPHA;
  // Dividing by alpha undoes the multiplication: 50 * 255 / 100 = 127.5 becomes 128, and 25 * 255
  // / 100 = 63.75 becomes 64.
  assoc.samples = {50, 25, 0, 100};
  test::write_tiff(file("assoc.tif"), assoc);
  auto straight = decode(file("assoc.tif"));
  ASSERT_TRUE(straight);
  EXPECT_EQ(px(*straight, 0, 0), (std::vector<std::uint8_t>{128, 64, 0, 100}));

  TiffSpec gray16;
  gray16.width = 2;
  gray16.height = 1;
  gray16.photometric = PHOTOMETRIC_MINISBLACK;
  gray16.spp = 1;
  gray16.bps = 16;
  // Both samples have equal bytes, so the result does not depend on the byte order of the file.
  gray16.samples = {0xFF, 0xFF, 0x00, 0x00};
  test::write_tiff(file("g16.tif"), gray16);
  auto g = decode(file("g16.tif"));
  ASSERT_TRUE(g) << error_text(g.error());
  EXPECT_EQ(px(*g, 0, 0), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(px(*g, 1, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST_F(DecodeTest, TiffDecodesInPiecesWithinTheAllocationBudget) {
  // 512 × 512 RGBA, 16 bits a sample: 1 MiB of output, 2 MiB of samples.
  const std::uint32_t side = 512;
  struct Case {
    const char* label;
    bool tiled;
    std::uint32_t tile_side;
    // Covers the output and the piece being read together. 3u << 19 is 1.5 MiB and 5u << 19 is 2.5
    // MiB, which the message rounds down to 2 MB.
    std::uint64_t max_alloc;
    std::string error;  // empty: decodes
  };
  // The output takes 512 * 512 * 4 bytes = 1 MiB. One tile of side 512 adds 2 MiB and goes past
  // 2.5 MiB, while a tile of side 64 adds only 64 * 64 * 8 bytes = 32 KiB. A budget of exactly 1
  // MiB leaves no room for any piece.
  const std::vector<Case> cases = {
      // One strip of 2 MiB is read a row at a time, so 1.5 MiB will do.
      {"one deflate strip", false, 0, 3u << 19, ""},
      {"output alone over the budget", false, 0, 1u << 20,
       "tiff: Dekodieren bräuchte 2 MB Speicher, erlaubt sind 1 MB"},
      // A tile is the smallest piece a tiled file can be read in.
      {"one big tile", true, side, 5u << 19, "tiff: Dekodieren bräuchte 3 MB Speicher, erlaubt sind 2 MB"},
      {"small tiles", true, 64, 5u << 19, ""},
  };
  for (const Case& c : cases) {
    TiffSpec spec;
    spec.width = side;
    spec.height = side;
    spec.spp = 4;
    spec.bps = 16;
    spec.extra_sample = EXTRASAMPLE_UNASSALPHA;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    // As many rows per strip as the image has, so an untiled file consists of a single strip.
    spec.rows_per_strip = side;
    spec.tiled = c.tiled;
    spec.tile_side = c.tile_side;
    std::vector<std::uint8_t> samples(std::size_t{side} * side * 8);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 31) >> 3);
    spec.samples = samples;
    const auto path = file(std::string(c.label) + ".tif");
    test::write_tiff(path, spec);
    auto header = read_image_header(path, kMaxImagePixels);
    ASSERT_TRUE(header) << c.label;
    // Called directly because the fixture's decode always passes the full budget.
    auto image = decode_tiff_rgba(path, *header, c.max_alloc);
    if (c.error.empty()) {
      ASSERT_TRUE(image) << c.label << ": " << error_text(image.error());
      // The high byte of each native 16-bit sample, rounded.
      std::uint16_t first = 0;
      // memcpy reads the two bytes in the machine's own order without an alignment problem. On a
      // little-endian machine the bytes 0 and 3 give 768, and (768 * 255 + 32767) / 65535 is 3.
      std::memcpy(&first, samples.data(), 2);
      EXPECT_EQ(px(*image, 0, 0)[0], static_cast<std::uint8_t>((first * 255u + 32767u) / 65535u)) << c.label;
    } else {
      ASSERT_FALSE(image) << c.label;
      EXPECT_EQ(error_text(image.error()), c.error) << c.label;
    }
  }
}

TEST_F(DecodeTest, LimitsComeBeforeAnyDecoding) {
  test::write_png(file("a.png"), PngSpec{});
  auto header = read_image_header(file("a.png"), kMaxImagePixels);
  ASSERT_TRUE(header);

  ImageHeader big = *header;
  // Only the header is changed, the file stays tiny: the limit is checked against the size the
  // header carries. 600,000,000 / 1,048,576 is 572 after rounding down.
  big.file_bytes = 600'000'000;
  auto budget = decode_image_rgba(file("a.png"), big, kMaxImagePixels, kMaxDecodeBytes);
  ASSERT_FALSE(budget);
  EXPECT_EQ(error_text(budget.error()), "Datei ist mit 572 MB größer als die erlaubten 512 MB");
  // A size equal to the limit is still accepted.
  big.file_bytes = kMaxDecodeBytes;
  EXPECT_TRUE(decode_image_rgba(file("a.png"), big, kMaxImagePixels, kMaxDecodeBytes));

  // The picture is 4 × 3 = 12 pixels, one more than the 11 allowed here.
  auto pixels = decode_image_rgba(file("a.png"), *header, 11, kMaxDecodeBytes);
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error(), (PrintError{PrintError::TooLarge{4, 3, 11}}));

  // A header that lies about the size does not make the decoder write past
  // the buffer sized from it.
  ImageHeader lying = *header;
  lying.width = 2;
  auto mismatch = decode_image_rgba(file("a.png"), lying, kMaxImagePixels, kMaxDecodeBytes);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(error_text(mismatch.error()), "PNG: Pixelzahl passt nicht zur Kopfzeile");
}

TEST_F(DecodeTest, HostileFilesAreRefused) {
  // A PNG whose IHDR claims 100000 × 100000: the pixel limit stops it at the header.
  PngSpec small;
  test::write_png(file("s.png"), small);
  std::string bytes = test::read_file_bytes(file("s.png"));
  // Width and height follow the 8-byte signature and the 4-byte length and 4-byte type of the
  // first chunk, hence offset 16. Each is four bytes, high byte first: 0x000186A0 = 100000. The
  // explicit length 8 is needed because the literal contains zero bytes.
  bytes.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
  test::write_file_bytes(file("huge.png"), bytes);
  auto huge = load_image_checked(file("huge.png"), "huge.png", kMaxImagePixels, kMaxDecodeBytes, {});
  ASSERT_FALSE(huge);
  // The chunk's checksum was not updated, so libpng may object to it before the pixel limit is
  // reached; either refusal will do.
  EXPECT_TRUE(std::holds_alternative<PrintError::TooLarge>(huge.error().v) ||
              error_text(huge.error()).rfind("PNG: ", 0) == 0);

  // Truncated image data.
  PngSpec big;
  big.width = 64;
  big.height = 64;
  test::write_png(file("b.png"), big);
  const std::string whole = test::read_file_bytes(file("b.png"));
  test::write_file_bytes(file("cut.png"), whole.substr(0, whole.size() / 2));
  auto cut = decode(file("cut.png"));
  ASSERT_FALSE(cut);
  // rfind with position 0 looks only at the start, so this is a prefix test; libpng's own wording
  // after it is left open.
  EXPECT_EQ(error_text(cut.error()).rfind("PNG: ", 0), 0u);

}

// A sound picture of a kind the decoders do not read is refused as such, in
// German of its own, and never taken for a damaged file.
TEST_F(DecodeTest, KindsTheDecodersDoNotReadAreNotDamaged) {
  struct Case {
    const char* name;
    test::TiffSpec spec;
    const char* message;
  };
  const auto tiff = [](int photometric, int bps, int format) { return test::tiff_kind(30, 20, photometric, bps, format); };
  const std::vector<Case> cases = {
      {"ycbcr.tif", tiff(PHOTOMETRIC_YCBCR, 8, SAMPLEFORMAT_UINT), "TIFF-Farbart YCbCr(8) wird nicht unterstützt"},
      {"lab.tif", tiff(PHOTOMETRIC_CIELAB, 8, SAMPLEFORMAT_UINT), "TIFF-Farbart Lab(8) wird nicht unterstützt"},
      {"gleitkomma.tif", tiff(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP),
       "TIFF mit 32 Bit je Kanal als Gleitkommazahl wird nicht unterstützt"},
      {"tief.tif", tiff(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_UINT), "TIFF mit 32 Bit je Kanal wird nicht unterstützt"},
  };
  for (const Case& c : cases) {
    test::write_tiff(file(c.name), c.spec);
    auto loaded = load_image_checked(file(c.name), c.name, kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_FALSE(loaded) << c.name;
    // The true is unsupported_variant. It takes part in the comparison, so the right message with
    // the wrong flag would fail too.
    EXPECT_EQ(loaded.error(), (PrintError{PrintError::Decode{c.message, true}})) << c.name << ": " << error_text(loaded.error());
  }
  PngSpec png;
  test::write_png(file("a.png"), png);
  const std::string whole = test::read_file_bytes(file("a.png"));
  test::write_file_bytes(file("halb.png"), whole.substr(0, whole.size() / 2));
  auto cut = load_image_checked(file("halb.png"), "halb.png", kMaxImagePixels, kMaxDecodeBytes, {});
  ASSERT_FALSE(cut);
  ASSERT_TRUE(std::holds_alternative<PrintError::Decode>(cut.error().v)) << error_text(cut.error());
  // A file cut in half is a decode error as well, but the flag must stay false: this kind is
  // supported and only the data is damaged.
  EXPECT_FALSE(std::get<PrintError::Decode>(cut.error().v).unsupported_variant);
}

// The guard the loading runs under: a fault is the decode error of a caught
// fault; running out of memory is no fault of the file.
TEST(ImageLoadGuardTest, OutOfMemoryIsNotADamagedFile) {
  // The return type has to be spelled out, since a body that only throws would be deduced as void.
  auto memory = guard_image_load([]() -> tl::expected<LoadedImage, PrintError> { throw std::bad_alloc(); });
  ASSERT_FALSE(memory);
  EXPECT_EQ(memory.error(), PrintError{PrintError::OutOfMemory{}});
  // The text of the exception does not reach the error; a fixed message takes its place.
  auto fault = guard_image_load([]() -> tl::expected<LoadedImage, PrintError> { throw std::runtime_error("kaputt"); });
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error(), (PrintError{PrintError::Decode{"Druckprüfung: interner Fehler beim Lesen der Datei"}}));
  auto fine = guard_image_load([]() -> tl::expected<LoadedImage, PrintError> { return LoadedImage{"a.png", {}, {}}; });
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->name, "a.png");
}

TEST_F(DecodeTest, JpegWithMissingOrCorruptImageDataIsUnreadable) {
  test::write_jpeg(file("j.jpg"), test::JpegSpec{64, 64, 3, false, std::nullopt, {}});
  test::write_jpeg(file("p.jpg"), test::JpegSpec{64, 64, 3, true, std::nullopt, {}});
  const std::string jpeg = test::read_file_bytes(file("j.jpg"));
  const std::string progressive = test::read_file_bytes(file("p.jpg"));
  struct Case {
    const char* label;
    std::string bytes;
    std::string error;
  };
  // FF D9 is the end-of-image marker. With it appended a cut file looks complete to a reader that
  // only waits for the end, so the missing data has to be noticed in another way.
  const std::vector<Case> cases = {
      {"cut short", jpeg.substr(0, jpeg.size() / 2), "jpeg: Datei endet vor dem Ende der Bilddaten"},
      // libjpeg meets the end marker inside the scan and fills the rest with grey.
      {"cut short and closed", jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9",
       "jpeg: Bilddaten beschädigt oder unvollständig"},
      {"progressive cut short and closed", progressive.substr(0, progressive.size() * 2 / 3) + "\xFF\xD9",
       "jpeg: Bilddaten beschädigt oder unvollständig"},
      {"not a JPEG", "GIF89a" + std::string(40, '\x01'), "jpeg: keine JPEG-Datei"},
  };
  for (const Case& c : cases) {
    const auto path = file(std::string(c.label) + ".jpg");
    test::write_file_bytes(path, c.bytes);
    // Filled by hand, so the damaged bytes reach the decoder without a header read that might
    // refuse them first. The last case claims JPEG for bytes that begin like a GIF.
    ImageHeader header;
    header.format = ImageFormat::Jpeg;
    header.width = 64;
    header.height = 64;
    header.file_bytes = c.bytes.size();
    header.color_mode = ColorMode::Rgb;
    // The print check's full decode and the thumbnails' reduced one.
    auto full = decode_image_rgba(path, header, kMaxImagePixels, kMaxDecodeBytes);
    ASSERT_FALSE(full) << c.label;
    EXPECT_EQ(error_text(full.error()), c.error) << c.label;
    // Asking for only 8 × 8 out of 64 × 64 lets the decoder work at a reduced scale; the damage
    // must be reported with the same text all the same.
    auto reduced = decode_image_rgba_at_least(path, header, kMaxImagePixels, kMaxDecodeBytes, 8, 8);
    ASSERT_FALSE(reduced) << c.label;
    EXPECT_EQ(error_text(reduced.error()), c.error) << c.label;
  }
}

TEST_F(DecodeTest, ProgressiveJpegWithEndlessScansIsRefused) {
  // A valid progressive file, then its last scan repeated until there are far
  // more scans than any encoder writes.
  test::write_jpeg(file("p.jpg"), test::JpegSpec{16, 16, 1, true, std::nullopt, {}});
  std::string bytes = test::read_file_bytes(file("p.jpg"));
  // The steps below cut off the last two bytes as the end marker, so this has to hold first.
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  // FF DA starts a scan. Inside coded data an FF byte is followed by a zero or a restart marker,
  // so the last match is the start of the last scan.
  const std::size_t last_sos = bytes.rfind("\xFF\xDA");
  const std::string scan = bytes.substr(last_sos, bytes.size() - 2 - last_sos);
  // Everything up to the end marker, then 100,000 more copies of the last scan, then the marker
  // again, so the file is still closed properly.
  std::string hostile = bytes.substr(0, bytes.size() - 2);
  for (int i = 0; i < 100'000; ++i) hostile += scan;
  hostile += "\xFF\xD9";
  test::write_file_bytes(file("scans.jpg"), hostile);
  auto r = decode(file("scans.jpg"));
  ASSERT_FALSE(r);
  // The repeated scans also read as corrupt data, which ends the decode as well.
  const std::string reason = error_text(r.error());
  EXPECT_TRUE(reason == "jpeg: mehr als 500 Scans" || reason == "jpeg: Bilddaten beschädigt oder unvollständig") << reason;
}

TEST_F(DecodeTest, CmykHasAHeaderButNoPixels) {
  test::write_jpeg(file("cmyk.jpg"), test::JpegSpec{8, 8, 4, false, std::nullopt, {}});
  TiffSpec cmyka;
  cmyka.photometric = PHOTOMETRIC_SEPARATED;
  // Four ink channels and one alpha channel.
  cmyka.spp = 5;
  cmyka.extra_sample = EXTRASAMPLE_UNASSALPHA;
  test::write_tiff(file("cmyk.tif"), cmyka);
  for (const char* name : {"cmyk.jpg", "cmyk.tif"}) {
    auto loaded = load_image_checked(file(name), name, kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_TRUE(loaded) << name;
    EXPECT_EQ(loaded->name, name);
    EXPECT_EQ(loaded->header.color_mode, ColorMode::Cmyk);
    // Loading succeeds without pixels, so callers must test pixels before using them; the direct
    // decode below reports an error for the same file.
    EXPECT_FALSE(loaded->pixels);
    auto direct = decode(file(name));
    ASSERT_FALSE(direct);
    EXPECT_EQ(error_text(direct.error()), "CMYK-Bilder werden nicht dekodiert");
  }
}

TEST_F(DecodeTest, CancelledTokenStopsAfterTheHeader) {
  test::write_png(file("a.png"), PngSpec{});
  // Cancelled before the load begins, so the outcome does not depend on timing. The same file then
  // loads with a fresh token, which shows that the token alone stopped it.
  CancellationToken token;
  token.cancel();
  auto r = load_image_checked(file("a.png"), "a.png", kMaxImagePixels, kMaxDecodeBytes, token);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(r.error().v));

  auto fine = load_image_checked(file("a.png"), "a.png", kMaxImagePixels, kMaxDecodeBytes, CancellationToken{});
  ASSERT_TRUE(fine);
  ASSERT_TRUE(fine->pixels);
  EXPECT_EQ(fine->pixels->width, 4u);
}

}  // namespace
}  // namespace veltro

namespace veltro {
namespace {

// Files that Debian packages install, made by other encoders than ours; the
// test skips those that are not installed here.
TEST(PackagedImagesTest, DecodeWithTheSizeTheLibrariesReport) {
  const std::vector<std::filesystem::path> candidates = {"/usr/share/gitweb/static/git-logo.png",
                                                         "/usr/share/gitweb/static/git-favicon.png",
                                                         "/usr/share/doc/nodejs/thin-white-stripe.jpg"};
  int seen = 0;
  for (const auto& path : candidates) {
    if (!std::filesystem::exists(path)) continue;
    ++seen;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image probe{};
    probe.version = PNG_IMAGE_VERSION;
    auto loaded = load_image_checked(path, path.filename().string(), kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_TRUE(loaded) << path << " " << error_text(loaded.error());
    ASSERT_TRUE(loaded->pixels);
    EXPECT_EQ(loaded->pixels->data.size(), std::size_t{loaded->header.width} * loaded->header.height * 4);
    if (path.extension() == ".png") {
      // A second opinion on the size, read by libpng itself. A return of 0 means failure, and what
      // the call allocated is released by png_image_free.
      ASSERT_NE(png_image_begin_read_from_file(&probe, path.c_str()), 0);
      EXPECT_EQ(loaded->header.width, probe.width) << path;
      EXPECT_EQ(loaded->header.height, probe.height) << path;
      png_image_free(&probe);
    }
  }
  // Without this the test would count as passed on a machine where it had checked nothing.
  if (seen == 0) GTEST_SKIP() << "no packaged images installed";
}

}  // namespace
}  // namespace veltro
