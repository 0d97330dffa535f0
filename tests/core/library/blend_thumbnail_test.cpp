/*
 * Builds small .blend files in memory and checks what blend_preview makes of them. put_u32 and
 * put_block write numbers and blocks in one of three layouts, blend_file sets the file header
 * before a list of blocks, and gzip can wrap the result. The first test expects the same upright 2
 * × 3 picture from each layout and from a compressed file. The second feeds in damaged, cut or
 * oversized files and expects no image.
 */
#include "library/blend_thumbnail.hpp"

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace veltro::library {
namespace {

// The layouts differ in byte order and in the size of a block header: 20 bytes for ClassicBig4, 24
// for ClassicLittle8 and 32 for Current, as put_block adds them up.
enum class Layout { ClassicBig4, ClassicLittle8, Current };

void put_u32(std::string& out, std::uint32_t v, bool little) {
  for (int k = 0; k < 4; ++k) {
    // For v = 2 the big-endian shifts are 24, 16, 8, 0 and give 00 00 00 02; the little-endian
    // ones are 0, 8, 16, 24 and give 02 00 00 00.
    const int shift = little ? 8 * k : 8 * (3 - k);
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// One block header and its data, in the layout's own form.
void put_block(std::string& out, Layout layout, std::string_view code, const std::string& data) {
  const bool little = layout != Layout::ClassicBig4;
  out.append(code);
  if (layout == Layout::Current) {
    // Here the length follows 12 other bytes and is 8 bytes wide, while the classic layouts store
    // 4 bytes right after the code.
    out.append(12, '\0');
    std::uint64_t length = data.size();
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>((length >> (8 * k)) & 0xFF));
    out.append(8, '\0');
  } else {
    put_u32(out, static_cast<std::uint32_t>(data.size()), little);
    out.append(layout == Layout::ClassicLittle8 ? 16 : 12, '\0');  // old pointer, sdna index, count
  }
  out.append(data);
}

// A 2 × 3 thumbnail whose stored rows run bottom to top: row r holds red = r.
std::string test_block_data(bool little, std::uint32_t width = 2, std::uint32_t height = 3) {
  std::string data;
  put_u32(data, width, little);
  put_u32(data, height, little);
  // Widths above 16 get no pixels, so the 5000 × 1 case consists of its two size fields alone.
  for (std::uint32_t stored = 0; stored < height && width <= 16; ++stored) {
    // The list form of std::string keeps the zero bytes; a C string would end at the first one.
    for (std::uint32_t x = 0; x < width; ++x) data += std::string{static_cast<char>(stored), 0, 0, '\xff'};
  }
  return data;
}

std::string blend_file(Layout layout, const std::vector<std::pair<std::string, std::string>>& blocks) {
  std::string out;
  switch (layout) {
    case Layout::ClassicBig4: out = "BLENDER_V279"; break;
    case Layout::ClassicLittle8: out = "BLENDER-v279"; break;
    // This header is 17 characters long and the classic ones 12, so the first block starts at a
    // different offset.
    case Layout::Current: out = "BLENDER17-01v0500"; break;
  }
  for (const auto& [code, data] : blocks) put_block(out, layout, code, data);
  return out;
}

std::string gzip(const std::string& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after deflateInit2, so it takes the chosen settings into account. With
  // that much room a single deflate call with Z_FINISH completes the stream.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(BlendPreview, EveryLayoutYieldsItsThumbnailUpright) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Forty bytes of another block stand before TEST, so the reader has to step over them by the
  // stored length.
  const std::string filler(40, 'x');
  const Case cases[] = {
      {"classic big-endian", blend_file(Layout::ClassicBig4, {{"REND", filler}, {"TEST", test_block_data(false)}})},
      {"classic 8-byte pointers", blend_file(Layout::ClassicLittle8, {{"GLOB", filler}, {"TEST", test_block_data(true)}})},
      {"current", blend_file(Layout::Current, {{"REND", filler}, {"TEST", test_block_data(true)}})},
      {"gzip", gzip(blend_file(Layout::ClassicLittle8, {{"TEST", test_block_data(true)}}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = blend_preview(c.bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 3u);
    // The top row is the one stored last.
    EXPECT_EQ(image->data[0], 2);
    // A row is 2 pixels of 4 bytes, so offset 16 is the start of the bottom row, which was stored
    // first with red 0.
    EXPECT_EQ(image->data[2 * 4 * 2], 0);
    EXPECT_EQ(image->data[3], 0xFF);
  }
}

TEST(BlendPreview, UnusableFilesHaveNone) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string cut = blend_file(Layout::ClassicLittle8, {{"TEST", test_block_data(true)}});
  // The block holds 8 bytes of size fields and 24 of pixels. After the cut 19 pixel bytes are
  // left, while its header still announces 32 bytes in all.
  cut.resize(cut.size() - 5);
  std::string many;
  {
    // These empty blocks use up the whole header allowance, so the good TEST block comes one
    // header too late.
    std::vector<std::pair<std::string, std::string>> blocks(kBlendMaxHeaders, {"DATA", ""});
    blocks.emplace_back("TEST", test_block_data(true));
    many = blend_file(Layout::ClassicLittle8, blocks);
  }
  std::string negative = "BLENDER17-01v0500";
  // Eight FF bytes in the length field are -1 when read as a signed number.
  negative += "TEST" + std::string(12, '\0') + std::string(8, '\xff') + std::string(8, '\0');
  // The DNA1 and ENDB rows have a usable TEST block behind the code that ends the search; a reader
  // that went on would find an image and fail the test.
  const Case cases[] = {
      {"empty", ""},
      {"not blender", std::string("NOTBLENDERFILE___")},
      {"too short", std::string("BLENDER-v27")},
      {"DNA1 first", blend_file(Layout::ClassicLittle8, {{"DNA1", "x"}, {"TEST", test_block_data(true)}})},
      {"ENDB first", blend_file(Layout::Current, {{"ENDB", ""}, {"TEST", test_block_data(true)}})},
      {"too wide", blend_file(Layout::ClassicLittle8, {{"TEST", test_block_data(true, 5000, 1)}})},
      {"truncated pixels", cut},
      {"beyond 4000 headers", many},
      {"negative length", negative},
      {"broken gzip", std::string("\x1f\x8b garbage", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(blend_preview(c.bytes));
  }
}

}  // namespace
}  // namespace veltro::library
