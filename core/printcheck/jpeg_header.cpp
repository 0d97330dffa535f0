// The JPEG header by our own marker walk: libjpeg would read the whole
// header chain and every APP segment into memory of its own choosing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "printcheck/image_file.hpp"
#include "printcheck/meta.hpp"
#include "printcheck/unsupported_variant.hpp"

namespace veltro {

namespace {

// Upper limit of what is read from the file. A segment that runs past it looks the same as one in
// a truncated file and is reported as damaged.
constexpr std::size_t kJpegHeadBytes = 4 * 1024 * 1024;
// Bounds the work on a directory that claims up to 65535 entries.
constexpr std::size_t kExifMaxEntries = 200;

PrintError damaged() { return PrintError{PrintError::Decode{"JPEG-Kopf beschädigt"}}; }

// No bounds check here: callers must prove the index first. The cast matters where char is signed,
// since 0xFF would otherwise compare as -1.
std::uint8_t byte_at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }
std::uint16_t be16(std::string_view b, std::size_t i) {
  return static_cast<std::uint16_t>((byte_at(b, i) << 8) | byte_at(b, i + 1));
}

struct ExifReader {
  std::string_view data;
  bool little = false;

  std::uint16_t u16(std::size_t i) const {
    const auto a = static_cast<std::uint16_t>(byte_at(data, i));
    const auto b = static_cast<std::uint16_t>(byte_at(data, i + 1));
    return little ? static_cast<std::uint16_t>(a | (b << 8)) : static_cast<std::uint16_t>((a << 8) | b);
  }
  // Built from two 16-bit halves, the low one first in little-endian data: 2A 01 00 00 then reads
  // as 298.
  std::uint32_t u32(std::size_t i) const {
    const std::uint32_t hi = u16(little ? i + 2 : i);
    const std::uint32_t lo = u16(little ? i : i + 2);
    return (hi << 16) | lo;
  }
  // Type 5 is a rational, whose entry holds only an offset to eight bytes elsewhere: numerator,
  // then denominator. 3000 over 10 gives 300.
  std::optional<double> rational(std::size_t entry) const {
    if (u16(entry + 2) != 5) return std::nullopt;
    const std::uint64_t v = u32(entry + 8);
    // The offset is held in 64 bits, so adding 8 cannot wrap around and pass the check.
    if (v + 8 > data.size()) return std::nullopt;
    const std::uint32_t num = u32(static_cast<std::size_t>(v));
    const std::uint32_t den = u32(static_cast<std::size_t>(v + 4));
    if (den == 0) return std::nullopt;
    return static_cast<double>(num) / static_cast<double>(den);
  }
};

}  // namespace

std::optional<std::pair<double, double>> read_exif_resolution(std::string_view tiff) {
  if (tiff.size() < 2) return std::nullopt;
  ExifReader rd{tiff};
  if (tiff.substr(0, 2) == "II") {
    rd.little = true;
  } else if (tiff.substr(0, 2) != "MM") {
    return std::nullopt;
  }
  // The order of the tests guards the reads: four bytes before the 42 is read, eight before the
  // directory offset is.
  if (tiff.size() < 4 || rd.u16(2) != 42 || tiff.size() < 8) return std::nullopt;
  const std::uint64_t o = rd.u32(4);
  if (o + 2 > tiff.size()) return std::nullopt;
  const std::size_t count = rd.u16(static_cast<std::size_t>(o));
  if (count == 0) return std::nullopt;
  // Whole 12-byte entries that fit behind the count field: 50 bytes with the directory at 8 leave
  // 40, so 3 entries.
  const std::uint64_t fitting = (tiff.size() - o - 2) / 12;
  std::optional<double> x, y;
  // Inches, unless the directory names another unit.
  std::uint16_t unit = 2;
  for (std::size_t i = 0; i < std::min(count, kExifMaxEntries); ++i) {
    // A directory that promises more entries than the data holds gives no resolution, even if both
    // values were already found.
    if (i >= fitting) return std::nullopt;
    const std::size_t entry = static_cast<std::size_t>(o + 2 + 12 * i);
    switch (rd.u16(entry)) {
      case 282:
        x = rd.rational(entry);
        break;
      case 283:
        y = rd.rational(entry);
        break;
      case 296:
        unit = rd.u16(entry + 8);
        break;
      default:
        break;
    }
  }
  if (!x || !y || !(*x > 0.0) || !(*y > 0.0)) return std::nullopt;
  // Unit 3 is per centimetre: 118 becomes 299.72 per inch.
  if (unit == 3) return std::pair{*x * 2.54, *y * 2.54};
  return std::pair{*x, *y};
}

// Walks the segments up to the end marker or the first scan and collects density, profile chunks
// and frame data. The result is assembled only afterwards, so the order of the segments in the
// file does not decide which density wins.
tl::expected<ImageHeader, PrintError> parse_jpeg_header(std::string_view b, std::uint64_t file_bytes) {
  using namespace std::string_view_literals;
  if (b.size() < 4 || byte_at(b, 0) != 0xFF || byte_at(b, 1) != 0xD8) return tl::unexpected(damaged());

  struct Jfif {
    std::uint8_t unit;
    std::uint16_t x, y;
  };
  struct IccChunk {
    std::uint8_t seq;
    std::string_view data;
  };
  std::optional<Jfif> jfif;
  // Plain values rather than an optional pair: GCC's flow analysis sees
  // the pair's members as maybe uninitialised when copying it out.
  bool has_exif = false;
  double exif_x = 0.0, exif_y = 0.0;
  std::vector<IccChunk> icc;
  std::uint8_t precision = 0;
  std::uint16_t width = 0, height = 0;
  std::uint8_t components = 0;
  bool progressive = false;

  std::size_t p = 2;
  // Four bytes cover a marker and its length field.
  while (p + 4 <= b.size()) {
    if (byte_at(b, p) != 0xFF) return tl::unexpected(damaged());
    const std::uint8_t m = byte_at(b, p + 1);
    // A marker may be preceded by extra 0xFF fill bytes; advancing by one tries the next byte as
    // the marker code.
    if (m == 0xFF) {
      p += 1;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) break;
    // The length counts its own two bytes but not the marker: a length of 16 means a payload of 14
    // and a step of 18.
    const std::size_t len = be16(b, p + 2);
    if (len < 2 || p + 2 + len > b.size()) return tl::unexpected(damaged());
    const std::string_view payload = b.substr(p + 4, len - 2);
    if (m == 0xE0) {
      if (payload.size() >= 12 && payload.substr(0, 5) == "JFIF\0"sv) {
        jfif = Jfif{byte_at(payload, 7), be16(payload, 8), be16(payload, 10)};
      }
    } else if (m == 0xE1) {
      if (payload.size() >= 6 && payload.substr(0, 6) == "Exif\0\0"sv) {
        const auto density = read_exif_resolution(payload.substr(6));
        has_exif = density.has_value();
        if (density) {
          exif_x = density->first;
          exif_y = density->second;
        }
      }
    } else if (m == 0xE2) {
      // Behind the 12-byte signature come the chunk number and the chunk count; the profile data
      // starts at 14.
      if (payload.size() >= 15 && payload.substr(0, 12) == "ICC_PROFILE\0"sv) {
        icc.push_back({byte_at(payload, 12), payload.substr(14)});
      }
    } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // C4, C8 and CC lie within the frame range but do not start a frame, so they are excluded
      // above. The frame stores its height before its width.
      if (payload.size() >= 6) {
        precision = byte_at(payload, 0);
        height = be16(payload, 1);
        width = be16(payload, 3);
        components = byte_at(payload, 5);
        progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      }
    }
    p += 2 + len;
  }

  if (width == 0 || height == 0 || components == 0) return tl::unexpected(damaged());

  ImageHeader header;
  header.format = ImageFormat::Jpeg;
  header.width = width;
  header.height = height;
  header.file_bytes = file_bytes;
  // Unit 0 gives only an aspect ratio, so such a JFIF density is passed over in favour of Exif.
  // Unit 2 is per centimetre: 120 becomes 304.8.
  if (jfif && jfif->x != 0 && jfif->y != 0 && (jfif->unit == 1 || jfif->unit == 2)) {
    const double f = jfif->unit == 2 ? 2.54 : 1.0;
    header.dpi = HeaderDpi{jfif->x * f, jfif->y * f, DpiSource::Jfif};
  } else if (has_exif) {
    header.dpi = HeaderDpi{exif_x, exif_y, DpiSource::Exif};
  }
  if (!icc.empty()) {
    // Chunks are joined by number, not by position in the file; the stable sort keeps file order
    // among equal numbers.
    std::stable_sort(icc.begin(), icc.end(), [](const IccChunk& a, const IccChunk& c) { return a.seq < c.seq; });
    std::string profile;
    for (const IccChunk& chunk : icc) profile.append(chunk.data);
    header.icc_profile = std::move(profile);
  }
  switch (components) {
    case 1:
      header.color_mode = ColorMode::Gray;
      break;
    case 3:
      header.color_mode = ColorMode::Rgb;
      break;
    case 4:
      header.color_mode = ColorMode::Cmyk;
      break;
    default:
      return tl::unexpected(
          unsupported_variant(fmt::format("JPEG mit {} Komponenten wird nicht unterstützt", components)));
  }
  header.bit_depth = precision;
  header.interlaced = progressive;
  return header;
}

tl::expected<ImageHeader, PrintError> read_jpeg_header(const std::filesystem::path& path, std::uint64_t file_bytes) {
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());
  std::string head(kJpegHeadBytes, '\0');
  const std::size_t n = std::fread(head.data(), 1, head.size(), file->get());
  // A short read is normal for a small file; only the stream's error flag makes it a failure.
  if (n < head.size() && std::ferror(file->get()) != 0) return tl::unexpected(image_read_error(path));
  head.resize(n);
  return parse_jpeg_header(head, file_bytes);
}

}  // namespace veltro
