// JPEG pixels through libjpeg-turbo. Its errors arrive by longjmp; the frame
// that calls setjmp holds only plain data, the output buffer lives above it.

#include <csetjmp>
#include <cstdio>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <jpeglib.h>
#include <jerror.h>

#include "printcheck/decode.hpp"
#include "printcheck/image_file.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

struct JpegErrors {
  jpeg_error_mgr base;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];   // ours, in German
  char library[JMSG_LENGTH_MAX];   // libjpeg's own text, for the log
  bool out_of_memory = false;
};

// Our words for what libjpeg reports; its English text only goes to the log.
const char* jpeg_reason(int code) {
  switch (code) {
    case JERR_NO_SOI: return "keine JPEG-Datei";
    case JERR_OUT_OF_MEMORY: return "zu wenig Speicher zum Dekodieren";
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF: return "Datei endet vor dem Ende der Bilddaten";
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: return "Bilddaten beschädigt oder unvollständig";
    default: return "Datei beschädigt oder nicht lesbar";
  }
}

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->library);
  std::snprintf(errors->message, sizeof errors->message, "%s", jpeg_reason(cinfo->err->msg_code));
  errors->out_of_memory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  std::longjmp(errors->jump, 1);
}

// Warnings about the image data itself end the decode: libjpeg would fill
// what it could not read with grey and call that a picture. Warnings about
// metadata, or bytes between segments, leave the pixels whole.
void jpeg_message(j_common_ptr cinfo, int level) {
  if (level != -1) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: jpeg_fail(cinfo);
    default: return;
  }
}

// A crafted progressive file can hold many thousands of scans, each of which
// walks the whole coefficient buffer again.
void jpeg_count_scans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "mehr als %d Scans", kMaxJpegScans);
    std::longjmp(errors->jump, 1);
  }
}

enum class JpegOutcome { Ok, Failed, WrongSize };

// libjpeg's size of a picture decoded at 1/denom.
std::uint32_t scaled_side(std::uint32_t side, unsigned denom) { return (side + denom - 1) / denom; }

JpegOutcome jpeg_decode_into(std::FILE* file, JpegErrors* errors, std::uint64_t max_alloc, std::uint32_t width,
                             std::uint32_t height, unsigned denom, std::uint8_t* out) {
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors->base);
  errors->base.error_exit = jpeg_fail;
  errors->base.emit_message = jpeg_message;
  errors->progress.progress_monitor = jpeg_count_scans;
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::Failed;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &errors->progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(max_alloc > LONG_MAX ? LONG_MAX : max_alloc);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width != width || cinfo.image_height != height) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::WrongSize;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != scaled_side(width, denom) || cinfo.output_height != scaled_side(height, denom)) {
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::WrongSize;
  }
  const std::size_t stride = std::size_t{cinfo.output_width} * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return JpegOutcome::Ok;
}

}  // namespace

tl::expected<RgbaImage, PrintError> decode_jpeg_rgba_reduced(const std::filesystem::path& path,
                                                             const ImageHeader& header, std::uint64_t max_alloc,
                                                             std::uint32_t min_width, std::uint32_t min_height) {
  // The DCT can skip detail while decoding: the largest reduction that still
  // leaves at least the wanted size.
  unsigned denom = 1;
  for (unsigned d : {8U, 4U, 2U}) {
    if (scaled_side(header.width, d) >= min_width && scaled_side(header.height, d) >= min_height) {
      denom = d;
      break;
    }
  }
  auto file = open_image_file(path);
  if (!file) return tl::unexpected(file.error());
  RgbaImage image;
  image.width = scaled_side(header.width, denom);
  image.height = scaled_side(header.height, denom);
  image.data.resize(static_cast<std::size_t>(std::uint64_t{image.width} * image.height * 4));
  JpegErrors errors{};
  switch (jpeg_decode_into(file->get(), &errors, max_alloc, header.width, header.height, denom, image.data.data())) {
    case JpegOutcome::Ok:
      return image;
    case JpegOutcome::WrongSize:
      return tl::unexpected(PrintError{PrintError::Decode{"jpeg: Bildgröße passt nicht zur Kopfzeile"}});
    case JpegOutcome::Failed:
      break;
  }
  if (errors.library[0] != '\0') spdlog::warn("JPEG-Bibliothek meldet für {}: {}", path_text(path), errors.library);
  // Memory that ran out is no fault of the file.
  if (errors.out_of_memory) return tl::unexpected(PrintError{PrintError::OutOfMemory{}});
  return tl::unexpected(PrintError{PrintError::Decode{fmt::format("jpeg: {}", errors.message)}});
}

tl::expected<RgbaImage, PrintError> decode_jpeg_rgba(const std::filesystem::path& path, const ImageHeader& header,
                                                     std::uint64_t max_alloc) {
  return decode_jpeg_rgba_reduced(path, header, max_alloc, header.width, header.height);
}

}  // namespace veltro
