/*
 * Tests reading image sizes from file headers, and the wrapper that turns exceptions from decoder
 * work into error values. The first fixture writes real PNG, JPEG, TIFF and WebP files with their
 * own libraries; the tests read them back, then cut some short to check that damaged input gives
 * no size. The second fixture captures the log, since a caught exception must leave both an error
 * text and a log line.
 */
#include "util/image.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <gtest/gtest.h>

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Small real images, written with the same libraries the reader uses.
class ImageDimensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltro-image-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes an RGB image in one uniform colour; only its size matters to the tests.
  fs::path png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const fs::path path = dir_ / name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    // The width is widened to size_t first, so the product is not computed in 32 bits.
    std::vector<unsigned char> pixels(std::size_t{w} * h * 3, 0x80);
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
    return path;
  }

  // One grey row wider than libpng's default limit of a million pixels.
  fs::path wide_png(const std::string& name, std::uint32_t w) {
    const fs::path path = dir_ / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png_ptr);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // The cleanup below runs on both paths.
    if (setjmp(png_jmpbuf(png_ptr))) {
      ADD_FAILURE() << "libpng could not write the test image";
    } else {
      // The limits apply to writing too, and must be raised before png_set_IHDR, which would
      // otherwise reject the width.
      png_set_user_limits(png_ptr, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
      png_init_io(png_ptr, file);
      png_set_IHDR(png_ptr, info, w, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png_ptr, info);
      std::vector<png_byte> row(w, 0);
      png_write_row(png_ptr, row.data());
      png_write_end(png_ptr, nullptr);
    }
    png_destroy_write_struct(&png_ptr, &info);
    std::fclose(file);
    return path;
  }

  fs::path jpeg(const std::string& name, JDIMENSION w, JDIMENSION h) {
    const fs::path path = dir_ / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which already reports
    // problems through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so that field must be set beforehand.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t{w} * 3, 200);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop. The same
    // row is written h times.
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW rows[] = {row.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closed only after jpeg_finish_compress has flushed its remaining output, because the library
    // does not close the file.
    std::fclose(file);
    return path;
  }

  fs::path tiff(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const fs::path path = dir_ / name;
    TIFF* out = TIFFOpen(path.c_str(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Puts the whole image into a single strip.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, h);
    // One sample of 8 bits per pixel, so a row has exactly w bytes.
    std::vector<unsigned char> row(w, 50);
    for (std::uint32_t y = 0; y < h; ++y) TIFFWriteScanline(out, row.data(), y, 0);
    TIFFClose(out);
    return path;
  }

  fs::path webp(const std::string& name, int w, int h) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3, 10);
    std::uint8_t* encoded = nullptr;
    // The encoder allocates the output buffer, and the caller must release it with WebPFree. The
    // bytes are copied into the file before that.
    const std::size_t size = WebPEncodeLosslessRGB(pixels.data(), w, h, w * 3, &encoded);
    EXPECT_GT(size, 0u);
    const fs::path path = write(name, std::string(reinterpret_cast<char*>(encoded), size));
    WebPFree(encoded);
    return path;
  }

  // Writes raw bytes, also for files that are no images or only the beginning of one.
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(ImageDimensionsTest, ReadsHeadersOfEachFormat) {
  struct Case {
    fs::path path;
    std::optional<ImageSize> size;
  };
  const Case cases[] = {
      {png("bild.png", 3, 2), ImageSize{3, 2}},
      {png("bild.jpg", 4, 1), ImageSize{4, 1}},  // content wins over the name
      {jpeg("foto.jpeg", 5, 4), ImageSize{5, 4}},
      {jpeg("ohne-endung", 17, 9), ImageSize{17, 9}},
      {tiff("scan.tif", 7, 3), ImageSize{7, 3}},
      {tiff("scan.webp", 2, 6), ImageSize{2, 6}},
      {webp("netz.webp", 9, 6), ImageSize{9, 6}},
      {wide_png("breit.png", 1'100'000), ImageSize{1'100'000, 1}},
  };
  // An optional with a value equals the expected one only if width and height both match; an image
  // that could not be read fails here as well.
  for (const Case& c : cases) EXPECT_EQ(image_dimensions(c.path), c.size) << c.path;
}

TEST_F(ImageDimensionsTest, AnythingUnreadableGivesNothing) {
  // Valid images serve as the source for the short ones, so the missing rest is their only defect.
  const fs::path good_png = png("gut.png", 8, 8);
  const fs::path good_jpeg = jpeg("gut.jpg", 8, 8);
  const fs::path good_webp = webp("gut.webp", 8, 8);
  // The PNG cut at 20 bytes keeps the 8-byte signature, the 8-byte chunk header and the width, but
  // not the height. The WebP cut at 14 ends two bytes into its first chunk's tag. The TIFF
  // consists of its header alone, which points to a directory at offset 8, just behind the end;
  // the explicit length keeps its zero bytes in the string.
  const fs::path cases[] = {
      write("x.png", "nur ein bisschen Text\n"),
      write("x.jpg", "nur ein bisschen Text\n"),
      write("x.tiff", "nur ein bisschen Text\n"),
      write("x.webp", "nur ein bisschen Text\n"),
      write("leer.png", ""),
      write("kurz.png", read(good_png).substr(0, 20)),   // cut inside IHDR
      write("kurz.jpg", read(good_jpeg).substr(0, 30)),  // cut before the frame header
      write("kurz.webp", read(good_webp).substr(0, 14)),
      write("kurz.tif", std::string("II*\0\x08\0\0\0", 8)),
      write("bild.gif", "GIF89a\x01\0\x01\0"),  // a format we do not read
      dir_ / "fehlt.png",
      dir_,
  };
  for (const fs::path& path : cases) EXPECT_EQ(image_dimensions(path), std::nullopt) << path;
}

// Replaces the process-wide default logger with one that writes to memory, and puts the old one
// back after each test.
class CatchDecoderPanicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = spdlog::default_logger();
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Level and message only, so lines can be compared as text.
    sink_->set_pattern("%l %v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  void TearDown() override { spdlog::set_default_logger(previous_); }

  std::vector<std::string> logged() { return sink_->last_formatted(); }

  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(CatchDecoderPanicTest, ResultPassesThroughWithoutLog) {
  const auto value = catch_decoder_panic("Bildgröße", [] { return 42; });
  EXPECT_EQ(value, 42);
  // Work without a return value gives a result that holds nothing but still tells success from
  // failure.
  const auto nothing = catch_decoder_panic("Bildgröße", [] {});
  EXPECT_TRUE(nothing.has_value());
  EXPECT_TRUE(logged().empty());
}

TEST_F(CatchDecoderPanicTest, ExceptionBecomesErrorTextAndLogLine) {
  struct Case {
    std::function<int()> work;
    std::string_view log;
  };
  // The thrown int is no std::exception and carries no message, so the log says "unbekannt" in its
  // place. It must be caught all the same.
  const Case cases[] = {
      {[]() -> int { throw std::runtime_error("Tabelle kaputt"); },
       "error Druckprüfung: Absturz im Dekoder abgefangen (Tabelle kaputt)"},
      {[]() -> int { throw 7; }, "error Druckprüfung: Absturz im Dekoder abgefangen (unbekannt)"},
  };
  for (const Case& c : cases) {
    const auto result = catch_decoder_panic("Druckprüfung", c.work);
    ASSERT_FALSE(result);
    // The returned text is the same for both cases and leaves out the exception's message, which
    // appears only in the log.
    EXPECT_EQ(result.error(), "Druckprüfung: interner Fehler beim Lesen der Datei");
    const auto lines = logged();
    ASSERT_FALSE(lines.empty());
    // The sink is not emptied between cases, so the newest line belongs to the current one. Only
    // the beginning is compared because the formatted line also carries a line end.
    EXPECT_EQ(lines.back().substr(0, c.log.size()), c.log);
  }
}

}  // namespace
}  // namespace veltro
