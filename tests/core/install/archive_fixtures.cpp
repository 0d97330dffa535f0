/*
 * Builds zip, tar, gzip, xz and 7z data in memory, and creates and checks the files the archive
 * tests work with. The archive builders turn plain entry specs into the bytes of a whole archive;
 * a compressed tar is the result of build_tar passed through gzip_compress or xz_compress. Both 7z
 * builders assemble a header and leave the signature header and its checksums to sevenzip_file.
 * The program tree is written by one function and checked by another, both using the same content
 * generators, so the two must change together.
 */
#include "core/install/archive_fixtures.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

namespace veltro::test {

namespace fs = std::filesystem;

namespace {

// Zip and 7z store integers low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped, and the wider variants below are built from this one, low half first.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// CRC-32 as zlib computes it, which is also the checksum zip and 7z expect. Empty input gives 0.
std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length comes from the leading bits: 0xC3 starts a two-byte sequence because 0xC3 >> 5 is
    // 6. A stray continuation byte or a Latin-1 0xFC matches no pattern, gets 0 and makes the
    // whole text non-UTF-8.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string raw_deflate(const std::string& bytes) {
  z_stream z{};
  // Negative window bits ask zlib for a bare deflate stream. Zip keeps size and checksum in its
  // own headers, so a zlib header here would make the entry unreadable.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // deflateBound covers the worst case, so a single deflate call with Z_FINISH must reach the end
  // of the stream; any other result is an error.
  std::string out(deflateBound(&z, bytes.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// 7z's variable-length numbers: leading one bits of the first byte count the
// bytes that follow.
std::string sevenzip_number(std::uint64_t n) {
  std::string out;
  if (n < 0x80) {
    out += static_cast<char>(n);
    return out;
  }
  // Finds the shortest form: with extra following bytes there is room for 7 * (extra + 1) bits.
  // 300 (0x12C) needs one extra byte: the first byte is 0x80 with the high part 1 added, so 0x81,
  // then 0x2C. From 2^56 on, the first byte is 0xFF and all eight bytes follow.
  for (int extra = 1; extra <= 8; ++extra) {
    if (extra == 8 || n < (std::uint64_t{1} << (7 * (extra + 1)))) {
      if (extra == 8) {
        out += static_cast<char>(0xFF);
        put64(out, n);
        return out;
      }
      const auto first = static_cast<unsigned char>((0xFF << (8 - extra)) & 0xFF);
      const auto high = static_cast<unsigned char>(n >> (8 * extra));
      out += static_cast<char>(first | high);
      for (int i = 0; i < extra; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
      return out;
    }
  }
  return out;
}

namespace {

// The first entry sits in the highest bit: {true, false, true} becomes 0xA0. The size is rounded
// up, so nine bits take two bytes, and unused bits stay zero.
std::string bit_vector(const std::vector<bool>& bits) {
  std::string out((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out[i / 8] = static_cast<char>(static_cast<unsigned char>(out[i / 8]) | (0x80 >> (i % 8)));
  }
  return out;
}

// The input must be well-formed UTF-8, because the continuation bytes are taken as they come,
// without a check.
std::string utf16le(const std::string& utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair. U+1F600 leaves 0xF600, which splits
      // into 0xD83D and 0xDE00.
      cp -= 0x10000;
      put16(out, 0xD800 + (cp >> 10));
      put16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      put16(out, cp);
    }
  }
  // The 7z name list has no lengths; this zero is what separates one name from the next.
  put16(out, 0);
  return out;
}

// The width includes the closing NUL: octal(0644, 8) gives "0000644" and a NUL. The do loop runs
// at least once, so zero still yields a digit.
std::string octal(std::uint64_t value, std::size_t width) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
    value >>= 3;
  } while (value != 0);
  if (digits.size() < width - 1) digits.insert(0, width - 1 - digits.size(), '0');
  digits += '\0';
  return digits;
}

std::string tar_header(const std::string& name, char type, std::uint64_t size, const std::string& link,
                       std::uint32_t mode) {
  std::string h(512, '\0');
  // Replaces as many bytes as it inserts, so the header keeps its 512 bytes. A value longer than
  // its field is cut, and a shorter one leaves the NULs behind it.
  const auto put = [&](std::size_t at, const std::string& value, std::size_t width) {
    h.replace(at, std::min(value.size(), width), value.substr(0, width));
  };
  put(0, name, 100);
  put(100, octal(mode, 8), 8);
  put(108, octal(0, 8), 8);
  put(116, octal(0, 8), 8);
  put(124, octal(size, 12), 12);
  put(136, octal(0, 12), 12);
  h[156] = type;
  put(157, link, 100);
  // The explicit length keeps the NUL that belongs to the magic; a plain literal would stop before
  // it.
  put(257, std::string("ustar\0", 6), 6);
  put(263, "00", 2);
  // The checksum is defined with its own eight bytes counted as spaces, so they are filled in
  // before summing. The result goes in as six digits, NUL and space. This has to stay the last
  // step: a field changed afterwards would no longer match the sum.
  h.replace(148, 8, 8, ' ');
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  put(148, octal(sum, 7) + " ", 8);
  return h;
}

// Tar works in blocks of 512 bytes: 600 bytes get 424 zeros, while an exact multiple gets none.
// Looking at the whole output is enough, as everything before the current data is already aligned.
void pad_block(std::string& out) {
  if (out.size() % 512 != 0) out.append(512 - out.size() % 512, '\0');
}

std::string pax_records(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string out;
  for (const auto& [key, value] : records) {
    const std::size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
    // The length at the start of a record counts its own digits, so it is adjusted until it fits.
    // With a body of 98 it goes from 99 to 100, which needs a third digit, and settles at 101.
    std::size_t length = body + 1;
    while (std::to_string(length).size() + body != length) length = std::to_string(length).size() + body;
    out += std::to_string(length) + " " + key + "=" + value + "\n";
  }
  return out;
}

}  // namespace

ZipEntrySpec zip_file(std::string name, std::string data, std::uint32_t mode) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  // The upper 16 bits of the external attributes hold the Unix mode, file type included when the
  // caller passes it.
  e.external = mode << 16;
  return e;
}

ZipEntrySpec zip_dir(std::string name) {
  ZipEntrySpec e;
  e.name = std::move(name);
  // Marks the folder twice: 040755 is the Unix type and mode, 0x10 the DOS directory bit.
  e.external = (040755u << 16) | 0x10;
  return e;
}

// Fills two buffers in one pass: the local header and data go to out, the matching directory
// record to central, which can only be appended after the last entry. Sizes and offsets are 32-bit
// fields and the entry count has 16 bits; no zip64 records are written.
std::string build_zip(const std::vector<ZipEntrySpec>& entries) {
  std::string out;
  std::string central;
  for (const ZipEntrySpec& e : entries) {
    const std::string stored = e.deflate ? raw_deflate(e.data) : e.data;
    const std::uint32_t crc = crc_of(e.data);
    // Only the uncompressed size can be made to differ from the data. The checksum and the stored
    // size stay true, so a reader can still find the next entry.
    const std::uint64_t size = e.declared_size.value_or(e.data.size());
    // Taken before the local header is appended, because the directory record must point at the
    // start of that header.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint16_t method = e.deflate ? 8 : 0;
    // As common tools do: the UTF-8 flag only on names that need it.
    const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return (c & 0x80) == 0; });
    // Names with high bytes that are not UTF-8 stay unflagged, which leaves their encoding open to
    // the reader.
    const std::uint16_t flags = !ascii && is_utf8(e.name) ? 0x0800 : 0;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    // A DOS date with month 1 and day 1 of the first year, 1980. Zero would mean month 0 and day
    // 0.
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(stored.size()));
    put32(out, static_cast<std::uint32_t>(size));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += stored;

    put32(central, 0x02014b50);
    // The high byte names the system that made the entry, which tells a reader how to interpret
    // the external attributes; the low byte is the format version.
    put16(central, (static_cast<std::uint32_t>(e.made_by) << 8) | 20);
    put16(central, 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(stored.size()));
    put32(central, static_cast<std::uint32_t>(size));
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.external);
    put32(central, offset);
    central += e.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count appears twice, for this disk and for the whole archive; in a single-part archive
  // both are the same.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

TarEntrySpec tar_file(std::string name, std::string data, std::uint32_t mode) {
  TarEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.mode = mode;
  return e;
}

TarEntrySpec tar_dir(std::string name) {
  TarEntrySpec e;
  e.name = std::move(name);
  e.type = '5';
  e.mode = 0755;
  return e;
}

TarEntrySpec tar_entry(std::string name, char type, std::string link, std::string data) {
  TarEntrySpec e;
  e.name = std::move(name);
  e.type = type;
  e.link = std::move(link);
  e.data = std::move(data);
  return e;
}

std::string build_tar(const std::vector<TarEntrySpec>& entries, bool end_marker) {
  std::string out;
  for (const TarEntrySpec& e : entries) {
    std::vector<std::pair<std::string, std::string>> pax = e.pax;
    // The name field holds exactly 100 bytes. A longer name travels in full in a pax record, and
    // the header below carries only its first 100 bytes.
    if (e.name.size() > 100) pax.emplace_back("path", e.name);
    if (!pax.empty()) {
      const std::string records = pax_records(pax);
      // A pax header is an entry of its own whose records apply to the next one, so it has to
      // stand directly before the entry it describes.
      out += tar_header("PaxHeader/entry", 'x', records.size(), "", 0644);
      out += records;
      pad_block(out);
    }
    // Links, devices and folders carry no data.
    const bool has_data = std::string_view("123456").find(e.type) == std::string_view::npos;
    // The size must be 0 when no data follows, even if the spec holds some; otherwise a reader
    // would take the next header for content.
    out += tar_header(e.name.substr(0, 100), e.type, has_data ? e.data.size() : 0, e.link, e.mode);
    if (has_data) {
      out += e.data;
      pad_block(out);
    }
  }
  // Two zero blocks close a tar. Without them the output stops right after the last entry.
  if (end_marker) out.append(1024, '\0');
  return out;
}

std::string xz_compress(const std::string& bytes) {
  std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
  std::size_t written = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()), &written,
                              out.size()) != LZMA_OK) {
    throw std::runtime_error("xz");
  }
  out.resize(written);
  return out;
}

std::string gzip_compress(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("gzip");
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

namespace {

// The signature header, then the packed streams and the header that follows them.
std::string sevenzip_file(const std::string& packed, const std::string& h) {
  // These 20 bytes follow the signature, version and their own checksum, 32 bytes in all. The
  // header's position is counted from there, so it equals the packed size as long as h comes
  // directly after packed.
  std::string start;
  put64(start, packed.size());
  put64(start, h.size());
  put32(start, crc_of(h));
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  put32(out, crc_of(start));
  out += start;
  out += packed;
  out += h;
  return out;
}

}  // namespace

// Stores all contents uncompressed in a single folder, cut into one substream per non-empty entry.
// A reader hands the substreams to the non-empty entries in order, so packed, the sizes, the
// checksums and the file list must all follow the order of entries.
std::string build_7z(const std::vector<SevenZipEntrySpec>& entries) {
  std::vector<const SevenZipEntrySpec*> with_data;
  for (const auto& e : entries) {
    if (e.data && !e.data->empty()) with_data.push_back(&e);
  }
  std::string packed;
  for (const auto* e : with_data) packed += *e->data;

  std::string h;
  h += '\x01';  // header
  if (!with_data.empty()) {
    h += '\x04';  // main streams
    h += '\x06' + sevenzip_number(0) + sevenzip_number(1) + '\x09' + sevenzip_number(packed.size()) + '\x00';
    h += std::string("\x07\x0B", 2) + sevenzip_number(1) + '\x00';       // one folder, inline
    h += sevenzip_number(1) + std::string("\x01\x00", 2);                 // one coder: copy
    // The unpacked size equals the packed size because the only coder copies.
    h += '\x0C' + sevenzip_number(packed.size()) + '\x00';
    h += std::string("\x08\x0D", 2) + sevenzip_number(with_data.size());  // substreams
    if (with_data.size() > 1) {
      h += '\x09';
      // The last size is left out, since a reader derives it from the rest: for contents of 3, 5
      // and 4 bytes only 3 and 5 are written, and 12 - 8 gives 4.
      for (std::size_t i = 0; i + 1 < with_data.size(); ++i) h += sevenzip_number(with_data[i]->data->size());
    }
    // The 1 says that a checksum follows for every substream, with no list of which ones have it.
    h += std::string("\x0A\x01", 2);
    for (const auto* e : with_data) put32(h, crc_of(*e->data));
    h += '\x00';
    h += '\x00';
  }
  h += '\x05' + sevenzip_number(entries.size());
  std::vector<bool> empty_stream;
  std::vector<bool> empty_file;
  std::vector<bool> anti;
  for (const auto& e : entries) {
    const bool empty = !e.data || e.data->empty();
    empty_stream.push_back(empty);
    if (empty) {
      // These two lists have a bit per empty entry, not per entry. For a file with data, a folder
      // and an empty file, empty_stream is 0,1,1 (0x60), but empty_file is just 0,1 (0x40).
      empty_file.push_back(!e.is_dir);
      anti.push_back(e.anti);
    }
  }
  // The empty-stream list must come first, as a reader learns from it how many bits the next two
  // hold. When every entry has data, all three are left out.
  if (std::find(empty_stream.begin(), empty_stream.end(), true) != empty_stream.end()) {
    std::string bits = bit_vector(empty_stream);
    h += '\x0E' + sevenzip_number(bits.size()) + bits;
    bits = bit_vector(empty_file);
    h += '\x0F' + sevenzip_number(bits.size()) + bits;
    if (std::find(anti.begin(), anti.end(), true) != anti.end()) {
      bits = bit_vector(anti);
      h += '\x10' + sevenzip_number(bits.size()) + bits;
    }
  }
  std::string names;
  for (const auto& e : entries) names += utf16le(e.name);
  // The extra byte in the size is the zero after it, which says that the names are stored right
  // here.
  h += '\x11' + sevenzip_number(names.size() + 1) + '\x00' + names;
  // Attributes defined for every entry, or a list of which are as 7-Zip
  // writes it for update archives.
  std::string attributes;
  std::vector<bool> defined;
  for (const auto& e : entries) {
    defined.push_back(e.attributes.has_value());
    // An entry without attributes gets no placeholder, so the values line up only with the set
    // bits of defined.
    if (e.attributes) put32(attributes, *e.attributes);
  }
  const bool all_defined = std::find(defined.begin(), defined.end(), false) == defined.end();
  const std::string which = all_defined ? std::string("\x01") : '\x00' + bit_vector(defined);
  h += '\x15' + sevenzip_number(which.size() + 1 + attributes.size()) + which + '\x00' + attributes;
  // The first zero ends the file properties, the second the header itself.
  h += std::string("\x00\x00", 2);

  return sevenzip_file(packed, h);
}

// Takes the bytes of a finished header, packs them with LZMA2 and wraps them in a small header
// that tells a reader how to unpack the real one.
std::string build_7z_packed_header(const std::string& header) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 1) != 0) throw std::runtime_error("lzma preset");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t property = 0;
  std::uint32_t size = 0;
  // The LZMA2 property is a single byte. The check keeps the encoder from writing past property
  // and matches the property length of 1 written into the header below.
  if (lzma_properties_size(&size, &filters[0]) != LZMA_OK || size != 1 ||
      lzma_properties_encode(&filters[0], &property) != LZMA_OK) {
    throw std::runtime_error("lzma properties");
  }
  // Leaves room for input that does not shrink, since the raw encoder has to fit everything in one
  // call.
  std::string packed(header.size() + header.size() / 16 + 4096, '\0');
  std::size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(header.data()), header.size(),
                             reinterpret_cast<std::uint8_t*>(packed.data()), &written, packed.size()) != LZMA_OK) {
    throw std::runtime_error("lzma");
  }
  packed.resize(written);

  std::string h;
  h += '\x17';  // encoded header
  h += '\x06' + sevenzip_number(0) + sevenzip_number(1) + '\x09' + sevenzip_number(packed.size()) + '\x00';
  h += std::string("\x07\x0B", 2) + sevenzip_number(1) + '\x00';  // one folder, inline
  // The first 0x21 says that the coder id is one byte long and that properties follow; the second
  // is the id itself.
  h += sevenzip_number(1) + std::string("\x21\x21", 2) + sevenzip_number(1) + static_cast<char>(property);  // LZMA2
  h += '\x0C' + sevenzip_number(header.size());
  h += '\x0A' + std::string("\x01", 1);
  // The checksum covers the unpacked header, while sevenzip_file adds the one over the outer
  // header.
  put32(h, crc_of(header));
  h += std::string("\x00\x00", 2);

  return sevenzip_file(packed, h);
}

namespace {

// A fixed start value makes every call return the same bytes, so the check can rebuild what was
// written. They look random and hardly compress, unlike the repetitive lines of data_text.
std::string library_bytes() {
  std::string out(4096, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string data_text() {
  std::string out;
  for (int i = 0; i < 500; ++i) out += "Zeile " + std::to_string(i) + ": Pinsel, Ebenen, Farben\n";
  return out;
}

}  // namespace

// Returns the "top" folder. expect_program_tree looks for the same paths without "top/", so an
// archive must be packed from inside it or be extracted with one component stripped.
fs::path make_program_tree(const fs::path& dir) {
  const fs::path top = dir / "top";
  write_bytes(top / "bin" / "tool", "#!/bin/sh\necho tool\n");
  // Set explicitly, because the bits of a newly created file depend on the umask and the check
  // compares exact values.
  fs::permissions(top / "bin" / "tool", fs::perms(0755));
  write_bytes(top / "lib" / "libtool.so.1", library_bytes());
  fs::permissions(top / "lib" / "libtool.so.1", fs::perms(0644));
  write_bytes(top / "share" / "data.txt", data_text());
  fs::permissions(top / "share" / "data.txt", fs::perms(0644));
  fs::create_directories(top / "share" / "empty");
  return top;
}

void expect_program_tree(const fs::path& staging) {
  EXPECT_EQ(tree(staging), (std::vector<std::string>{"bin/", "bin/tool", "lib/", "lib/libtool.so.1", "share/",
                                                     "share/data.txt", "share/empty/"}));
  EXPECT_EQ(read_bytes(staging / "bin" / "tool"), "#!/bin/sh\necho tool\n");
  EXPECT_EQ(read_bytes(staging / "lib" / "libtool.so.1"), library_bytes());
  EXPECT_EQ(read_bytes(staging / "share" / "data.txt"), data_text());
  EXPECT_EQ(permission_bits(staging / "bin" / "tool"), 0755u);
  EXPECT_EQ(permission_bits(staging / "lib" / "libtool.so.1"), 0644u);
  EXPECT_EQ(permission_bits(staging / "share" / "data.txt"), 0644u);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, without an error.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted because directory iteration has no fixed order. Folders end in a slash; a symlink to a
// folder does not, and it is not entered.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_directory() && !it->is_symlink()) rel += '/';
    out.push_back(std::move(rel));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::uint32_t permission_bits(const fs::path& path) {
  struct stat st {};
  // lstat looks at a symlink itself rather than its target. The failure value cannot be mistaken
  // for a mode, since real results are masked to 07777.
  if (::lstat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(st.st_mode) & 07777;
}

// The command goes through the shell, so paths in it need shell_quote. Only exit status 0 counts
// as success.
bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

bool have_program(const std::string& name) { return run_command("command -v " + name + " >/dev/null 2>&1"); }

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
      // quote added and the string reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

ExtractRequest request_for(const fs::path& archive, const fs::path& staging, ArtifactKind kind,
                           std::uint32_t strip) {
  ExtractRequest request;
  request.archive = archive;
  request.staging = staging;
  request.kind = kind;
  request.strip_components = strip;
  // 2^34 bytes are 16 GiB, far above what these fixtures hold. A test of the byte limit lowers it
  // afterwards; the other limits keep their defaults.
  request.limits.max_bytes = 1ull << 34;
  return request;
}

}  // namespace veltro::test
