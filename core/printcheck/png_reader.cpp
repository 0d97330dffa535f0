// PNG through libpng. libpng reports errors by longjmp, so the frames that
// call setjmp hold nothing with a destructor; buffers live in the callers.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <png.h>

#include "printcheck/decode.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/meta.hpp"

namespace veltro {

namespace {

// Applies to reading the header, when the image size is not yet known and no limit can be derived
// from it.
constexpr png_alloc_size_t kHeaderMemoryLimit = 64 * 1024 * 1024;
// A floor for small pictures: 10 × 10 pixels would otherwise allow only 800 bytes, too little for
// ordinary chunks.
constexpr png_alloc_size_t kMinDecodeMemory = 1024 * 1024;
// Fewer, larger reads of the image data.
constexpr png_size_t kIdatReadSize = 64 * 1024;

// Serves as both the error pointer and the user chunk pointer of a read struct, so it must outlive
// that struct.
struct PngContext {
  char message[256] = {};  // ours, in German
  char library[256] = {};  // libpng's own text, for the log
  bool animated = false;
};

// Keeps libpng's English text apart from the message shown to the user, then jumps; returning from
// an error handler is not allowed.
void png_fail(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->library, sizeof ctx->library, "%s", message != nullptr ? message : "");
  std::snprintf(ctx->message, sizeof ctx->message, "%s", "Datei beschädigt oder nicht lesbar");
  png_longjmp(png, 1);
}

// Logs libpng's text only here, so a first header attempt that fails and is then made good leaves
// no warning.
PrintError png_failure(const PngContext& ctx) {
  if (ctx.library[0] != '\0') spdlog::warn("PNG-Bibliothek meldet: {}", ctx.library);
  return PrintError{PrintError::Decode{fmt::format("PNG: {}", ctx.message)}};
}
void png_quiet(png_structp, png_const_charp) {}

// APNG's control chunk is unknown to libpng; it is recognised here.
int png_user_chunk(png_structp png, png_unknown_chunkp chunk) {
  auto* ctx = static_cast<PngContext*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "acTL", 4) == 0) ctx->animated = true;
  // A positive value tells libpng that the chunk was handled, so it is not stored; a negative one
  // would be an error.
  return 1;
}

// Chunk names are given as five bytes each, with the closing zero, and the last argument counts
// names, not bytes. The colour profile is skipped on each call, the three text chunks only on
// request.
void ignore_chunks(png_structp png, bool text_too) {
  static const png_byte iccp[] = {'i', 'C', 'C', 'P', '\0'};
  static const png_byte text[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, iccp, 1);
  if (text_too) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text, 3);
}

// Our own limits come first (the pixel limit, the memory limit); libpng's
// default of a million pixels per side would refuse long strips within them.
void set_limits(png_structp png, png_alloc_size_t memory) {
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, memory);
  // Zero means no limit on the number of stored ancillary chunks.
  png_set_chunk_cache_max(png, 0);
}

struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  bool trns = false, srgb = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  // -1 stands for "no pHYs chunk" and equals none of libpng's unit codes, so the density test
  // fails without a separate flag.
  int phys_unit = -1;
  bool has_icc = false;
};

// Reads up to the image data; `out_icc` receives the profile while the read
// struct still owns it.
bool read_png_info(std::FILE* file, bool skip_iccp, PngContext* ctx, PngFacts* facts, std::string* out_icc) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, png_fail, png_quiet);
  if (png == nullptr) {
    // Set by hand because no error handler needs to have run when creation returns null.
    std::snprintf(ctx->message, sizeof ctx->message, "%s", "libpng nicht verfügbar");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(ctx->message, sizeof ctx->message, "%s", "libpng nicht verfügbar");
    return false;
  }
  // After a jump, `facts` and `ctx` may be partly filled; they belong to the caller, which resets
  // them before another attempt.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  set_limits(png, kHeaderMemoryLimit);
  if (skip_iccp) ignore_chunks(png, false);
  // Has to be registered before png_read_info, because that call walks the chunks. It stops at the
  // first image data, and APNG requires acTL to come before that.
  png_set_read_user_chunk_fn(png, ctx, png_user_chunk);
  png_init_io(png, file);
  png_read_info(png, info);
  facts->width = png_get_image_width(png, info);
  facts->height = png_get_image_height(png, info);
  facts->bit_depth = png_get_bit_depth(png, info);
  facts->color_type = png_get_color_type(png, info);
  facts->interlace = png_get_interlace_type(png, info);
  facts->trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  facts->srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  if (png_get_valid(png, info, PNG_INFO_pHYs) != 0) {
    png_get_pHYs(png, info, &facts->phys_x, &facts->phys_y, &facts->phys_unit);
  }
  png_charp icc_name = nullptr;
  int compression = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_len = 0;
  // `icc` points into memory owned by `info`, so the profile is copied before the struct is
  // destroyed.
  if (png_get_iCCP(png, info, &icc_name, &compression, &icc, &icc_len) != 0 && icc != nullptr) {
    // libpng calls are over here, so nothing jumps across the copy.
    facts->has_icc = true;
    out_icc->assign(reinterpret_cast<const char*>(icc), icc_len);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Reports how the file stores its pixels. Transparency from a tRNS chunk does not change the mode:
// a palette image with it stays Indexed and only gets has_alpha.
ColorMode png_color_mode(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return ColorMode::Gray;
    case PNG_COLOR_TYPE_PALETTE:
      return ColorMode::Indexed;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return ColorMode::GrayAlpha;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return ColorMode::Rgba;
    default:
      return ColorMode::Rgb;
  }
}

}  // namespace

// Reads the header in up to two attempts, the second without the colour profile. A picture whose
// profile chunk makes libpng fail thus still gets its size and density, only without icc_profile.
// If both fail, the error of the second attempt is returned.
tl::expected<ImageHeader, PrintError> read_png_header(const std::filesystem::path& path, std::uint64_t file_bytes) {
  PngContext ctx;
  PngFacts facts;
  std::string icc;
  std::string first_error;
  bool ok = false;
  for (const bool skip_iccp : {false, true}) {
    // Opened anew for each attempt, since the first has already moved the read position. A file
    // that cannot be opened ends the call at once.
    auto file = open_image_file(path);
    if (!file) return tl::unexpected(file.error());
    // Cleared so that no message, flag or profile of the failed attempt mixes with the next.
    ctx = PngContext{};
    facts = PngFacts{};
    icc.clear();
    ok = read_png_info(file->get(), skip_iccp, &ctx, &facts, &icc);
    if (ok) break;
  }
  if (!ok) return tl::unexpected(png_failure(ctx));

  ImageHeader header;
  header.format = ImageFormat::Png;
  header.width = facts.width;
  header.height = facts.height;
  header.file_bytes = file_bytes;
  header.bit_depth = static_cast<std::uint8_t>(facts.bit_depth);
  header.interlaced = facts.interlace == PNG_INTERLACE_ADAM7;
  header.color_mode = png_color_mode(facts.color_type);
  header.has_alpha = facts.trns || facts.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ||
                     facts.color_type == PNG_COLOR_TYPE_RGB_ALPHA;
  // Only densities per metre are usable: with an unknown unit, pHYs gives just the pixel's aspect
  // ratio. A zero on either axis leaves dpi empty.
  if (facts.phys_unit == PNG_RESOLUTION_METER && facts.phys_x != 0 && facts.phys_y != 0) {
    // An inch is 0.0254 m: 11811 pixels per metre give 299.9994 dpi. The raw integers are kept
    // alongside, because this value is not exact.
    header.dpi = HeaderDpi{facts.phys_x * 0.0254, facts.phys_y * 0.0254, DpiSource::PHYs};
    header.png_pixels_per_metre = std::pair{facts.phys_x, facts.phys_y};
  }
  if (facts.has_icc) header.icc_profile = std::move(icc);
  header.srgb_chunk = facts.srgb;
  header.animated = ctx.animated;
  return header;
}

namespace {

// Decodes into `rows` (one pointer per output row of width × 4 bytes) once
// the output geometry matches what the header promised.
struct PngOutput {
  // The layout libpng reports after its transforms, filled before any row is written so the caller
  // can explain a mismatch.
  png_uint_32 width = 0, height = 0;
  std::size_t rowbytes = 0;
  int channels = 0, bit_depth = 0;
};

// Returns false only when libpng failed. True means either that the rows were filled or that the
// geometry did not match and the rows were left untouched, so the caller must check `out` before
// using the pixels. `rows` needs expect_h pointers to expect_w × 4 bytes each.
bool png_decode_rows(std::FILE* file, PngContext* ctx, png_alloc_size_t memory, png_uint_32 expect_w,
                     png_uint_32 expect_h, png_bytepp rows, PngOutput* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, png_fail, png_quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  set_limits(png, memory);
  // Neither the profile nor the texts affect the pixels produced here, so a fault in them need not
  // stop the decoding.
  ignore_chunks(png, true);
  png_set_read_user_chunk_fn(png, ctx, png_user_chunk);
  png_init_io(png, file);
  png_read_info(png, info);
  // Only the transforms this file needs, so an RGBA8 image runs none per row;
  // libpng writes the expanded rows straight into the caller's buffer.
  const int color_type = png_get_color_type(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Expanding turns palette entries into RGB, a tRNS chunk into an alpha channel and grey of 1, 2
  // or 4 bits into 8 bits.
  if (color_type == PNG_COLOR_TYPE_PALETTE || trns || png_get_bit_depth(png, info) < 8) png_set_expand(png);
  // Keeps the high byte of each sample. The getter still gives the file's own depth here, as the
  // info struct changes only with png_read_update_info.
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  // Palette images carry the colour bit in their type, so only true grey types are converted.
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  // Left out when tRNS is present, because expanding already creates the alpha channel. An 8-bit
  // grey pixel of 80 ends up as 80, 80, 80, 255.
  if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !trns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Must be switched on before png_read_update_info, so that png_read_image combines all passes
  // into complete rows.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_set_compression_buffer_size(png, kIdatReadSize);
  // Applies the transforms to the info struct; the getters below then describe the output rows and
  // no longer the file.
  png_read_update_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->rowbytes = png_get_rowbytes(png, info);
  out->channels = png_get_channels(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  // Tested before a single row is written: the buffer was sized from an earlier read, and a file
  // replaced since then could have longer rows or more of them.
  if (out->width != expect_w || out->height != expect_h || out->channels != 4 || out->bit_depth != 8 ||
      out->rowbytes != std::size_t{expect_w} * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;  // the caller judges the geometry
  }
  // Nothing behind the image data is read, so trailing chunks have no influence on the result.
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// Expects the header that read_png_header gave for the same file, because its width and height fix
// the buffer before the file is opened again.
tl::expected<RgbaImage, PrintError> decode_png_rgba(const std::filesystem::path& path, const ImageHeader& header) {
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  // The bound is 2^60 pixels, so neither pixels × 4 nor the doubled byte count used for the memory
  // limit can overflow 64 bits.
  if (pixels >= (std::uint64_t{1} << 62) / 4) {
    return tl::unexpected(PrintError{PrintError::Decode{"Bild zu groß für den Speicher"}});
  }
  const std::uint64_t bytes = pixels * 4;
  // Matters where ptrdiff_t is narrower than 64 bits: a vector cannot hold more bytes than that
  // type can express.
  if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    return tl::unexpected(PrintError{PrintError::Decode{"PNG: Puffergröße nicht darstellbar"}});
  }
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());

  // Grows with the picture: 4000 × 3000 pixels take 48,000,000 bytes and allow 96,000,000 per
  // chunk.
  const png_alloc_size_t memory =
      static_cast<png_alloc_size_t>(std::max<std::uint64_t>(2 * bytes, kMinDecodeMemory));
  RgbaImage image;
  image.width = header.width;
  image.height = header.height;
  // Sized before the row pointers are taken; resizing it later would leave them dangling.
  image.data.resize(static_cast<std::size_t>(bytes));
  std::vector<png_bytep> rows(header.height);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    rows[y] = image.data.data() + std::size_t{y} * header.width * 4;
  }
  PngContext ctx;
  PngOutput out;
  if (!png_decode_rows(file->get(), &ctx, memory, header.width, header.height, rows.data(), &out)) {
    return tl::unexpected(png_failure(ctx));
  }
  // The rows are untouched when the layout differs, so without these two checks an all-zero
  // picture would be returned as a success.
  if (out.channels != 4 || out.bit_depth != 8) {
    return tl::unexpected(PrintError{
        PrintError::Decode{fmt::format("PNG-Ausgabeformat {}/{} unerwartet", out.channels, out.bit_depth)}});
  }
  if (out.width != header.width || out.height != header.height || out.rowbytes != std::size_t{header.width} * 4) {
    return tl::unexpected(PrintError{PrintError::Decode{"PNG: Pixelzahl passt nicht zur Kopfzeile"}});
  }
  return image;
}

}  // namespace veltro
