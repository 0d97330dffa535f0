/*
 * Extracts the preview image embedded in the bytes of a .blend file. blend_preview inflates gzip
 * data first, then thumbnail_of checks the file header and steps from block to block until it
 * meets a TEST block, whose pixels it copies out with the top row first. Lengths read from the
 * data are checked against what remains before they are used, so damaged input ends in an empty
 * result. The image owns its pixels and does not depend on the input afterwards.
 */
#include "library/blend_thumbnail.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <zlib.h>

namespace veltro::library {

namespace {

bool is_gzip(std::string_view bytes) {
  // Without the casts, 0x8B would be negative where char is signed and never match.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

// Inflates up to kBlendMaxInflated bytes; a damaged stream gives none. A
// stream cut off at the limit counts as read.
std::optional<std::string> inflate_gzip(std::string_view bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out;
  out.resize(std::min<std::size_t>(kBlendMaxInflated, std::max<std::size_t>(bytes.size() * 4, 1 << 16)));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  std::size_t produced = 0;
  int rc = Z_OK;
  while (true) {
    if (produced == out.size()) {
      // rc still holds a non-error code from the last call here, so the partial output passes the
      // check after the loop.
      if (out.size() >= kBlendMaxInflated) break;
      out.resize(std::min(kBlendMaxInflated, out.size() * 2));
    }
    // Set anew on each pass because resize may have moved the buffer.
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT32_MAX);
    stream.avail_out = static_cast<uInt>(room);
    rc = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    // Damaged data, or a stream that needs a dictionary, leaves here and is turned into an empty
    // result below. Z_BUF_ERROR only means no progress was possible.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated: keep what came out
  }
  inflateEnd(&stream);
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;
  out.resize(produced);
  return out;
}

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 01 00 00 00
// is 1 when little is true and 0x01000000 otherwise.
std::uint32_t read_u32(const unsigned char* p, bool little) {
  if (little) return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24;
}

std::int64_t read_i64_le(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return static_cast<std::int64_t>(v);
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::optional<RgbaImage> thumbnail_of(std::string_view data) {
  if (data.size() < 17 || data.substr(0, 7) != "BLENDER") return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t header_length = 12;
  std::size_t block_header = 0;
  bool little = false;
  // Two digits after the magic mark the newer header and give its length: "BLENDER17-01v0500" has
  // 17 bytes and its byte order mark at index 12. The older "BLENDER-v300" has 12 bytes, with the
  // pointer size at index 7 and the byte order at index 8.
  const bool current = is_digit(bytes[7]) && is_digit(bytes[8]);
  if (current) {
    header_length = static_cast<std::size_t>((bytes[7] - '0') * 10 + (bytes[8] - '0'));
    block_header = 32;
    little = bytes[12] == 'v';
  } else {
    // A '-' means 8-byte pointers; the old address in each block header then takes 4 bytes more.
    block_header = bytes[7] == '-' ? 24 : 20;
    little = bytes[8] == 'v';
  }

  std::size_t at = header_length;
  for (std::size_t walked = 0; walked < kBlendMaxHeaders; ++walked) {
    // The first test keeps the subtraction from wrapping, since a header length of up to 99 can
    // exceed the data.
    if (at > data.size() || data.size() - at < block_header) return std::nullopt;
    const unsigned char* head = bytes + at;
    const std::string_view code(reinterpret_cast<const char*>(head), 4);
    std::uint64_t length = 0;
    if (current) {
      const std::int64_t signed_length = read_i64_le(head + 16);
      if (signed_length < 0) return std::nullopt;
      length = static_cast<std::uint64_t>(signed_length);
    } else {
      length = read_u32(head + 4, little);
    }
    if (code == "DNA1" || code == "ENDB") return std::nullopt;
    const std::size_t data_at = at + block_header;
    if (code == "TEST") {
      if (length < 8 || length > data.size() - data_at) return std::nullopt;
      const std::uint32_t width = read_u32(bytes + data_at, little);
      const std::uint32_t height = read_u32(bytes + data_at + 4, little);
      // Bounding both edges first also bounds the allocation below. A 128 by 128 image needs 65536
      // pixel bytes, so its block must hold at least 65544 with the two sizes; extra bytes are
      // ignored.
      if (width < 1 || width > kBlendMaxEdge || height < 1 || height > kBlendMaxEdge) return std::nullopt;
      const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
      if (length < 8 + pixel_bytes) return std::nullopt;
      RgbaImage image;
      image.width = width;
      image.height = height;
      image.data.resize(static_cast<std::size_t>(pixel_bytes));
      const std::size_t stride = std::size_t{width} * 4;
      const unsigned char* pixels = bytes + data_at + 8;
      // Blender stores the bottom row first.
      for (std::uint32_t row = 0; row < height; ++row) {
        // With a height of 128, output row 0 comes from stored row 127.
        std::memcpy(image.data.data() + row * stride, pixels + std::size_t{height - 1 - row} * stride, stride);
      }
      return image;
    }
    if (length > data.size() - data_at) return std::nullopt;  // also keeps the next position from overflowing
    at = data_at + static_cast<std::size_t>(length);
  }
  // Reached when kBlendMaxHeaders blocks have been passed without finding a preview.
  return std::nullopt;
}

}  // namespace

std::optional<RgbaImage> blend_preview(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (is_gzip(bytes)) {
    auto inflated = inflate_gzip(bytes);
    if (!inflated) return std::nullopt;
    return thumbnail_of(*inflated);
  }
  return thumbnail_of(bytes);
}

}  // namespace veltro::library
