// Files written at test time by the command-line encoders Debian ships
// (netpbm, libjpeg-turbo-progs, libtiff-tools, webp): other writers than the
// libraries' own defaults our fixtures use. Lossless files must decode to the
// source pixels; lossy ones to what the format's own decoder tool gives.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "core/temp_dir.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/meta.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Odd sizes, so a stride or tile edge error shows.
constexpr std::uint32_t kW = 37;
// A 37 × 23 image does not fit whole 16 × 16 tiles. The tiled TIFF case therefore needs 3 × 2 of
// them, with 5 columns used in the last tile column and 7 rows in the last tile row.
constexpr std::uint32_t kH = 23;

// Selects both the pixel formula in source_rgba and the PNM flavour in write_pnm, so the two
// switches must stay in step. Rgb and Rgb16 yield the same RGBA8 result and differ only in the
// file written.
enum class Source { Gray, Rgb, Rgb16, Rgba, FourColours };

// The source as RGBA8, the way our readers hand pixels out (16-bit samples
// reduced to their high byte).
std::vector<std::uint8_t> source_rgba(Source source) {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{kW} * kH * 4);
  // Just four colours, so that an encoder can pick a palette; the palette case expects an indexed
  // PNG of 2 bits per pixel.
  static const std::uint8_t palette[4][3] = {{200, 30, 40}, {10, 220, 60}, {0, 0, 0}, {250, 250, 250}};
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      // Peaks at 36 * 6 + 22 = 238 and green at 22 * 11 = 242, so neither gradient wraps. Red
      // depends on both axes, which makes swapped or shifted rows visible in the gray images too.
      const auto r = static_cast<std::uint8_t>(x * 6 + y);
      const auto g = static_cast<std::uint8_t>(y * 11);
      // The product goes beyond a byte, and the cast keeps the low eight bits: at (36, 22), 792 ^
      // 0x5A is 0x342, stored as 0x42.
      const auto b = static_cast<std::uint8_t>((x * y) ^ 0x5A);
      switch (source) {
        case Source::Gray:
          out.insert(out.end(), {r, r, r, 255});
          break;
        case Source::Rgb:
        case Source::Rgb16:
          out.insert(out.end(), {r, g, b, 255});
          break;
        case Source::Rgba:
          // Every third diagonal is fully transparent but keeps its colour, so an encoder or
          // decoder that clears or premultiplies hidden pixels fails the comparison. The other
          // alphas follow x * 7, up to 252 in column 36.
          out.insert(out.end(), {r, g, b, static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : x * 7)});
          break;
        case Source::FourColours: {
          // Blocks of 5 × 4 pixels, shifted by one colour from each block row to the next: (0, 0)
          // takes entry 0, (5, 0) and (0, 4) both take entry 1.
          const auto* c = palette[(x / 5 + y / 4) % 4];
          out.insert(out.end(), {c[0], c[1], c[2], 255});
          break;
        }
      }
    }
  }
  return out;
}

// PGM, PPM (8 or 16 bit) or a PAM with alpha, as the netpbm tools take them.
void write_pnm(const fs::path& path, Source source) {
  // The file is derived from the same pixels the test later compares with, so source and
  // expectation cannot drift apart.
  const std::vector<std::uint8_t> rgba = source_rgba(source);
  std::ofstream out(path, std::ios::binary);
  switch (source) {
    case Source::Gray:
      out << "P5\n" << kW << ' ' << kH << "\n255\n";
      break;
    case Source::Rgb:
    case Source::FourColours:
      out << "P6\n" << kW << ' ' << kH << "\n255\n";
      break;
    case Source::Rgb16:
      // A maximum above 255 makes each sample two bytes, high byte first, which is the order the
      // pixel loop below writes.
      out << "P6\n" << kW << ' ' << kH << "\n65535\n";
      break;
    case Source::Rgba:
      out << "P7\nWIDTH " << kW << "\nHEIGHT " << kH << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      break;
  }
  // One step per RGBA pixel. Only the PAM branch writes the alpha byte, since P5 and P6 have no
  // room for it; gray writes one of its three equal channels.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    switch (source) {
      case Source::Gray:
        out.put(static_cast<char>(rgba[i]));
        break;
      case Source::Rgb16:
        // The low byte differs from the high one, so a decoder that keeps it shows.
        for (int c = 0; c < 3; ++c) {
          out.put(static_cast<char>(rgba[i + c]));
          out.put(static_cast<char>(rgba[i + c] ^ 0xC3));
        }
        break;
      case Source::Rgba:
        out.write(reinterpret_cast<const char*>(&rgba[i]), 4);
        break;
      // Rgb and FourColours: the first three bytes of the pixel as they are.
      default:
        out.write(reinterpret_cast<const char*>(&rgba[i]), 3);
        break;
    }
  }
  // Marks the test as failed without leaving it, so the caller still goes on to run the encoder.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A PGM, PPM or RGB_ALPHA PAM as djpeg and dwebp write them, as RGBA8.
std::optional<std::vector<std::uint8_t>> read_pnm_rgba(const fs::path& path, std::uint32_t want_w = kW,
                                                       std::uint32_t want_h = kH) {
  // A file that cannot be opened needs no check here: the extractions fail, and the stream test
  // after the header returns nullopt.
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, maxval = 0;
  std::size_t channels = 0;
  in >> magic;
  if (magic == "P7") {
    // WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE, in the order dwebp writes them.
    std::string key, tupltype;
    in >> key >> w >> key >> h >> key >> channels >> key >> maxval >> key >> tupltype >> key;
    // Header values are taken by position and the key names are not compared. Finding ENDHDR as
    // the last word shows that the fields came in the expected number.
    if (key != "ENDHDR" || channels != 4) return std::nullopt;
  } else {
    in >> w >> h >> maxval;
    channels = magic == "P5" ? 1 : 3;
  }
  // Exactly one whitespace byte separates the header from the raster. Left unread, it would become
  // the first sample and shift all others by one. Skipping whitespace with >> instead could
  // swallow samples that happen to have such a value.
  in.get();
  // The size is compared before the buffer is allocated, so a damaged header cannot ask for a huge
  // one. A maximum other than 255 would need scaling or two-byte samples, which the code below
  // does not do.
  if (!in || channels == 0 || w != want_w || h != want_h || maxval != 255) return std::nullopt;
  std::vector<char> raw(std::size_t{w} * h * channels);
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  // Fails when the raster is shorter than the header promises.
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < raw.size(); i += channels) {
    // For gray, every channel index maps to the one stored sample, so at(0), at(1) and at(2) give
    // equal values. Index 3 is asked for only when there are four channels.
    const auto at = [&](std::size_t c) { return static_cast<std::uint8_t>(raw[i + (channels == 1 ? 0 : c)]); };
    out.insert(out.end(), {at(0), at(1), at(2), channels == 4 ? at(3) : std::uint8_t{255}});
  }
  return out;
}

// Lets the shell search its path and discards the output; the exit status alone answers. The name
// is put into the command unquoted, so it must be a plain tool name.
bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The first pixel whose RGBA differs, as text; empty when all match.
std::string first_difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                             std::uint32_t width = kW) {
  // Comes first because the loop indexes both vectors by the length of got.
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (got[i + c] == want[i + c]) continue;
      std::ostringstream s;
      // Turns the byte offset back into coordinates: with width 37, offset 308 is pixel 77,
      // reported as (3, 2). The int conversion makes the stream print a number instead of a
      // character.
      s << "pixel (" << (i / 4) % width << ", " << (i / 4) / width << ") channel " << c << ": " << int{got[i + c]}
        << " vs " << int{want[i + c]};
      return s.str();
    }
  }
  return {};
}

// One encoder run together with the header facts and pixels that load_image_checked must report
// for its result.
struct ToolCase {
  std::string name;
  Source source;
  // All of these must be installed, the reference decoder included; otherwise the case is passed
  // over.
  std::vector<std::string> tools;
  // Shell command; {in} is the source file, {out} the image written.
  std::string command;
  // Must differ between cases because they share one directory. The source and reference names are
  // formed from it as well.
  std::string file_name;
  ImageFormat format;
  ColorMode mode;
  bool has_alpha;
  // Also set for progressive JPEG, not just for interlaced PNG.
  bool interlaced;
  // The depth stored in the file, not that of the decoded pixels: 16 for the 16-bit PNG and 2 for
  // the palette one, though both decode to RGBA8.
  std::uint8_t bit_depth;
  std::optional<HeaderDpi> dpi;
  // The raw pHYs numbers. They are whole pixels per metre, while dpi holds them converted.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels_per_metre;
  // Empty: the decode must equal the source; else the tool that decodes the
  // lossy file to the PNM reference ({out} the image, {ref} the PNM).
  std::string reference_command;
};

// Fills the placeholders of a command with shell-quoted paths. Text directly after a placeholder
// joins the same shell word, so {out}.strip becomes one file name next to the output.
std::string expand(std::string text, const fs::path& in, const fs::path& out, const fs::path& ref) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in.string()},
                                   {"{out}", out.string()},
                                   {"{ref}", ref.string()}}) {
    // The search goes on from at + value.size(), past the start of the inserted text, so a path
    // that itself contained the key would not be expanded again without end.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), "'" + value + "'");
    }
  }
  return text;
}

TEST(ToolMadeImagesTest, FactsAndPixelsMatchWhatTheEncoderWrote) {
  using F = ImageFormat;
  using M = ColorMode;
  // pHYs counts per metre, so 11811 * 0.0254 gives 299.9994 dpi rather than 300. In the RGBA TIFF
  // case, tiffset writes tag 338 (ExtraSamples) with value 2, which declares the alpha
  // unassociated; the colours are then taken as stored. The lossless WebP with alpha needs -exact,
  // as cwebp may otherwise change the colour under transparent pixels.
  const std::vector<ToolCase> cases = {
      {"png rgb with pHYs", Source::Rgb, {"pnmtopng"}, "pnmtopng -size '11811 5906 1' {in} > {out}", "a.png",
       F::Png, M::Rgb, false, false, 8, HeaderDpi{11811 * 0.0254, 5906 * 0.0254, DpiSource::PHYs},
       std::pair<std::uint32_t, std::uint32_t>{11811, 5906}, ""},
      {"png gray interlaced", Source::Gray, {"pnmtopng"}, "pnmtopng -interlace {in} > {out}", "b.png", F::Png,
       M::Gray, false, true, 8, std::nullopt, std::nullopt, ""},
      {"png rgb 16 bit", Source::Rgb16, {"pnmtopng"}, "pnmtopng {in} > {out}", "c.png", F::Png, M::Rgb, false,
       false, 16, std::nullopt, std::nullopt, ""},
      {"png palette", Source::FourColours, {"pnmtopng"}, "pnmtopng {in} > {out}", "d.png", F::Png, M::Indexed,
       false, false, 2, std::nullopt, std::nullopt, ""},
      {"png rgba", Source::Rgba, {"pamtopng"}, "pamtopng {in} > {out}", "e.png", F::Png, M::Rgba, true, false, 8,
       std::nullopt, std::nullopt, ""},
      {"jpeg baseline", Source::Rgb, {"cjpeg", "djpeg"}, "cjpeg -quality 90 -outfile {out} {in}", "f.jpg", F::Jpeg,
       M::Rgb, false, false, 8, std::nullopt, std::nullopt, "djpeg -pnm -outfile {ref} {out}"},
      {"jpeg progressive", Source::Rgb, {"cjpeg", "djpeg"}, "cjpeg -progressive -outfile {out} {in}", "g.jpg",
       F::Jpeg, M::Rgb, false, true, 8, std::nullopt, std::nullopt, "djpeg -pnm -outfile {ref} {out}"},
      {"jpeg gray progressive", Source::Gray, {"cjpeg", "djpeg"}, "cjpeg -progressive -outfile {out} {in}",
       "h.jpg", F::Jpeg, M::Gray, false, true, 8, std::nullopt, std::nullopt, "djpeg -pnm -outfile {ref} {out}"},
      {"tiff rgb with resolution", Source::Rgb, {"pamtotiff"},
       "pamtotiff -truecolor -xresolution 300 -yresolution 150 -resolutionunit inch {in} > {out} 2>/dev/null",
       "i.tif", F::Tiff, M::Rgb, false, false, 8, HeaderDpi{300, 150, DpiSource::TiffTags}, std::nullopt, ""},
      {"tiff rgb tiled planar deflate", Source::Rgb, {"pamtotiff", "tiffcp"},
       "pamtotiff -truecolor {in} > {out}.strip 2>/dev/null && "
       "tiffcp -t -w 16 -l 16 -p separate -c zip {out}.strip {out}",
       "j.tif", F::Tiff, M::Rgb, false, false, 8, std::nullopt, std::nullopt, ""},
      {"tiff rgba lzw", Source::Rgba, {"pamtotiff", "tiffset"},
       "pamtotiff -truecolor -lzw {in} > {out} 2>/dev/null && tiffset -s 338 1 2 {out} 2>/dev/null", "k.tif",
       F::Tiff, M::Rgba, true, false, 8, std::nullopt, std::nullopt, ""},
      {"tiff gray packbits", Source::Gray, {"pamtotiff"}, "pamtotiff -packbits {in} > {out} 2>/dev/null", "l.tif",
       F::Tiff, M::Gray, false, false, 8, std::nullopt, std::nullopt, ""},
      {"webp lossless with alpha", Source::Rgba, {"cwebp"}, "cwebp -quiet -lossless -exact {in} -o {out}",
       "m.webp", F::Webp, M::Rgba, true, false, 8, std::nullopt, std::nullopt, ""},
      {"webp lossless opaque", Source::Rgb, {"cwebp"}, "cwebp -quiet -lossless {in} -o {out}", "n.webp", F::Webp,
       M::Rgb, false, false, 8, std::nullopt, std::nullopt, ""},
      {"webp lossy", Source::Rgb, {"cwebp", "dwebp"}, "cwebp -quiet -q 80 {in} -o {out}", "o.webp", F::Webp,
       M::Rgb, false, false, 8, std::nullopt, std::nullopt, "dwebp -quiet -ppm {out} -o {ref}"},
  };
  test::TempDir dir;
  // Counts the cases that really ran, to tell a pass from a run without any tool.
  int made = 0;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool tools = true;
    for (const auto& tool : c.tools) tools = tools && have_tool(tool);
    if (!tools) continue;
    // The suffix is appended, not exchanged: a.png is made from a.png.ppm, so source and output
    // never share a name.
    const fs::path in = dir.path() / (c.file_name + (c.source == Source::Gray ? ".pgm"
                                                     : c.source == Source::Rgba ? ".pam"
                                                                                : ".ppm"));
    const fs::path out = dir.path() / c.file_name;
    const fs::path ref = dir.path() / (c.file_name + ".ref.pnm");
    write_pnm(in, c.source);
    // A failing encoder ends the whole test, not just this case. Commands chained with && report a
    // failure of either step.
    ASSERT_EQ(std::system(expand(c.command, in, out, ref).c_str()), 0) << expand(c.command, in, out, ref);
    ++made;

    auto loaded = load_image_checked(out, c.file_name, kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_TRUE(loaded);
    const ImageHeader& h = loaded->header;
    EXPECT_EQ(h.format, c.format);
    EXPECT_EQ(h.width, kW);
    EXPECT_EQ(h.height, kH);
    EXPECT_EQ(h.file_bytes, fs::file_size(out));
    EXPECT_EQ(h.color_mode, c.mode);
    EXPECT_EQ(h.has_alpha, c.has_alpha);
    EXPECT_EQ(h.interlaced, c.interlaced);
    EXPECT_EQ(h.bit_depth, c.bit_depth);
    EXPECT_EQ(h.png_pixels_per_metre, c.pixels_per_metre);
    // Fatal on a mismatch, so that the block below may dereference both values once c.dpi is set.
    ASSERT_EQ(h.dpi.has_value(), c.dpi.has_value());
    if (c.dpi) {
      EXPECT_NEAR(h.dpi->x, c.dpi->x, 1e-9);
      EXPECT_NEAR(h.dpi->y, c.dpi->y, 1e-9);
      EXPECT_EQ(h.dpi->source, c.dpi->source);
    }
    EXPECT_FALSE(h.animated);
    EXPECT_FALSE(h.icc_profile.has_value());

    // The header can be there without pixels, so this must hold before they are dereferenced
    // below.
    ASSERT_TRUE(loaded->pixels);
    std::vector<std::uint8_t> want;
    if (c.reference_command.empty()) {
      want = source_rgba(c.source);
    } else {
      // The reference tool reads the same encoded file as our decoder. The loss of encoding is
      // thus in both results, and the comparison can demand equal bytes without a tolerance.
      ASSERT_EQ(std::system(expand(c.reference_command, in, out, ref).c_str()), 0);
      auto decoded = read_pnm_rgba(ref);
      ASSERT_TRUE(decoded) << ref;
      want = std::move(*decoded);
    }
    EXPECT_EQ(first_difference(loaded->pixels->data, want), "");
  }
  // Skips only when no case ran at all. With some tools present the test counts as passed, and the
  // cases left out are not reported.
  if (made == 0) GTEST_SKIP() << "no encoder tools installed (tools/setup.sh installs them)";
}

// Samples of a contiguous 8-bit RGB or RGBA TIFF as libtiff's scanline
// reader gives them, unassociated alpha as stored.
std::optional<std::vector<std::uint8_t>> tiff_scanlines_rgba(const fs::path& path) {
  // Serves as an independent reading to compare with, and returns nullopt for a file that does not
  // open, a layout it does not handle or a row that cannot be read.
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return std::nullopt;
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, bps = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  // The defaulted getter supplies the TIFF default when the tag is absent. For samples and bits
  // that is 1, which the layout test below turns away.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  std::optional<std::vector<std::uint8_t>> out;
  // With separate planes a scanline would hold a single channel, and the pixel arithmetic below
  // would mix neighbouring pixels.
  if (bps == 8 && (spp == 3 || spp == 4) && planar == PLANARCONFIG_CONTIG) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    out.emplace();
    for (std::uint32_t y = 0; y < h && out; ++y) {
      if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
        // Drops the rows gathered so far, so a partly read image is never returned as a reference.
        out.reset();
        break;
      }
      for (std::uint32_t x = 0; x < w; ++x) {
        // Samples lie side by side: with four per pixel, x = 2 starts at byte 8.
        const std::uint8_t* p = line.data() + std::size_t{x} * spp;
        out->insert(out->end(), {p[0], p[1], p[2], spp == 4 ? p[3] : std::uint8_t{255}});
      }
    }
  }
  // Reached after a read error too, since that only leaves the loop; the handle is closed on each
  // path that opened it.
  TIFFClose(tiff);
  return out;
}

// TIFF and WebP files that a Debian package installs (Python's test suite,
// written by other encoders than the tools above). Skips what is not installed.
TEST(ToolMadeImagesTest, PackagedTiffAndWebpDecodeToTheirStoredPixels) {
  const fs::path folder = "/usr/lib/python3.11/test/imghdrdata";
  test::TempDir dir;
  // Counts the files checked; the two blocks are independent, and either may be absent.
  int seen = 0;

  const fs::path tiff = folder / "python.tiff";
  if (fs::exists(tiff)) {
    SCOPED_TRACE("python.tiff");
    ++seen;
    auto loaded = load_image_checked(tiff, "python.tiff", kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->header.format, ImageFormat::Tiff);
    EXPECT_EQ(loaded->header.color_mode, ColorMode::Rgba);
    EXPECT_TRUE(loaded->header.has_alpha);
    ASSERT_TRUE(loaded->pixels);
    auto want = tiff_scanlines_rgba(tiff);
    ASSERT_TRUE(want);
    // The width is passed along because the default belongs to the generated images and would give
    // wrong coordinates here.
    EXPECT_EQ(first_difference(loaded->pixels->data, *want, loaded->header.width), "");
  }

  // Lossy colour with a separate alpha chunk: libwebp's own tool decodes the reference.
  const fs::path webp = folder / "python.webp";
  if (fs::exists(webp) && have_tool("dwebp")) {
    SCOPED_TRACE("python.webp");
    ++seen;
    auto loaded = load_image_checked(webp, "python.webp", kMaxImagePixels, kMaxDecodeBytes, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->header.format, ImageFormat::Webp);
    EXPECT_EQ(loaded->header.color_mode, ColorMode::Rgba);
    EXPECT_TRUE(loaded->header.has_alpha);
    ASSERT_TRUE(loaded->pixels);
    const fs::path ref = dir.path() / "python.pam";
    // The packaged file goes in as {out}, the name for the encoded image. The command has no {in},
    // so the empty path is never used.
    ASSERT_EQ(std::system(expand("dwebp -quiet -pam {out} -o {ref}", {}, webp, ref).c_str()), 0);
    // Asks for the size our decoder reported, so a wrong width or height there already shows as a
    // missing reference.
    auto want = read_pnm_rgba(ref, loaded->header.width, loaded->header.height);
    ASSERT_TRUE(want) << ref;
    EXPECT_EQ(first_difference(loaded->pixels->data, *want, loaded->header.width), "");
  }
  if (seen == 0) GTEST_SKIP() << "no packaged TIFF or WebP images installed";
}

}  // namespace
}  // namespace veltro
