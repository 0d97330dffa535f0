// TIFF through libtiff. The pixels are read by strips or tiles and converted
// here: libtiff's RGBA reader premultiplies alpha, which would falsify every
// rule that looks at semi-transparency.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <tiffio.h>

#include "printcheck/decode.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/unsupported_variant.hpp"

namespace veltro {

namespace {

// Holds the reasons one open file gave for failing: `first` is filled by the libtiff handler,
// `ours` by the reading code. open_tiff hands its address to libtiff, so it must outlive the
// handle; the callers declare it before the TiffPtr, which makes it the later one to be destroyed.
struct TiffMessages {
  std::string first;  // libtiff's first error, English: for the log
  std::string ours;   // our own reason, when we found one
};

// Only the first message is kept; later ones leave it untouched. Returning 1 tells libtiff the
// message has been dealt with, so its process-wide handler is not called as well.
int tiff_error(TIFF*, void* user, const char* module, const char* fmt_text, std::va_list args) {
  auto* messages = static_cast<TiffMessages*>(user);
  if (messages->first.empty()) {
    // vsnprintf cuts longer text to 511 characters and terminates it, so a long message cannot
    // overrun the buffer.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt_text, args);
    messages->first = module != nullptr ? fmt::format("{}: {}", module, text) : std::string(text);
  }
  return 1;
}
// Drops warnings; the 1 again keeps the process-wide handler from printing them.
int tiff_quiet(TIFF*, void*, const char*, const char*, std::va_list) { return 1; }

// Lets every early return below close the file.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Returns null on failure, with libtiff's reason in `messages` if it gave one. The handlers belong
// to this one handle, so no global libtiff state changes. A `max_alloc` of 0 sets no limit on
// single allocations.
TiffPtr open_tiff(const std::filesystem::path& path, TiffMessages& messages, std::uint64_t max_alloc) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, nullptr);
  if (max_alloc != 0) {
    // tmsize_t is signed: without the clamp, a budget above INT64_MAX would turn negative in the
    // cast.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<std::uint64_t>(max_alloc, INT64_MAX)));
  }
  // "m": no memory mapping, so a file shrinking underneath cannot fault.
  TiffPtr tiff(TIFFOpenExt(path.string().c_str(), "rm", options));
  // The handle has taken over the settings by now, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// The user reads our reason; libtiff's own text goes to the log.
PrintError tiff_failure(const TiffMessages& messages, std::string_view prefix) {
  // Our own reason wins, and libtiff's message is then not logged. Without one the user gets the
  // general text about a damaged file.
  if (!messages.ours.empty()) return PrintError{PrintError::Decode{fmt::format("{}: {}", prefix, messages.ours)}};
  if (!messages.first.empty()) spdlog::warn("TIFF-Bibliothek meldet: {}", messages.first);
  return PrintError{PrintError::Decode{fmt::format("{}: Datei beschädigt oder nicht lesbar", prefix)}};
}

// What the tags say about the samples, plus the colour mode tiff_layout derives from them. The
// initial values describe a one-bit, single-channel image.
struct TiffLayout {
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t spp = 1;
  std::uint16_t bps = 1;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  bool associated_alpha = false;
  ColorMode mode = ColorMode::Gray;
};

// Used only for the text of a refusal, so it also names kinds that tiff_layout never accepts, such
// as YCbCr and Lab.
std::string photometric_name(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return "Gray";
    case PHOTOMETRIC_RGB:
      return "RGB";
    case PHOTOMETRIC_PALETTE:
      return "Palette";
    case PHOTOMETRIC_SEPARATED:
      return "CMYK";
    case PHOTOMETRIC_YCBCR:
      return "YCbCr";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
      return "Lab";
    default:
      return fmt::format("Photometrie {}", photometric);
  }
}

// Shared by the header reader and the decoder, so both accept and refuse the same files. It reads
// the tags, chooses the mode from photometric and sample count, then checks depth and sample
// format. Refusals go through unsupported_variant; only a missing photometric tag counts as
// damage.
tl::expected<TiffLayout, PrintError> tiff_layout(TIFF* tiff, TiffMessages& messages) {
  TiffLayout layout;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1) {
    // When libtiff has already reported an error, that one is logged instead of being hidden by
    // ours.
    if (messages.first.empty()) messages.ours = "Photometrie fehlt";
    return tl::unexpected(tiff_failure(messages, "TIFF"));
  }
  // The Defaulted getters supply the TIFF standard's value when a tag is absent, so a file without
  // these tags is still readable.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.spp);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bps);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 && extra_count > 0 && extra != nullptr) {
    // Only the first extra sample matters: the accepted grey and RGB layouts have room for just
    // one, the alpha channel. The flag later decides whether unpremultiply runs.
    layout.associated_alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  const auto unsupported = [&] {
    return tl::unexpected(unsupported_variant(
        fmt::format("TIFF-Farbart {}({}) wird nicht unterstützt", photometric_name(layout.photometric), layout.bps)));
  };
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      if (layout.spp == 1) {
        layout.mode = ColorMode::Gray;
      } else if (layout.spp == 2) {
        layout.mode = ColorMode::GrayAlpha;
      } else {
        return unsupported();
      }
      break;
    case PHOTOMETRIC_RGB:
      if (layout.spp == 3) {
        layout.mode = ColorMode::Rgb;
      } else if (layout.spp == 4) {
        layout.mode = ColorMode::Rgba;
      } else {
        return unsupported();
      }
      break;
    case PHOTOMETRIC_PALETTE:
      if (layout.spp != 1) return unsupported();
      layout.mode = ColorMode::Indexed;
      break;
    case PHOTOMETRIC_SEPARATED: {
      std::uint16_t inkset = INKSET_CMYK;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkset);
      // Four separated samples may also be other inks, hence the ink set test. A fifth sample is
      // tolerated but does not become alpha: the mode stays Cmyk.
      if (inkset != INKSET_CMYK || (layout.spp != 4 && layout.spp != 5)) return unsupported();
      layout.mode = ColorMode::Cmyk;
      break;
    }
    default:
      return unsupported();
  }
  // The sample layouts the decoder reads, refused here already so that the
  // header says what the pixels would: CMYK is never decoded.
  const bool bits_ok = layout.mode == ColorMode::Cmyk ||
                       (layout.mode == ColorMode::Indexed || layout.mode == ColorMode::Gray
                            ? (layout.bps == 1 || layout.bps == 2 || layout.bps == 4 || layout.bps == 8 ||
                               (layout.bps == 16 && layout.mode == ColorMode::Gray))
                            : (layout.bps == 8 || layout.bps == 16));
  // Grey and palette images may have 1, 2, 4 or 8 bits, grey also 16; images with several channels
  // need 8 or 16. So RGB with 4 bits is refused, and 32-bit float RGB is refused with the addition
  // about floating point. CMYK skips both tests.
  if (!bits_ok || (layout.mode != ColorMode::Cmyk && layout.sample_format != SAMPLEFORMAT_UINT)) {
    const bool floats = layout.sample_format == SAMPLEFORMAT_IEEEFP;
    return tl::unexpected(unsupported_variant(fmt::format("TIFF mit {} Bit je Kanal{} wird nicht unterstützt",
                                                          layout.bps, floats ? " als Gleitkommazahl" : "")));
  }
  return layout;
}

}  // namespace

// Opens the file without an allocation limit and reads tags only, no pixels. Resolution and colour
// profile are optional: if they are missing, the header is still returned.
tl::expected<ImageHeader, PrintError> read_tiff_header(const std::filesystem::path& path, std::uint64_t file_bytes) {
  TiffMessages messages;
  TiffPtr tiff = open_tiff(path, messages, 0);
  if (!tiff) return tl::unexpected(tiff_failure(messages, "TIFF"));
  auto layout = tiff_layout(tiff.get(), messages);
  if (!layout) return tl::unexpected(layout.error());

  ImageHeader header;
  header.format = ImageFormat::Tiff;
  header.file_bytes = file_bytes;
  header.color_mode = layout->mode;
  // The mode alone decides: grey with two samples or RGB with four. The fifth sample of a CMYK
  // file does not count.
  header.has_alpha = layout->mode == ColorMode::GrayAlpha || layout->mode == ColorMode::Rgba;
  // The cap matters for CMYK, whose depth was not checked: a plain cast would turn 256 into 0.
  header.bit_depth = static_cast<std::uint8_t>(std::min<std::uint16_t>(layout->bps, 255));
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &header.width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &header.height);

  float xres = 0.0F;
  float yres = 0.0F;
  // Both directions must be present and positive, otherwise the header gets no resolution from the
  // file.
  if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xres) == 1 &&
      TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yres) == 1 && xres > 0.0F && yres > 0.0F) {
    // Inch is the standard's default and stays in place when the unit tag is absent.
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    // Values per centimetre become values per inch: 100 becomes 254. With RESUNIT_NONE the numbers
    // give only an aspect ratio, so no dpi is set.
    if (unit == RESUNIT_CENTIMETER) {
      header.dpi = HeaderDpi{xres * 2.54, yres * 2.54, DpiSource::TiffTags};
    } else if (unit != RESUNIT_NONE) {
      header.dpi = HeaderDpi{static_cast<double>(xres), static_cast<double>(yres), DpiSource::TiffTags};
    }
  }
  std::uint32_t icc_len = 0;
  void* icc = nullptr;
  // The profile's memory belongs to libtiff and goes away with the handle, so the bytes are copied
  // into a string. The length is passed along because a profile may contain zero bytes.
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &icc_len, &icc) == 1 && icc != nullptr && icc_len > 0) {
    header.icc_profile = std::string(static_cast<const char*>(icc), icc_len);
  }
  return header;
}

namespace {

// Writes decoded samples into the RGBA output, one sample at a time.
class SampleSink {
 public:
  // Keeps references and raw palette pointers, so layout, image and the open TIFF must outlive the
  // sink. The palette pointers are null unless the mode is Indexed, the only mode in which put
  // reads them.
  SampleSink(const TiffLayout& layout, RgbaImage& out, const std::uint16_t* map_r, const std::uint16_t* map_g,
             const std::uint16_t* map_b)
      : layout_(layout), out_(out), map_r_(map_r), map_g_(map_g), map_b_(map_b) {
    // The largest value a sample can have: 1 for one bit, 15 for four, 65535 for sixteen. The
    // branch for 32 bits and more avoids a shift by the full width of the type, which is
    // undefined.
    max_value_ = layout.bps >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << layout.bps) - 1;
  }

  // Sample `s` of the pixel (x, y), at its stored bit depth.
  void put(std::uint32_t x, std::uint32_t y, std::uint16_t s, std::uint32_t value) {
    // There is no bounds check here: x and y must lie inside the image, which put_block ensures by
    // clipping.
    std::uint8_t* px = out_.data.data() + (std::size_t{y} * out_.width + x) * 4;
    if (layout_.mode == ColorMode::Indexed) {
      if (s != 0) return;
      // Keeps the index inside the palette, which has one entry per possible sample value.
      const std::uint32_t i = std::min(value, max_value_);
      // Palette entries have 16 bits; the high byte is the 8-bit colour, so 65535 gives 255. Alpha
      // is left at the 255 the image was filled with.
      px[0] = static_cast<std::uint8_t>(map_r_[i] >> 8);
      px[1] = static_cast<std::uint8_t>(map_g_[i] >> 8);
      px[2] = static_cast<std::uint8_t>(map_b_[i] >> 8);
      return;
    }
    std::uint8_t v = scale(value);
    switch (layout_.mode) {
      case ColorMode::Gray:
      case ColorMode::GrayAlpha:
        if (s == 0) {
          // In this photometric 0 means white, so the scaled value is inverted: a one-bit 0
          // becomes 255. Alpha, sample 1, is not inverted.
          if (layout_.photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<std::uint8_t>(255 - v);
          px[0] = px[1] = px[2] = v;
        } else if (s == 1) {
          px[3] = v;
        }
        break;
      case ColorMode::Rgb:
      case ColorMode::Rgba:
        if (s < 4) px[s] = v;
        break;
      default:
        break;
    }
  }

 private:
  // Maps 0..max_value_ to 0..255, rounding to nearest through the added half. A 2-bit 1 gives (255
  // + 1) / 3 = 85; a 16-bit 32768 gives 128. 64-bit arithmetic keeps the product from overflowing.
  std::uint8_t scale(std::uint32_t value) const {
    if (layout_.bps == 8) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + max_value_ / 2) / max_value_);
  }

  const TiffLayout& layout_;
  RgbaImage& out_;
  const std::uint16_t* map_r_;
  const std::uint16_t* map_g_;
  const std::uint16_t* map_b_;
  std::uint32_t max_value_ = 255;
};

// Sample i of a packed row: bytes for 8 and 16 bits (16-bit samples come
// back in native order), most significant bits first below 8.
std::uint32_t sample_at(const std::uint8_t* row, std::size_t i, std::uint16_t bps) {
  switch (bps) {
    case 8:
      return row[i];
    case 16: {
      std::uint16_t v;
      // memcpy because the row need not be aligned for 16-bit access.
      std::memcpy(&v, row + i * 2, 2);
      return v;
    }
    default: {
      // With 4 bits, sample 3 starts at bit 12, so it lies in byte 1 with shift 8 - 4 - 4 = 0: the
      // low half. Depths of 1, 2 and 4 divide 8, so no sample crosses a byte boundary.
      const std::size_t bit = i * bps;
      const std::uint32_t byte = row[bit / 8];
      const unsigned shift = 8 - bps - static_cast<unsigned>(bit % 8);
      return (byte >> shift) & ((1u << bps) - 1);
    }
  }
}

// A block of decoded rows (a strip, or a tile) placed at (x0, y0).
struct Block {
  const std::uint8_t* data;
  std::size_t row_bytes;
  std::uint32_t x0, y0, cols, rows;
  std::int32_t plane;  // -1: all samples interleaved
};

void put_block(const Block& b, const TiffLayout& layout, SampleSink& sink, const RgbaImage& out) {
  // Tiles at the right and bottom edges reach past the image, and the surplus is dropped: at width
  // 300 a 256-wide tile at x0 = 256 contributes 44 columns. The subtraction needs x0 and y0 inside
  // the image, which the loops of decode_tiff_rgba guarantee.
  const std::uint32_t rows = std::min(b.rows, out.height - b.y0);
  const std::uint32_t cols = std::min(b.cols, out.width - b.x0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* row = b.data + r * b.row_bytes;
    for (std::uint32_t c = 0; c < cols; ++c) {
      // Interleaved rows hold all samples of a pixel side by side; a separate plane holds one
      // sample per pixel, and the plane number says which.
      if (b.plane < 0) {
        for (std::uint16_t s = 0; s < layout.spp; ++s) {
          sink.put(b.x0 + c, b.y0 + r, s, sample_at(row, std::size_t{c} * layout.spp + s, layout.bps));
        }
      } else {
        sink.put(b.x0 + c, b.y0 + r, static_cast<std::uint16_t>(b.plane), sample_at(row, c, layout.bps));
      }
    }
  }
}

// Divides the colours by alpha, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
// 128. A colour larger than its alpha would exceed 255 and is capped. Alpha 0 has no colour to
// recover and would divide by zero; alpha 255 changes nothing.
void unpremultiply(RgbaImage& image) {
  std::uint8_t* p = image.data.data();
  const std::size_t n = image.data.size();
  for (std::size_t i = 0; i < n; i += 4) {
    const unsigned a = p[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(std::min(255u, (p[i + c] * 255u + a / 2) / a));
  }
}

}  // namespace

// Opens the file anew and derives the layout again; from `header` it uses only the size. Any piece
// that cannot be read fails the whole decode, so no partly filled image is returned.
tl::expected<RgbaImage, PrintError> decode_tiff_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc) {
  TiffMessages messages;
  TiffPtr tiff = open_tiff(path, messages, max_alloc);
  if (!tiff) return tl::unexpected(tiff_failure(messages, "tiff"));
  auto layout = tiff_layout(tiff.get(), messages);
  if (!layout) return tl::unexpected(layout.error());
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // The caller knows the image by its header, so a file whose size no longer matches is refused
  // before any memory is reserved.
  if (width != header.width || height != header.height) {
    return tl::unexpected(PrintError{PrintError::Decode{"tiff: Bildgröße passt nicht zur Kopfzeile"}});
  }
  std::uint16_t* map_r = nullptr;
  std::uint16_t* map_g = nullptr;
  std::uint16_t* map_b = nullptr;
  if (layout->mode == ColorMode::Indexed &&
      TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &map_r, &map_g, &map_b) != 1) {
    return tl::unexpected(PrintError{PrintError::Decode{"tiff: Farbpalette fehlt"}});
  }

  // With a single sample both planar settings store the same bytes, so that case takes the
  // interleaved path.
  const bool separate = layout->planar == PLANARCONFIG_SEPARATE && layout->spp > 1;
  const std::uint32_t planes = separate ? layout->spp : 1;
  const std::uint32_t samples_in_block = separate ? 1 : layout->spp;
  const bool tiled = TIFFIsTiled(tiff.get()) != 0;

  // One piece of decoded data at a time: a tile, or a single row of a strip
  // however many rows the strip holds. libtiff itself holds no more of the
  // file than one strip's or tile's stored bytes. The output and that piece
  // together stay within the budget, checked before anything is allocated.
  std::uint32_t tw = 0, th = 0;
  std::uint64_t piece_bytes = 0;
  std::size_t row_bytes = 0;
  if (tiled) {
    TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &th);
    piece_bytes = static_cast<std::uint64_t>(TIFFTileSize64(tiff.get()));
    // Rows are packed and padded to whole bytes: 20 one-bit pixels take (20 + 7) / 8 = 3 bytes.
    row_bytes = static_cast<std::size_t>((std::uint64_t{tw} * samples_in_block * layout->bps + 7) / 8);
    // put_block steps through the buffer by row_bytes. Requiring th such rows to fit into
    // piece_bytes keeps it inside, and a zero tile size would keep the loops from advancing.
    if (tw == 0 || th == 0 || piece_bytes == 0 || std::uint64_t{row_bytes} * th > piece_bytes) {
      return tl::unexpected(PrintError{PrintError::Decode{"tiff: Kachelgröße ungültig"}});
    }
  } else {
    piece_bytes = static_cast<std::uint64_t>(TIFFScanlineSize64(tiff.get()));
    row_bytes = static_cast<std::size_t>((std::uint64_t{width} * samples_in_block * layout->bps + 7) / 8);
    if (piece_bytes == 0 || row_bytes > piece_bytes) {
      return tl::unexpected(PrintError{PrintError::Decode{"tiff: Streifengröße ungültig"}});
    }
  }
  const std::uint64_t output_bytes = std::uint64_t{width} * height * 4;
  if (output_bytes + piece_bytes > max_alloc) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // The need is rounded up and the limit down, so one byte over 512 MB reads as 513 against 512,
    // not as two equal numbers.
    return tl::unexpected(PrintError{PrintError::Decode{
        fmt::format("tiff: Dekodieren bräuchte {} MB Speicher, erlaubt sind {} MB",
                    (output_bytes + piece_bytes + kMiB - 1) / kMiB, max_alloc / kMiB)}});
  }

  RgbaImage image;
  image.width = width;
  image.height = height;
  // Starting at 255 makes images without an alpha channel opaque, since nothing writes their
  // fourth byte.
  image.data.assign(static_cast<std::size_t>(output_bytes), 0xFF);
  SampleSink sink(*layout, image, map_r, map_g, map_b);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece_bytes));

  if (tiled) {
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
      for (std::uint32_t y = 0; y < height; y += th) {
        for (std::uint32_t x = 0; x < width; x += tw) {
          const ttile_t tile = TIFFComputeTile(tiff.get(), x, y, 0, static_cast<std::uint16_t>(plane));
          if (TIFFReadEncodedTile(tiff.get(), tile, buffer.data(), static_cast<tmsize_t>(buffer.size())) < 0) {
            return tl::unexpected(tiff_failure(messages, "tiff"));
          }
          put_block(Block{buffer.data(), row_bytes, x, y, tw, th, separate ? static_cast<std::int32_t>(plane) : -1},
                    *layout, sink, image);
        }
      }
    }
  } else {
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
      // Rows go upwards within each plane, the order TIFFReadScanline needs for compressed strips,
      // which it can only unpack from front to back.
      for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), buffer.data(), y, static_cast<std::uint16_t>(plane)) < 0) {
          if (messages.first.empty()) messages.ours = "Streifen unvollständig";
          return tl::unexpected(tiff_failure(messages, "tiff"));
        }
        put_block(Block{buffer.data(), row_bytes, 0, y, width, 1, separate ? static_cast<std::int32_t>(plane) : -1},
                  *layout, sink, image);
      }
    }
  }
  // Runs after all pieces are placed: with separate planes, alpha arrives only after the colours
  // it has to divide.
  if (layout->associated_alpha && (layout->mode == ColorMode::Rgba || layout->mode == ColorMode::GrayAlpha)) {
    unpremultiply(image);
  }
  return image;
}

}  // namespace veltro
