/*
 * Turns a tightly packed RGBA8 buffer into a PNG file. encode_png_pieces checks the input, splits
 * the rows into ranges, has deflate_rows compress them, on worker threads when there is more than
 * one range, and joins the results into a single zlib stream spread over IDAT chunks. No byte goes
 * out before all ranges are compressed and checked for errors. The two public functions differ in
 * the callbacks they pass: one reserves and fills a string, the other forwards to a sink.
 */
#include "printcheck/png_writer.hpp"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <zlib.h>

#include "util/scan_threads.hpp"

namespace veltro {

namespace {

// PNG stores integers with the high byte first, whatever the byte order of the machine: 11811
// (0x2E23) becomes 00 00 2E 23.
void put_u32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

// The length counts the data alone, while the CRC covers type and data, so an empty IEND has
// length 0 and a CRC over its four letters.
void put_chunk(std::string& out, const char (&type)[5], std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // An offset, not a pointer: the appends below may move the string's storage.
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// One piece of the image data: raw deflate of rows [first, last), each row
// led by its filter byte (0: none), ended by a sync flush unless it is the
// last piece, so the pieces join into one stream.
struct Piece {
  std::string deflated;
  uLong adler = 1;
  uLong raw_bytes = 0;
  std::string error;
};

void deflate_rows(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t first, std::uint32_t last,
                  bool final_piece, int level, Piece& piece) {
  z_stream z{};
  // Negative window bits ask zlib for raw deflate without header and checksum; encode_png_pieces
  // writes both once for the joined stream.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    piece.error = "deflateInit2";
    return;
  }
  const std::size_t row_bytes = std::size_t{width} * 4;
  // Element 0 is the filter byte and stays 0 for every row, as the copy below starts at element 1.
  std::vector<Bytef> row(row_bytes + 1, 0);
  std::vector<Bytef> buffer(1 << 16);
  piece.deflated.reserve((last - first) * row_bytes / 3 + 1024);
  for (std::uint32_t y = first; y < last; ++y) {
    std::copy_n(rgba.data() + std::size_t{y} * row_bytes, row_bytes, row.begin() + 1);
    piece.adler = adler32(piece.adler, row.data(), static_cast<uInt>(row.size()));
    piece.raw_bytes += row.size();
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    // Only the last row of the range flushes. A sync flush ends on a byte boundary without closing
    // the stream, so the next piece can follow directly; Z_FINISH marks the final block.
    const int flush = y + 1 < last ? Z_NO_FLUSH : (final_piece ? Z_FINISH : Z_SYNC_FLUSH);
    // A full output buffer means deflate may hold more, so the loop goes on until space is left
    // over. Z_BUF_ERROR just reports that no progress was possible and is let through.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        piece.error = "deflate";
        deflateEnd(&z);
        return;
      }
      piece.deflated.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  deflateEnd(&z);
}

// Deflates the rows, then hands the file out in pieces: `begin` learns the
// deflated size first (for a buffer's reservation), `emit` takes the bytes.
template <class Begin, class Emit>
tl::expected<void, std::string> encode_png_pieces(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height, const PngWriteOptions& options,
                                                  const Begin& begin, const Emit& emit) {
  if (width == 0 || height == 0) return tl::unexpected(std::string("leeres Bild"));
  if (rgba.size() != std::size_t{width} * height * 4) return tl::unexpected(std::string("falsche Puffergröße"));
  // A row with its filter byte is handed to zlib in one call with a 32-bit count; the widest image
  // let through has 536870911 pixels per row.
  if (std::size_t{width} * 4 + 1 > 0x7FFFFFFFU) return tl::unexpected(std::string("Bild zu breit"));
  const int level = std::clamp(options.compression_level, 0, 9);

  // Rows in pieces of at least 64 rows, deflated side by side (one stream
  // in the end, as parallel gzip tools make them).
  unsigned pieces = std::max(1U, std::thread::hardware_concurrency());
  // With 8 cores and 200 rows, 200 / 64 allows 3 pieces of 67, 67 and 66 rows. Under 64 rows the
  // quotient is 0 and the clamp makes it one piece, deflated on the calling thread.
  pieces = std::clamp<unsigned>(std::min<unsigned>(pieces, height / 64), 1U, 32U);
  const std::uint32_t per = (height + pieces - 1) / pieces;
  // Sized before a worker starts and not grown afterwards, so the references handed to the workers
  // stay valid.
  std::vector<Piece> parts(pieces);
  // A piece that throws ends the encoding with its exception, not the process.
  ScanThreads workers;
  for (unsigned i = 0; i < pieces; ++i) {
    const std::uint32_t first = std::min(height, i * per), last = std::min(height, first + per);
    const bool final_piece = last == height;
    if (pieces == 1) {
      deflate_rows(rgba, width, first, last, true, level, parts[i]);
    } else {
      Piece& piece = parts[i];
      workers.start([rgba, width, first, last, final_piece, level, &piece] {
        deflate_rows(rgba, width, first, last, final_piece, level, piece);
      });
    }
    if (final_piece) {
      parts.resize(i + 1);
      break;
    }
  }
  workers.join();
  for (const Piece& p : parts) {
    if (!p.error.empty()) return tl::unexpected("zlib: " + p.error);
  }

  std::string out;
  std::size_t deflated = 0;
  for (const Piece& p : parts) deflated += p.deflated.size();
  begin(deflated);
  out.append("\x89PNG\r\n\x1a\n", 8);

  std::string ihdr;
  put_u32(ihdr, width);
  put_u32(ihdr, height);
  ihdr.append({'\x08', '\x06', '\x00', '\x00', '\x00'});  // 8 bit, RGBA, deflate, filter set 0, no interlace
  put_chunk(out, "IHDR", ihdr);

  if (options.icc_profile) {
    const std::string& icc = *options.icc_profile;
    // Goes in as the room available and comes back as the bytes used, hence the resize below.
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(icc.data()),
                  static_cast<uLong>(icc.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
      return tl::unexpected(std::string("zlib: ICC-Profil nicht komprimiert"));
    }
    packed.resize(size);
    std::string iccp("ICC Profile");
    iccp.push_back('\0');
    iccp.push_back('\0');  // compression method: deflate
    iccp += packed;
    put_chunk(out, "iCCP", iccp);
  }
  if (options.pixels_per_metre) {
    std::string phys;
    put_u32(phys, *options.pixels_per_metre);
    put_u32(phys, *options.pixels_per_metre);
    phys.push_back('\x01');  // unit: metre
    put_chunk(out, "pHYs", phys);
  }

  // The zlib stream: header, the pieces, the combined Adler-32 of the raw rows.
  uLong adler = 1;
  // Combining needs just the checksums and lengths, not the rows. 1 is the Adler-32 of no data, so
  // the first step yields the first piece's value.
  for (const Piece& p : parts) adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.raw_bytes));
  // The second byte hints at the level (0-1, 2-6, 7-9) and makes the pair a multiple of 31, as
  // zlib requires: 0x789C = 996 * 31.
  const char header[2] = {'\x78', level <= 1 ? '\x01' : level >= 7 ? '\xda' : '\x9c'};
  std::string trailer;
  put_u32(trailer, static_cast<std::uint32_t>(adler));
  // One IDAT per piece keeps every chunk far below the 2^31 limit.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string data;
    if (i == 0) data.append(header, 2);
    data += parts[i].deflated;
    if (i + 1 == parts.size()) data += trailer;
    parts[i].deflated = {};
    if (data.size() > 0x7FFFFFFFU) return tl::unexpected(std::string("Bilddaten zu groß"));
    put_chunk(out, "IDAT", data);
    data = {};
    // The first call also carries the signature, IHDR and the optional chunks gathered in `out`.
    if (!emit(out)) return tl::unexpected(std::string());
    out.clear();
  }
  put_chunk(out, "IEND", {});
  if (!emit(out)) return tl::unexpected(std::string());
  return {};
}

}  // namespace

tl::expected<std::string, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height, const PngWriteOptions& options) {
  std::string file;
  auto done = encode_png_pieces(
      rgba, width, height, options,
      [&](std::size_t deflated) {
        file.reserve(std::max(options.reserve_bytes,
                              deflated + 4096 + (options.icc_profile ? options.icc_profile->size() : 0)));
      },
      [&](std::string_view bytes) {
        file.append(bytes);
        return true;
      });
  if (!done) return tl::unexpected(std::move(done.error()));
  return file;
}

// The view passed to the sink points into a buffer that is cleared after the call, so a sink that
// keeps the bytes has to copy them. An error after the first chunk leaves the sink with the start
// of a file.
tl::expected<void, std::string> encode_rgba_png_streamed(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                         std::uint32_t height, const PngWriteOptions& options,
                                                         const PngByteSink& sink) {
  return encode_png_pieces(
      rgba, width, height, options, [](std::size_t) {}, [&](std::string_view bytes) { return sink(bytes); });
}

}  // namespace veltro
