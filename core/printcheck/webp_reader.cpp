// WebP through libwebp, an animation's first frame through its demuxer. The
// ICC chunk is found by our own walk over the RIFF chunks, which reads only
// chunk headers and the profile itself.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "printcheck/decode.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/meta.hpp"

namespace veltro {

namespace {

constexpr std::size_t kWebpHeadBytes = 64;
// Limits what a size field in the file can make read_webp_icc allocate.
constexpr std::uint32_t kMaxIccBytes = 64 * 1024 * 1024;
// Bounds the walk, so a file made of many small chunks cannot keep it busy.
constexpr int kMaxChunksBeforeIcc = 8;

std::string_view status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "zu wenig Speicher";
    case VP8_STATUS_INVALID_PARAM:
      return "ungültiger Parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "Datenstrom beschädigt";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "nicht unterstützte Eigenschaft";
    case VP8_STATUS_SUSPENDED:
      return "unterbrochen";
    case VP8_STATUS_USER_ABORT:
      return "abgebrochen";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "Datei unvollständig";
    default:
      return "unbekannter Fehler";
  }
}

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 10 02 00 00 (hex)
// gives 528.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The ICCP chunk of an extended file; any fault gives none.
std::optional<std::string> read_webp_icc(std::FILE* file) {
  // Skips the 12 bytes of "RIFF", file size and "WEBP". The seek is absolute, so it does not
  // matter how far the caller has already read.
  if (std::fseek(file, 12, SEEK_SET) != 0) return std::nullopt;
  for (int i = 0; i < kMaxChunksBeforeIcc; ++i) {
    unsigned char head[8];
    if (std::fread(head, 1, 8, file) != 8) return std::nullopt;
    const std::uint32_t size = le32(head + 4);
    if (std::equal(head, head + 4, "ICCP")) {
      // Checked before the string is created, as the size comes straight from the file.
      if (size == 0 || size > kMaxIccBytes) return std::nullopt;
      std::string profile(size, '\0');
      if (std::fread(profile.data(), 1, size, file) != size) return std::nullopt;
      return profile;
    }
    // Image data comes after the profile; none was stored.
    if (std::equal(head, head + 4, "VP8 ") || std::equal(head, head + 4, "VP8L") ||
        std::equal(head, head + 4, "ANIM")) {
      return std::nullopt;
    }
    // RIFF pads chunks to an even length without counting the pad byte: a chunk of size 5 is
    // skipped with 6.
    const long skip = static_cast<long>(size) + static_cast<long>(size & 1U);
    if (std::fseek(file, skip, SEEK_CUR) != 0) return std::nullopt;
  }
  return std::nullopt;
}

PrintError decode_failure(VP8StatusCode status) {
  // Memory that ran out is no fault of the file.
  if (status == VP8_STATUS_OUT_OF_MEMORY) return PrintError{PrintError::OutOfMemory{}};
  return PrintError{PrintError::Decode{fmt::format("webp: {}", status_text(status))}};
}

// The first frame of an animation on its canvas, the rest transparent: the
// first frame is drawn onto an empty canvas, so neither blending nor the
// background colour changes it. `image` is the zeroed canvas.
tl::expected<void, PrintError> decode_first_frame(const std::vector<std::uint8_t>& bytes, RgbaImage& image) {
  // Only points at `bytes`; the demuxer and the frame's fragment read from there, so the vector
  // must stay unchanged until decoding is done.
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), &WebPDemuxDelete);
  if (!demux) return tl::unexpected(PrintError{PrintError::Decode{"webp: Animation beschädigt"}});
  WebPIterator frame;
  // Frames are numbered from 1; 0 would mean the last one.
  if (WebPDemuxGetFrame(demux.get(), 1, &frame) == 0) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Animation ohne Bild"}});
  }
  // Declared after the demuxer, so it is released before the demuxer it belongs to is deleted.
  std::unique_ptr<WebPIterator, decltype(&WebPDemuxReleaseIterator)> release(&frame, &WebPDemuxReleaseIterator);
  // The decoder writes straight into the canvas, so the frame must lie wholly inside it: x offset
  // 100 with width 60 is refused on a canvas 150 wide. The sums use 64 bits and cannot wrap.
  if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
      std::uint64_t{static_cast<std::uint32_t>(frame.x_offset)} + static_cast<std::uint32_t>(frame.width) > image.width ||
      std::uint64_t{static_cast<std::uint32_t>(frame.y_offset)} + static_cast<std::uint32_t>(frame.height) > image.height) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Bild liegt außerhalb der Fläche"}});
  }
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Dekoder nicht verfügbar"}});
  }
  const std::size_t stride = std::size_t{image.width} * 4;
  // Byte position of the frame's top left pixel: on a canvas 100 wide the stride is 400, so a
  // frame at (10, 2) starts at 2 × 400 + 40 = 840.
  const std::size_t offset = static_cast<std::size_t>(frame.y_offset) * stride + static_cast<std::size_t>(frame.x_offset) * 4;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.data.data() + offset;
  // The stride is that of the canvas, not of the frame, so each decoded row lands below the
  // previous one and the pixels beside the frame stay zero.
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = image.data.size() - offset;
  const VP8StatusCode decoded = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  // Frees only what libwebp allocated itself; the external pixels remain with `image`. It runs
  // before the status check so that failures release it too.
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return tl::unexpected(decode_failure(decoded));
  return {};
}

}  // namespace

// Takes everything except the profile from the first bytes of the file; no pixels are decoded. A
// short file is fine as long as libwebp finds its features in the `n` bytes read.
tl::expected<ImageHeader, PrintError> read_webp_header(const std::filesystem::path& path, std::uint64_t file_bytes) {
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());
  unsigned char head[kWebpHeadBytes];
  const std::size_t n = std::fread(head, 1, sizeof head, file->get());
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(head, n, &features);
  if (status != VP8_STATUS_OK) {
    return tl::unexpected(PrintError{PrintError::Decode{fmt::format("WebP: {}", status_text(status))}});
  }
  ImageHeader header;
  header.format = ImageFormat::Webp;
  // libwebp reports signed sizes; a negative one becomes 0 instead of a huge unsigned number.
  header.width = static_cast<std::uint32_t>(std::max(features.width, 0));
  header.height = static_cast<std::uint32_t>(std::max(features.height, 0));
  header.file_bytes = file_bytes;
  header.has_alpha = features.has_alpha != 0;
  header.color_mode = header.has_alpha ? ColorMode::Rgba : ColorMode::Rgb;
  header.bit_depth = 8;
  // An animation is told apart here so that the rules can refuse it.
  header.animated = features.has_animation != 0;
  // Byte 20 is the flags byte of an extended file, after 12 bytes of RIFF header and 8 of chunk
  // header, and 0x20 is its ICC bit. Hence at least 21 bytes must have been read. A profile that
  // cannot be read leaves the header valid without one.
  if (n >= 21 && std::equal(head + 12, head + 16, "VP8X") && (head[20] & 0x20U) != 0) {
    header.icc_profile = read_webp_icc(file->get());
  }
  return header;
}

// Loads the file, checks its size against the header, then decodes directly into the output
// pixels, so no second copy of the image is needed. Animations take the path through
// decode_first_frame.
tl::expected<RgbaImage, PrintError> decode_webp_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc) {
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());
  // The whole file: the budget check of the caller bounds its size.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header.file_bytes));
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file->get());
  // A short read without a stream error means the file has become shorter. The buffer is then cut
  // to what arrived, and libwebp judges whether that is enough.
  if (n < bytes.size() && std::ferror(file->get()) != 0) return tl::unexpected(image_read_error(path));
  bytes.resize(n);

  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Dekoder nicht verfügbar"}});
  }
  const VP8StatusCode probed = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (probed != VP8_STATUS_OK) return tl::unexpected(decode_failure(probed));
  if (static_cast<std::uint32_t>(config.input.width) != header.width ||
      static_cast<std::uint32_t>(config.input.height) != header.height) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Bildgröße passt nicht zur Kopfzeile"}});
  }
  // Widened to 64 bits before multiplying, as the product of two 32-bit sizes can exceed 32 bits.
  // The limit is compared with the output alone, without the file bytes already held.
  const std::uint64_t out_bytes = std::uint64_t{header.width} * header.height * 4;
  if (out_bytes > max_alloc) {
    return tl::unexpected(PrintError{PrintError::Decode{"webp: Bild zu groß für den Speicher"}});
  }
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  // The new bytes are zero, and decode_first_frame relies on that: what the frame does not cover
  // stays transparent.
  image.data.resize(static_cast<std::size_t>(out_bytes));
  // WebPDecode refuses animated files, so these have to go through the demuxer.
  if (config.input.has_animation != 0) {
    if (auto drawn = decode_first_frame(bytes, image); !drawn) return tl::unexpected(std::move(drawn.error()));
    return image;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.data.data();
  config.output.u.RGBA.stride = static_cast<int>(header.width * 4);
  config.output.u.RGBA.size = image.data.size();
  const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
  // Leaves image.data alone, since it was passed as external memory.
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return tl::unexpected(decode_failure(decoded));
  return image;
}

}  // namespace veltro
