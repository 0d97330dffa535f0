/*
 * Writes small PNG, JPEG, TIFF and WebP files and ICC profiles for tests, each described by a spec
 * struct or by raw RGBA pixels. Well-formed image data goes through libpng, libjpeg, libtiff and
 * libwebp, while chunks those libraries would refuse or do not offer are put together as byte
 * strings by small helpers and then spliced in or written whole. Where a PNG or TIFF spec brings
 * no samples, and for JPEG in general, a fixed byte pattern fills the picture, so repeated runs
 * feed the encoders the same pixels. Failures to open a file or encode a WebP surface as
 * std::runtime_error. No state is shared between calls.
 */
#include "core/printcheck/image_writers.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

namespace veltro::test {

namespace fs = std::filesystem;

// Replaces whatever the file held before, because of trunc. Binary mode keeps newline bytes inside
// image data from being translated on platforms that do so.
void write_file_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Returns the whole file as a byte string. A missing file and an empty one both give an empty
// string, without an exception, so a caller that must tell them apart has to check first.
std::string read_file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Gives n repeatable bytes that vary from one to the next: 11, 48, 85 and so on, wrapping at 256,
// so index 7 gives 270 - 256 = 14. As 37 is odd, 256 bytes in a row are all different.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return v;
}

// Big-endian, as PNG stores its integers: 4 becomes 00 00 00 04. The WebP code needs the opposite
// order and uses put_le.
std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

// Frames one PNG chunk as length, type, data and CRC. The length counts the data alone, while the
// CRC covers type and data together, which is why both are joined in body first. An empty data
// string is fine and gives the 12 bytes of an IEND chunk.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// Makes a zlib stream in memory. compressBound gives the worst-case size for the buffer; compress
// then sets n to the bytes really used, and the resize cuts off the unused tail.
std::string zlib_compress(const std::string& in) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
           static_cast<uLong>(in.size()));
  out.resize(n);
  return out;
}

// Samples per pixel, needed for the row size. A palette picture has one, its index; the default
// branch is there for RGBA.
int png_channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

void write_png(const fs::path& path, const PngSpec& spec) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Bits per row rounded up to whole bytes, since PNG rows start on a byte boundary. Four palette
  // pixels of 2 bits need (4 * 1 * 2 + 7) / 8 = 1 byte; 12000 grey pixels of 1 bit need 1500.
  const std::size_t rowbytes =
      (std::size_t{spec.width} * png_channels(spec.color_type) * spec.bit_depth + 7) / 8;
  // Samples given by the caller must hold at least rowbytes * height bytes, packed in the file's
  // own bit depth, because the row pointers below reach straight into this buffer.
  const std::vector<std::uint8_t> samples =
      spec.samples.empty() ? pattern(rowbytes * spec.height) : spec.samples;
  std::vector<png_bytep> rows(spec.height);
  for (std::uint32_t y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(samples.data() + y * rowbytes);
  // Four entries match a bit depth of 2 exactly: any pair of bits in the generated pattern is a
  // valid index.
  png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  png_byte trns_alpha[1] = {0};
  png_color_16 trns_value{};
  // libpng reports errors by jumping back here instead of returning. The struct and the file are
  // released before the throw, so the C library is left through its own jump and not through a C++
  // exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("libpng could not write " + path.string());
  }
  // Lifts libpng's default limits on width and height to the largest the format allows, so that
  // the size of a test picture is bounded by the spec alone.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_init_io(png, file);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  // A palette takes a list of alpha values, and one entry of 0 makes index 0 transparent while the
  // others stay opaque. Grey and RGB take a single colour to treat as transparent, here zero in
  // each channel.
  if (spec.trns) {
    if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, trns_alpha, 1, nullptr);
    } else {
      png_set_tRNS(png, info, nullptr, 0, &trns_value);
    }
  }
  if (spec.phys) png_set_pHYs(png, info, spec.phys->first, spec.phys->second, spec.phys_unit);
  if (spec.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // Extra chunks go right after IHDR, written by hand so that libpng's own
  // checks of profiles do not stand in the way of faulty ones.
  png_write_info_before_PLTE(png, info);
  // The signature and IHDR are already in the stream, and png_write_info later does not write them
  // again. What is gathered here therefore lands before the palette and the image data, where iCCP
  // and acTL have to stand.
  std::string extra;
  // An iCCP payload is a name, its terminating NUL, a compression method byte of 0 and the zlib
  // data. The explicit length 5 keeps both NULs; a plain literal would end after "icc".
  if (spec.icc) extra += png_chunk("iCCP", std::string("icc\0\0", 5) + zlib_compress(*spec.icc));
  // Length, CRC, name and method byte are correct here, so the fault shows up only when a reader
  // tries to inflate the profile.
  if (spec.corrupt_iccp) extra += png_chunk("iCCP", std::string("bad\0\0", 5) + "garbage-not-zlib");
  // One frame, and 0 plays, which means looping without end. The chunk is enough to mark the file
  // as animated, without any further frame data.
  if (spec.actl) extra += png_chunk("acTL", be32(1) + be32(0));
  std::fflush(file);
  std::fwrite(extra.data(), 1, extra.size(), file);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void write_png_claiming(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  // The five bytes after the size are bit depth 8, colour type 6 (RGBA), and 0 for compression,
  // filter and interlacing.
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // One filter byte plus the four bytes of a single RGBA pixel.
  const std::string row(1 + 4, '\0');
  write_file_bytes(path, std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                             png_chunk("IDAT", zlib_compress(row)) + png_chunk("IEND", ""));
}

// Relies on the spec's default bit depth of 8. An empty rgba would be taken by write_png as a wish
// for the generated pattern.
void write_rgba_png(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  spec.samples = rgba;
  write_png(path, spec);
}

void write_jpeg(const fs::path& path, const JpegSpec& spec) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = spec.width;
  cinfo.image_height = spec.height;
  cinfo.input_components = spec.components;
  cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
  // Must follow in_color_space, from which libjpeg derives the stored colour space and its tables,
  // and must precede the quality, progression and JFIF settings, which it would otherwise reset.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  // libjpeg's defaults switch the JFIF header on for grey and RGB input, so it has to be turned
  // off explicitly when the spec has none. Unit 0 means the two densities are merely an aspect
  // ratio, 1 is per inch and 2 per centimetre.
  if (spec.jfif) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = static_cast<UINT8>(spec.jfif->first);
    cinfo.X_density = static_cast<UINT16>(spec.jfif->second.first);
    cinfo.Y_density = static_cast<UINT16>(spec.jfif->second.second);
  } else {
    cinfo.write_JFIF_header = FALSE;
  }
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. They
  // end up after any JFIF header, in the order of the list, which lets a test store profile parts
  // out of sequence.
  for (const auto& [marker, payload] : spec.markers) {
    jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                      static_cast<unsigned>(payload.size()));
  }
  const std::size_t stride = std::size_t{spec.width} * spec.components;
  const std::vector<std::uint8_t> samples = pattern(stride * spec.height);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// Leaves spp at its default of 3 whatever the photometric value, so the caller has to set it for
// grey, palette or CMYK pictures.
TiffSpec tiff_kind(std::uint32_t width, std::uint32_t height, int photometric, int bps, int sample_format) {
  TiffSpec spec;
  spec.width = width;
  spec.height = height;
  spec.photometric = photometric;
  spec.bps = bps;
  spec.sample_format = sample_format;
  return spec;
}

void write_tiff(const fs::path& path, const TiffSpec& spec) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot open " + path.string());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spec.spp);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bps);
  // Left out for unsigned integers, the value TIFF assumes when the tag is absent, so ordinary
  // files carry no such tag.
  if (spec.sample_format != SAMPLEFORMAT_UINT) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, spec.sample_format);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, spec.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
  // Subsampling of 1 by 1 keeps a full set of three samples per pixel. libtiff's default of 2 by 2
  // would pack the chroma differently and no longer fit the strides used below.
  if (spec.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
  // Zero is a real value here (unspecified), hence the test for >= 0 and -1 as the mark for no
  // tag.
  if (spec.extra_sample >= 0) {
    const std::uint16_t extra = static_cast<std::uint16_t>(spec.extra_sample);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (spec.resolution) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, spec.resolution->first);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, spec.resolution->second);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, spec.resolution_unit);
  }
  if (spec.icc) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(spec.icc->size()), spec.icc->data());
  std::vector<std::uint16_t> map(256 * 3);
  // libtiff takes 1 << bps entries from each of the three pointers, so the bit depth has to be set
  // before and 256 entries fit 8-bit indices. The factor 257 spreads 8 bits over 16: 255 * 257 =
  // 65535. Red rises with the index, green falls and blue stays in the middle, so a swapped
  // channel is visible.
  if (spec.photometric == PHOTOMETRIC_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      map[i] = static_cast<std::uint16_t>(i * 257);
      map[256 + i] = static_cast<std::uint16_t>((255 - i) * 257);
      map[512 + i] = 0x8080;
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  // Works for depths that are whole bytes. The stride is then 5 * 3 * 1 = 15 bytes for the default
  // spec, or 10 for five grey pixels of 16 bits.
  const std::size_t bytes_per_sample = spec.bps / 8;
  const std::size_t stride = std::size_t{spec.width} * spec.spp * bytes_per_sample;
  const std::vector<std::uint8_t> samples = spec.samples.empty() ? pattern(stride * spec.height) : spec.samples;
  // Picks sample s of each pixel out of the interleaved row, as separate planes need. With 8-bit
  // RGB, pixel 2 of the green plane (s = 1) comes from byte 2 * 3 + 1 = 7.
  auto sample_plane_row = [&](std::uint32_t y, int s) {
    std::vector<std::uint8_t> row(std::size_t{spec.width} * bytes_per_sample);
    for (std::uint32_t x = 0; x < spec.width; ++x) {
      std::memcpy(row.data() + x * bytes_per_sample,
                  samples.data() + y * stride + (std::size_t{x} * spec.spp + s) * bytes_per_sample, bytes_per_sample);
    }
    return row;
  };
  if (spec.tiled) {
    const std::uint32_t t = spec.tile_side;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, t);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, t);
    const std::size_t tile_stride = std::size_t{t} * spec.spp * bytes_per_sample;
    for (std::uint32_t ty = 0; ty < spec.height; ty += t) {
      for (std::uint32_t tx = 0; tx < spec.width; tx += t) {
        // Tiles are stored at full size even where the picture ends inside them. Zero filling
        // covers the rest: a 5 x 4 picture in a 16 x 16 tile leaves 11 columns and 12 rows of
        // zeros.
        std::vector<std::uint8_t> tile(tile_stride * t, 0);
        for (std::uint32_t y = ty; y < std::min(spec.height, ty + t); ++y) {
          for (std::uint32_t x = tx; x < std::min(spec.width, tx + t); ++x) {
            std::memcpy(tile.data() + (y - ty) * tile_stride + (x - tx) * spec.spp * bytes_per_sample,
                        samples.data() + y * stride + std::size_t{x} * spec.spp * bytes_per_sample,
                        spec.spp * bytes_per_sample);
          }
        }
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
    }
  } else if (spec.separate) {
    // The strip height must be known before the first scanline, when libtiff fixes the file
    // layout. Planes are written one after another, each from top to bottom.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    for (int s = 0; s < spec.spp; ++s) {
      for (std::uint32_t y = 0; y < spec.height; ++y) {
        auto row = sample_plane_row(y, s);
        TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(s));
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(samples.data() + y * stride), y, 0);
    }
  }
  // Closing also flushes the last strip or tile and writes the directory with the tags; without it
  // the file could not be read.
  TIFFClose(tiff);
}

namespace {

// One still WebP file in memory, as write_webp makes it.
std::string encode_webp(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  std::uint8_t* out = nullptr;
  bool opaque = true;
  // Looks at the alpha byte of each pixel, at offsets 3, 7, 11 and so on. A single value below 255
  // selects the lossless path.
  for (std::size_t i = 3; i < rgba.size(); i += 4) opaque = opaque && rgba[i] == 255;
  std::size_t n = 0;
  if (opaque) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    n = WebPEncodeRGB(rgb.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 3), 90, &out);
  } else {
    n = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4), &out);
  }
  if (n == 0) throw std::runtime_error("libwebp could not encode");
  // libwebp allocated the output, so it is copied first and then given back through WebPFree.
  std::string bytes(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return bytes;
}

// Appends the lowest `bytes` bytes, lowest first: 258 in three bytes is 02 01 00. `bytes` may be
// at most 4, the width of value.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

// The tag must have four characters. An odd payload gets a padding byte that the size does not
// count: 5 bytes of payload make a 14-byte chunk whose size field says 5.
std::string riff_chunk(std::string_view tag, const std::string& payload) {
  std::string chunk(tag);
  put_le(chunk, static_cast<std::uint32_t>(payload.size()), 4);
  chunk += payload;
  if (payload.size() % 2 != 0) chunk.push_back('\0');
  return chunk;
}

}  // namespace

void write_webp(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  write_file_bytes(path, encode_webp(w, h, rgba));
}

void write_animated_webp(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<WebpFrame>& frames) {
  std::string vp8x;
  vp8x.push_back(static_cast<char>(0x02 | 0x10));  // animation, alpha
  put_le(vp8x, 0, 3);
  // WebP stores canvas and frame sizes less one, in 24 bits, so a width of 1 is written as 0 and a
  // width of 0 cannot be expressed.
  put_le(vp8x, w - 1, 3);
  put_le(vp8x, h - 1, 3);
  std::string anim;
  put_le(anim, 0xFFFFFFFFU, 4);  // background: opaque white
  put_le(anim, 0, 2);            // loop for ever
  std::string body = "WEBP" + riff_chunk("VP8X", vp8x) + riff_chunk("ANIM", anim);
  for (const auto& f : frames) {
    const std::string still = encode_webp(f.w, f.h, f.rgba);
    // Offset 12 is the first chunk after "RIFF", the size and "WEBP". An ANMF chunk holds
    // bitstream chunks directly, so a still that opens with VP8X cannot be embedded by cutting off
    // its first 12 bytes.
    if (still.compare(12, 4, "VP8X") == 0) throw std::runtime_error("frame with an extended header");
    std::string anmf;
    // Frame offsets are stored in units of two pixels, so an odd one is rounded down: x = 5 is
    // stored as 2 and read back as 4.
    put_le(anmf, f.x / 2, 3);
    put_le(anmf, f.y / 2, 3);
    put_le(anmf, f.w - 1, 3);
    put_le(anmf, f.h - 1, 3);
    put_le(anmf, 100, 3);  // duration in ms
    anmf.push_back('\0');  // blend, no dispose
    anmf += still.substr(12);  // the frame's own VP8 or VP8L chunk
    body += riff_chunk("ANMF", anmf);
  }
  std::string file = "RIFF";
  // The RIFF size counts "WEBP" and all chunks but not the eight bytes of "RIFF" and the size
  // itself.
  put_le(file, static_cast<std::uint32_t>(body.size()), 4);
  write_file_bytes(path, file + body);
}

// Builds the profile in lcms2, adjusts its tags and serialises it. A kind that matches no name
// ends in the CMYK branch, which sets header fields alone and so gives a profile without
// conversion tables.
std::string make_icc(const std::string& kind, const std::optional<std::string>& description, bool drop_colorants) {
  cmsHPROFILE h = nullptr;
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  if (kind == "srgb") {
    h = cmsCreate_sRGBProfile();
  } else if (kind == "adobe") {
    cmsCIExyYTRIPLE p{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    h = cmsCreateRGBProfile(&d65, &p, curves);
  } else if (kind == "p3") {
    cmsCIExyYTRIPLE p{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    h = cmsCreateRGBProfile(&d65, &p, curves);
  } else if (kind == "other") {
    cmsCIExyYTRIPLE p{{0.70, 0.29, 1.0}, {0.17, 0.80, 1.0}, {0.13, 0.04, 1.0}};
    h = cmsCreateRGBProfile(&d65, &p, curves);
  } else if (kind == "gray") {
    h = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  } else {
    h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
  }
  // All three entries of curves point to this one curve, so it is freed once. The profile keeps
  // its own copy of what was written to it.
  cmsFreeToneCurve(gamma);
  if (description) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description->c_str());
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
  }
  if (drop_colorants) {
    // Writing a null pointer makes lcms2 delete the tag.
    cmsWriteTag(h, cmsSigRedColorantTag, nullptr);
    cmsWriteTag(h, cmsSigGreenColorantTag, nullptr);
    cmsWriteTag(h, cmsSigBlueColorantTag, nullptr);
  }
  cmsUInt32Number n = 0;
  // The first call, without a buffer, only reports the size; the second fills the string.
  cmsSaveProfileToMem(h, nullptr, &n);
  std::string out(n, '\0');
  cmsSaveProfileToMem(h, out.data(), &n);
  cmsCloseProfile(h);
  return out;
}

}  // namespace veltro::test
