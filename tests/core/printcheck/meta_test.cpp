/*
 * Checks what the header readers report for PNG, JPEG, TIFF and WebP files, and how they refuse
 * broken or unknown ones. Most tests write a file into the fixture's temporary directory with the
 * image writers, call read_image_header on it and compare size, colour mode, density, profile or
 * error. Faults the encoders would not produce are built as raw bytes, and two tests hand such
 * bytes straight to the EXIF and JPEG parsers. Tables of cases name their files by index, and some
 * checks after a loop read one of those files again, so the order of the cases matters there.
 */
#include "printcheck/meta.hpp"

#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/temp_dir.hpp"

namespace veltro {
namespace {

using test::JpegSpec;
using test::PngSpec;
using test::TiffSpec;

// Folds a result into one string so that a single comparison covers success and failure. A success
// gives "(ok)" and an error other than Decode gives "(other error)", so neither can pass for a
// decode message.
std::string decode_text(const tl::expected<ImageHeader, PrintError>& r) {
  if (r) return "(ok)";
  if (const auto* d = std::get_if<PrintError::Decode>(&r.error().v)) return d->message;
  return "(other error)";
}

// googletest builds a fresh fixture for each test, so each has its own dir_ and file names may
// repeat between tests.
class ImageHeaderTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

TEST_F(ImageHeaderTest, SniffRefusesWhatNoReaderKnows) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string format;
  };
  // With no known signature, the expected format is the extension in lower case, so "bild.GIF"
  // gives "gif". No dot, a leading dot or a trailing dot counts as having no extension and gives
  // "unbekannt". Half a PNG signature is not enough to be taken for a PNG.
  const std::vector<Case> cases = {
      {"bild.GIF", "GIF89a\x01\x00\x01\x00", "gif"},
      {"leer.png", "", "png"},
      {"kurz.tiff", "II", "tiff"},
      {"bild", "\x89PNG", "unbekannt"},
      {".versteckt", "xxxxxxxxxxxxxxxx", "unbekannt"},
      {"bild.", "xxxxxxxxxxxxxxxx", "unbekannt"},
      {"riff.webp", "RIFF\0\0\0\0WAVEfmt ", "webp"},
  };
  for (const Case& c : cases) {
    test::write_file_bytes(file(c.name), c.bytes);
    auto r = read_image_header(file(c.name), kMaxImagePixels);
    ASSERT_FALSE(r) << c.name;
    const auto* u = std::get_if<PrintError::UnsupportedFormat>(&r.error().v);
    ASSERT_NE(u, nullptr) << c.name;
    EXPECT_EQ(u->format, c.format) << c.name;
  }
}

// The file is never created. A failed open must come back as an IoError with its path and
// operation, distinct from damage to the contents.
TEST_F(ImageHeaderTest, MissingFileIsAReadError) {
  auto r = read_image_header(file("fehlt.png"), kMaxImagePixels);
  ASSERT_FALSE(r);
  const auto* io = std::get_if<IoError>(&r.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, file("fehlt.png"));
}

TEST_F(ImageHeaderTest, PngFactsFromItsChunks) {
  const std::string icc = test::make_icc("srgb");
  struct Case {
    PngSpec spec;
    ColorMode mode;
    bool alpha;
  };
  PngSpec rgba;
  // 11811 pixels per metre is the usual whole number for 300 dpi. Converted back it gives 11811 *
  // 0.0254 = 299.9994, the value expected below, so a reader that rounds to 300 fails.
  rgba.phys = std::pair{11811u, 11811u};
  rgba.icc = icc;
  PngSpec pal;
  pal.color_type = PNG_COLOR_TYPE_PALETTE;
  pal.bit_depth = 2;
  // Transparency through tRNS must set has_alpha while the mode stays Indexed: the two facts are
  // reported separately.
  pal.trns = true;
  pal.interlaced = true;
  PngSpec gray16;
  gray16.color_type = PNG_COLOR_TYPE_GRAY;
  gray16.bit_depth = 16;
  gray16.phys = std::pair{100u, 100u};
  // Unit 0 gives the pixel shape but no length, so no density may be derived from it, although the
  // numbers are there.
  gray16.phys_unit = 0;
  PngSpec ga;
  ga.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  // An acTL chunk ahead of the image data is what makes the file count as animated.
  ga.actl = true;
  PngSpec rgb;
  rgb.color_type = PNG_COLOR_TYPE_RGB;
  rgb.srgb = true;
  const std::vector<Case> cases = {{rgba, ColorMode::Rgba, true},
                                   {pal, ColorMode::Indexed, true},
                                   {gray16, ColorMode::Gray, false},
                                   {ga, ColorMode::GrayAlpha, true},
                                   {rgb, ColorMode::Rgb, false}};
  // The expected depth, interlacing, animation and sRGB flags come from the spec itself, so a new
  // case needs just its mode and alpha spelled out.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = file("b" + std::to_string(i) + ".png");
    test::write_png(path, cases[i].spec);
    auto h = read_image_header(path, kMaxImagePixels);
    ASSERT_TRUE(h) << i << " " << decode_text(h);
    EXPECT_EQ(h->format, ImageFormat::Png);
    EXPECT_EQ(h->width, 4u);
    EXPECT_EQ(h->height, 3u);
    EXPECT_EQ(h->file_bytes, std::filesystem::file_size(path));
    EXPECT_EQ(h->color_mode, cases[i].mode) << i;
    EXPECT_EQ(h->has_alpha, cases[i].alpha) << i;
    EXPECT_EQ(h->bit_depth, cases[i].spec.bit_depth) << i;
    EXPECT_EQ(h->interlaced, cases[i].spec.interlaced) << i;
    EXPECT_EQ(h->animated, cases[i].spec.actl) << i;
    EXPECT_EQ(h->srgb_chunk, cases[i].spec.srgb) << i;
  }
  // Reads b0 and b2 once more, the first and third cases, for facts that the table does not hold.
  // Moving cases around would point these checks at the wrong files.
  auto first = read_image_header(file("b0.png"), kMaxImagePixels);
  ASSERT_TRUE(first->dpi);
  EXPECT_NEAR(first->dpi->x, 299.9994, 1e-9);
  EXPECT_EQ(first->dpi->source, DpiSource::PHYs);
  EXPECT_EQ(first->png_pixels_per_metre, (std::pair{11811u, 11811u}));
  // The profile must come back byte for byte after being compressed into the chunk and inflated
  // again.
  EXPECT_EQ(first->icc_profile, icc);
  auto unitless = read_image_header(file("b2.png"), kMaxImagePixels);
  EXPECT_FALSE(unitless->dpi);
  EXPECT_FALSE(unitless->png_pixels_per_metre);
}

// The iCCP chunk has a correct length and CRC, so the damage sits in its compressed data alone. A
// bad profile must not cost the caller the size and colour facts.
TEST_F(ImageHeaderTest, BrokenIccChunkStillGivesTheHeaderWithoutProfile) {
  PngSpec spec;
  spec.corrupt_iccp = true;
  test::write_png(file("icc.png"), spec);
  auto h = read_image_header(file("icc.png"), kMaxImagePixels);
  ASSERT_TRUE(h) << decode_text(h);
  EXPECT_FALSE(h->icc_profile);
}

TEST_F(ImageHeaderTest, TruncatedPngIsADecodeError) {
  test::write_png(file("ganz.png"), PngSpec{});
  // Twenty bytes are the 8-byte signature, the 8 bytes of length and type, and the first 4 of the
  // 13 data bytes of IHDR. The file is thus recognised as PNG and fails inside its header.
  test::write_file_bytes(file("kurz.png"), test::read_file_bytes(file("ganz.png")).substr(0, 20));
  auto h = read_image_header(file("kurz.png"), kMaxImagePixels);
  ASSERT_FALSE(h);
  // rfind with position 0 tests for a prefix. The wording after "PNG: " is left open.
  EXPECT_EQ(decode_text(h).rfind("PNG: ", 0), 0u) << decode_text(h);
}

TEST_F(ImageHeaderTest, PixelLimitAndEmptySize) {
  // Only the header is read, so a long PNG strip costs nothing to make.
  PngSpec at_limit;
  // 12000 * 10000 is 120 million pixels. At one bit of grey each row takes 1500 bytes, so the
  // samples come to 15 MB instead of the 480 MB that RGBA would need.
  at_limit.width = 12'000;
  at_limit.height = 10'000;
  at_limit.color_type = PNG_COLOR_TYPE_GRAY;
  at_limit.bit_depth = 1;
  at_limit.samples.assign(1500u * 10'000u, 0);
  test::write_png(file("limit.png"), at_limit);
  EXPECT_TRUE(read_image_header(file("limit.png"), kMaxImagePixels));
  // One below the pixel count of the same file, which shows that the limit is inclusive: a picture
  // exactly at it passes. The error has to carry both sides and the limit that was applied.
  auto over = read_image_header(file("limit.png"), 119'999'999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), (PrintError{PrintError::TooLarge{12'000, 10'000, 119'999'999}}));

  // A JPEG header claiming 0 rows is damaged before its size is judged.
  std::string sof = "\xFF\xD8\xFF\xC0";
  // Segment length 11 (8 + 3 for one component), precision 8, height 0, width 16, then one
  // component. The explicit length keeps the NUL bytes in the string.
  sof += std::string("\x00\x0B\x08\x00\x00\x00\x10\x01\x01\x11\x00", 11);
  test::write_file_bytes(file("null.jpg"), sof);
  EXPECT_EQ(decode_text(read_image_header(file("null.jpg"), kMaxImagePixels)), "JPEG-Kopf beschädigt");
}

// Builds the TIFF block inside an EXIF segment, in either byte order, with X and Y resolution and,
// from three entries on, the unit. `claimed` overrides the entry count in the directory without
// adding entries. `entries` should be 2 or 3, since no further ones are written and the data
// offset counts on them.
std::string exif_segment(bool little, std::uint32_t num, std::uint32_t den, std::uint16_t unit, int entries = 3,
                         int claimed = -1) {
  auto u16 = [&](std::uint16_t v) {
    return little ? std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}
                  : std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  };
  auto u32 = [&](std::uint32_t v) {
    return little ? u16(static_cast<std::uint16_t>(v & 0xFFFF)) + u16(static_cast<std::uint16_t>(v >> 16))
                  : u16(static_cast<std::uint16_t>(v >> 16)) + u16(static_cast<std::uint16_t>(v & 0xFFFF));
  };
  std::string t = little ? "II" : "MM";
  // The TIFF magic number 42 and the offset of the first directory, which follows the 8-byte
  // header at once.
  t += u16(42) + u32(8);
  t += u16(static_cast<std::uint16_t>(claimed < 0 ? entries : claimed));
  // Offset of the rational behind the directory: 8 for the header, 2 for the count, 12 per entry
  // and 4 for the link to the next directory. Three entries give 8 + 2 + 36 + 4 = 50.
  const std::uint32_t data = 8 + 2 + 12 * static_cast<std::uint32_t>(entries) + 4;
  // Tags 282 and 283 are X and Y resolution, type 5 is a rational. Eight bytes do not fit an
  // entry's value field, so both entries hold the same offset and share one value.
  t += u16(282) + u16(5) + u32(1) + u32(data);
  t += u16(283) + u16(5) + u32(1) + u32(data);
  // Tag 296 is the unit as a 16-bit short. It sits in the first half of the 4-byte value field in
  // both byte orders, hence the zero after it.
  if (entries >= 3) t += u16(296) + u16(3) + u32(1) + u16(unit) + u16(0);
  t += u32(0);
  t += u32(num) + u32(den);
  return t;
}

TEST(ExifResolutionTest, RationalsUnitsAndFaults) {
  struct Case {
    std::string tiff;
    std::optional<std::pair<double, double>> dpi;
  };
  // Unit 2 is per inch and taken as it is, unit 3 per centimetre and multiplied by 2.54, so 118
  // becomes 299.72. Unit 1 names no length, yet its value is still passed on as dpi. A zero
  // numerator or denominator gives no density, which also keeps the division from being carried
  // out with 0.
  const std::vector<Case> cases = {
      {exif_segment(true, 300, 1, 2), std::pair{300.0, 300.0}},
      {exif_segment(false, 300, 1, 2), std::pair{300.0, 300.0}},
      {exif_segment(true, 118, 1, 3), std::pair{118 * 2.54, 118 * 2.54}},
      {exif_segment(true, 72, 1, 1), std::pair{72.0, 72.0}},
      {exif_segment(true, 300, 0, 2), std::nullopt},
      {exif_segment(true, 0, 1, 2), std::nullopt},
      // More entries claimed than the data holds: no density at all.
      {exif_segment(true, 300, 1, 2, 3, 50), std::nullopt},
      {"XX*\0", std::nullopt},
      {"I", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto r = read_exif_resolution(cases[i].tiff);
    ASSERT_EQ(r.has_value(), cases[i].dpi.has_value()) << i;
    if (r) {
      EXPECT_NEAR(r->first, cases[i].dpi->first, 1e-9) << i;
      EXPECT_NEAR(r->second, cases[i].dpi->second, 1e-9) << i;
    }
  }
}

TEST_F(ImageHeaderTest, JpegDensityIccAndComponents) {
  // The EXIF payload opens with "Exif" and two NULs, so the length 6 has to be given. The TIFF
  // offsets count from the byte after this prefix.
  const std::string exif = std::string("Exif\0\0", 6) + exif_segment(true, 300, 1, 2);
  // A profile segment is the 12-byte name with its NUL, the number of this part starting at 1, the
  // total number of parts (2 here) and then the data.
  auto icc_part = [](int seq, const std::string& data) {
    return std::string("ICC_PROFILE\0", 12) + static_cast<char>(seq) + '\x02' + data;
  };
  struct Case {
    JpegSpec spec;
    std::optional<HeaderDpi> dpi;
  };
  std::vector<Case> cases;
  // JFIF unit 0 with 1:1 is a mere aspect ratio, so the density has to come from EXIF. The
  // initialiser is positional: width, height, components, progressive, jfif, markers; a reordering
  // of JpegSpec's members would change its meaning.
  cases.push_back({JpegSpec{8, 8, 3, false, std::pair{0, std::pair{1, 1}}, {{0xE1, exif}}},
                   HeaderDpi{300, 300, DpiSource::Exif}});
  // Both sources give a real density here and disagree. JFIF's 72 must win over the 300 from EXIF.
  cases.push_back({JpegSpec{8, 8, 3, false, std::pair{1, std::pair{72, 72}}, {{0xE1, exif}}},
                   HeaderDpi{72, 72, DpiSource::Jfif}});
  // 118 per centimetre times 2.54 is 299.72 dpi. This case also covers grey, and a progressive
  // file, which is reported as interlaced.
  cases.push_back({JpegSpec{8, 8, 1, true, std::pair{2, std::pair{118, 118}}, {}}, HeaderDpi{299.72, 299.72, DpiSource::Jfif}});
  // The second part is stored before the first. The check for "HELLOWORLD" below passes only if
  // the parts are joined by their number and not by their place in the file.
  cases.push_back({JpegSpec{8, 8, 4, false, std::nullopt, {{0xE2, icc_part(2, "WORLD")}, {0xE2, icc_part(1, "HELLO")}}},
                   std::nullopt});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = file("j" + std::to_string(i) + ".jpg");
    test::write_jpeg(path, cases[i].spec);
    auto h = read_image_header(path, kMaxImagePixels);
    ASSERT_TRUE(h) << i << decode_text(h);
    EXPECT_EQ(h->format, ImageFormat::Jpeg);
    EXPECT_EQ(h->width, 8u);
    EXPECT_EQ(h->bit_depth, 8u);
    EXPECT_EQ(h->interlaced, cases[i].spec.progressive) << i;
    EXPECT_FALSE(h->has_alpha);
    ASSERT_EQ(h->dpi.has_value(), cases[i].dpi.has_value()) << i;
    if (h->dpi) {
      EXPECT_NEAR(h->dpi->x, cases[i].dpi->x, 1e-9) << i;
      EXPECT_EQ(h->dpi->source, cases[i].dpi->source) << i;
    }
  }
  auto gray = read_image_header(file("j2.jpg"), kMaxImagePixels);
  EXPECT_EQ(gray->color_mode, ColorMode::Gray);
  auto cmyk = read_image_header(file("j3.jpg"), kMaxImagePixels);
  EXPECT_EQ(cmyk->color_mode, ColorMode::Cmyk);
  EXPECT_EQ(cmyk->icc_profile, "HELLOWORLD");
}

TEST(JpegMarkerWalkTest, DamagedAndUnsupportedHeaders) {
  const std::string soi = "\xFF\xD8";
  // Builds a frame header for 16 x 16 pixels at 8 bits. The length field counts its own two bytes:
  // 8 + 3 * 2 = 14 for two components. All components get the same id, so the number of them is
  // what sets the cases apart.
  auto sof = [](int components) {
    std::string s = "\xFF\xC0";
    const int len = 8 + 3 * components;
    s += static_cast<char>(len >> 8);
    s += static_cast<char>(len & 0xFF);
    s += std::string("\x08\x00\x10\x00\x10", 5);
    s += static_cast<char>(components);
    for (int i = 0; i < components; ++i) s += std::string("\x01\x11\x00", 3);
    return s;
  };
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The cases run from a stream that stops within a marker, through a segment said to be 4096
  // bytes long with only a few behind it, to a sound header. Two components are well formed but
  // get their own message. In the last case extra 0xFF bytes stand before the frame marker; JPEG
  // allows them as fill, so the walk has to skip them.
  const std::vector<Case> cases = {
      {"\xFF\xD8\xFF", "JPEG-Kopf beschädigt"},
      {soi + "\x00\x00\x00\x00", "JPEG-Kopf beschädigt"},
      {soi + "\xFF\xE0\x00\x01" + std::string(8, '\0'), "JPEG-Kopf beschädigt"},
      {soi + "\xFF\xE0\x10\x00" + std::string(8, '\0'), "JPEG-Kopf beschädigt"},
      {soi + "\xFF\xDA\x00\x02", "JPEG-Kopf beschädigt"},
      {soi + sof(2) + "\xFF\xDA", "JPEG mit 2 Komponenten wird nicht unterstützt"},
      {soi + "\xFF\xFF\xFF" + sof(3) + "\xFF\xD9", "(ok)"},
  };
  for (const Case& c : cases) {
    auto r = parse_jpeg_header(c.bytes, c.bytes.size());
    EXPECT_EQ(decode_text(r), c.error) << testing::PrintToString(c.bytes);
  }
}

TEST_F(ImageHeaderTest, JpegWhoseHeaderRunsPastFourMebibytes) {
  // APP segments of 64 KiB each, reaching beyond the 4 MiB the walk reads.
  std::string bytes = "\xFF\xD8";
  // Length 0xFFFF is the largest a segment can have and includes its own two bytes, leaving 0xFFFD
  // for the payload. With the marker that is 65537 bytes, and the loop needs 65 of them. No frame
  // header follows, so the walk finds no size.
  const std::string app = "\xFF\xE3\xFF\xFF" + std::string(0xFFFD, 'x');
  while (bytes.size() < 4 * 1024 * 1024 + 100) bytes += app;
  test::write_file_bytes(file("lang.jpg"), bytes);
  EXPECT_EQ(decode_text(read_image_header(file("lang.jpg"), kMaxImagePixels)), "JPEG-Kopf beschädigt");
}

TEST_F(ImageHeaderTest, TiffColourTypesDensityAndProfile) {
  struct Case {
    TiffSpec spec;
    std::optional<ColorMode> mode;  // none: refused
    bool alpha;
    std::optional<double> dpi;
  };
  std::vector<Case> cases;
  TiffSpec rgb;
  rgb.resolution = std::pair{118.11f, 118.11f};
  // 118.11 per centimetre is about 300 dpi. The same float is multiplied in the expected value, so
  // its rounding is in both, and the tolerance of 1e-3 covers the rest.
  rgb.resolution_unit = RESUNIT_CENTIMETER;
  rgb.icc = std::string("ICCDATA");
  cases.push_back({rgb, ColorMode::Rgb, false, 118.11f * 2.54});
  TiffSpec rgba;
  rgba.spp = 4;
  rgba.extra_sample = EXTRASAMPLE_UNASSALPHA;
  rgba.resolution = std::pair{300.f, 300.f};
  // TIFF without a unit yields no density, even though the numbers look like one. This differs
  // from the EXIF reader, which still takes 72 with unit 1 as dpi.
  rgba.resolution_unit = RESUNIT_NONE;
  cases.push_back({rgba, ColorMode::Rgba, true, std::nullopt});
  TiffSpec gray;
  gray.photometric = PHOTOMETRIC_MINISBLACK;
  gray.spp = 1;
  gray.bps = 16;
  // The unit stays at the spec's default of 2, per inch, so 300 is expected unchanged.
  gray.resolution = std::pair{300.f, 300.f};
  cases.push_back({gray, ColorMode::Gray, false, 300.0});
  TiffSpec cmyka;
  cmyka.photometric = PHOTOMETRIC_SEPARATED;
  // Four inks and one alpha sample. The mode is still Cmyk and has_alpha false: the fifth sample
  // is accepted but not reported as transparency.
  cmyka.spp = 5;
  cmyka.extra_sample = EXTRASAMPLE_UNASSALPHA;
  cases.push_back({cmyka, ColorMode::Cmyk, false, std::nullopt});
  TiffSpec ycbcr;
  ycbcr.photometric = PHOTOMETRIC_YCBCR;
  cases.push_back({ycbcr, std::nullopt, false, std::nullopt});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = file("t" + std::to_string(i) + ".tif");
    test::write_tiff(path, cases[i].spec);
    auto h = read_image_header(path, kMaxImagePixels);
    // A case without a mode is expected to be refused. There is no header to look at then, so just
    // the start of the message is compared.
    if (!cases[i].mode) {
      EXPECT_EQ(decode_text(h).rfind("TIFF-Farbart YCbCr", 0), 0u) << decode_text(h);
      continue;
    }
    ASSERT_TRUE(h) << i << decode_text(h);
    EXPECT_EQ(h->format, ImageFormat::Tiff);
    EXPECT_EQ(h->width, 5u);
    EXPECT_EQ(h->color_mode, *cases[i].mode) << i;
    EXPECT_EQ(h->has_alpha, cases[i].alpha) << i;
    EXPECT_EQ(h->bit_depth, cases[i].spec.bps) << i;
    ASSERT_EQ(h->dpi.has_value(), cases[i].dpi.has_value()) << i;
    if (h->dpi) {
      EXPECT_NEAR(h->dpi->x, *cases[i].dpi, 1e-3) << i;
      EXPECT_EQ(h->dpi->source, DpiSource::TiffTags);
    }
  }
  // The stored bytes are no real ICC profile, so the reader is expected to hand them on without
  // judging them.
  EXPECT_EQ(read_image_header(file("t0.tif"), kMaxImagePixels)->icc_profile, "ICCDATA");
}

TEST_F(ImageHeaderTest, WebpFactsAndProfile) {
  std::vector<std::uint8_t> rgba(6 * 2 * 4, 255);
  test::write_webp(file("opak.webp"), 6, 2, rgba);
  // Lowering the alpha of the first pixel is enough to switch write_webp from lossy RGB to
  // lossless RGBA. The opaque file has to be written before this change.
  rgba[3] = 10;
  test::write_webp(file("alpha.webp"), 6, 2, rgba);
  auto opaque = read_image_header(file("opak.webp"), kMaxImagePixels);
  ASSERT_TRUE(opaque) << decode_text(opaque);
  EXPECT_EQ(opaque->format, ImageFormat::Webp);
  EXPECT_EQ(opaque->width, 6u);
  EXPECT_EQ(opaque->height, 2u);
  EXPECT_EQ(opaque->color_mode, ColorMode::Rgb);
  EXPECT_FALSE(opaque->icc_profile);
  auto alpha = read_image_header(file("alpha.webp"), kMaxImagePixels);
  ASSERT_TRUE(alpha);
  EXPECT_TRUE(alpha->has_alpha);
  EXPECT_EQ(alpha->color_mode, ColorMode::Rgba);

  // An extended file: VP8X with the ICC flag, then the ICCP chunk, then the
  // image data of the simple file.
  const std::string simple = test::read_file_bytes(file("alpha.webp"));
  // Drops "RIFF", the size and "WEBP", 12 bytes, and keeps the image chunk with its own header to
  // be wrapped again.
  const std::string image_chunk = simple.substr(12);
  std::string vp8x = "VP8X";
  // Size of the VP8X payload, 10 bytes: 4 for flags and reserved bits, 3 for each side. The flags
  // are 0x20 for the profile and 0x10 for alpha.
  vp8x += std::string("\x0A\x00\x00\x00", 4);
  vp8x += std::string("\x30\x00\x00\x00", 4);  // ICC and alpha
  vp8x += std::string("\x05\x00\x00\x01\x00\x00", 6);  // width-1 = 5, height-1 = 1
  const std::string icc = "PROFILE!";
  // The profile has 8 bytes, an even number, so the chunk needs no padding byte. A profile of odd
  // length would need one after it.
  std::string iccp = "ICCP" + std::string("\x08\x00\x00\x00", 4) + icc;
  std::string body = "WEBP" + vp8x + iccp + image_chunk;
  const std::uint32_t size = static_cast<std::uint32_t>(body.size());
  std::string riff = "RIFF";
  for (int i = 0; i < 4; ++i) riff += static_cast<char>((size >> (8 * i)) & 0xFF);
  test::write_file_bytes(file("icc.webp"), riff + body);
  auto extended = read_image_header(file("icc.webp"), kMaxImagePixels);
  ASSERT_TRUE(extended) << decode_text(extended);
  EXPECT_EQ(extended->icc_profile, icc);
  EXPECT_EQ(extended->width, 6u);

  // Ends right after the chunk tag "VP8 ", before any chunk size. The first 12 bytes are enough to
  // recognise WebP, so the failure must come from the decoder with its "WebP: " prefix and not as
  // an unknown format.
  test::write_file_bytes(file("kaputt.webp"), std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16));
  EXPECT_EQ(decode_text(read_image_header(file("kaputt.webp"), kMaxImagePixels)).rfind("WebP: ", 0), 0u);
}

}  // namespace
}  // namespace veltro
