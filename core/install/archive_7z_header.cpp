/*
 * Finds, checks, unpacks and parses the header of a 7z archive that begins at a given offset, and
 * yields one record per file. read_7z_header follows the start header to the header proper, then
 * loops: an encoded header goes through unpack_header and is looked at again, a plain one goes
 * through the section readers. These share one Cursor passed by reference, so they must run in the
 * order the sections lie in the bytes, and they report damage through its bad flag instead of a
 * return value. Callers therefore have to test bad() before they use what was parsed. File data is
 * skipped over in the stream lists, never decoded here.
 */
#include "install/archive_7z_header.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>

#include <lzma.h>
#include <zlib.h>

#include "install/archive_context.hpp"
#include "util/fs.hpp"
#include "util/little_endian.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

constexpr std::string_view kCutShort = "Archiv endet vorzeitig, der Kopf fehlt";
constexpr std::string_view kDamaged = "Kopf beschädigt";
// An encoded header may unpack to another encoded one. Four unpackings are allowed; whatever the
// fourth yields must be a plain header.
constexpr int kMaxEncodedLevels = 4;
// Limits the coders of a folder and also the in and out streams of each coder. A folder that
// parses thus has at most 32 * 32 = 1024 streams on either side, which keeps the nested searches
// over streams and bind pairs short.
constexpr std::uint64_t kMaxCoders = 32;

// Unscoped and one byte wide, so the values compare directly with what Cursor::byte returns. kEnd
// is 0, the same value a bad cursor yields, and the section loops rely on that to stop.
enum Id : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

using Bytes = std::vector<std::uint8_t>;

// Reads the header's fields. A read past the end, or any value the caller
// finds wrong, marks the cursor bad; every read after that yields zeros, so
// the parse runs to its end and is judged once.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool bad() const { return bad_; }
  void fail() { bad_ = true; }
  std::size_t position() const { return at_; }
  // Zero once the cursor is bad. This makes byte() and take() refuse without a test of their own,
  // and makes the size checks built on left() fail too.
  std::uint64_t left() const { return bad_ ? 0 : bytes_.size() - at_; }

  std::uint8_t byte() {
    if (left() < 1) {
      fail();
      return 0;
    }
    return bytes_[at_++];
  }

  // 7z's numbers: the leading one bits of the first byte count the bytes that
  // follow (little-endian); the first byte's other bits are the highest part.
  std::uint64_t number() {
    // Example: 0x81 0x02. Bit 7 is set, so one byte follows and gives 0x02; bit 6 is clear, so the
    // low six bits of 0x81, which are 1, go above it: 2 | (1 << 8) = 258.
    const std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        const std::uint64_t high = first & (mask - 1u);
        return value | (high << (8 * i));
      }
      value |= static_cast<std::uint64_t>(byte()) << (8 * i);
      mask >>= 1;
    }
    // Reached for a first byte of 0xFF: it has no value bits, and the eight bytes after it are the
    // full 64-bit number.
    return value;
  }

  // A count of things that each take at least `bytes_each` of what is left.
  std::uint64_t count(std::uint64_t bytes_each = 1) {
    const std::uint64_t n = number();
    // Keeps a count from driving loops or allocations that the remaining bytes cannot back. With
    // 10 bytes left and 3 per item, 3 passes and 4 fails. A failed count is returned as 0, so the
    // caller's loop does not start.
    if (bytes_each > 0 && n > left() / bytes_each) fail();
    return bad_ ? 0 : n;
  }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return v;
  }

  std::span<const std::uint8_t> take(std::uint64_t n) {
    // Compared in 64 bits before the narrowing cast. The result is a view into the header's bytes,
    // not a copy, and must not outlive them.
    if (n > left()) {
      fail();
      return {};
    }
    const auto out = bytes_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }

  // `n` flags, the highest bit of each byte first.
  std::vector<bool> bits(std::uint64_t n) {
    // Bounds the allocation below. The division rounds down, so 9 flags with 1 byte left get past
    // it; the second byte() call then marks the cursor bad.
    if (n / 8 > left()) {
      fail();
      return std::vector<bool>(0);
    }
    std::vector<bool> out(static_cast<std::size_t>(n));
    std::uint8_t current = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i % 8 == 0) current = byte();
      // A byte of 0xA0 gives true, false, true and then five times false.
      out[i] = (current & (0x80 >> (i % 8))) != 0;
    }
    return out;
  }

  // An "all defined" byte, then the flags when not all are.
  std::vector<bool> defined(std::uint64_t n) {
    // No flag bytes back the count here, so the list is capped by what is left: with 2 bytes
    // remaining it has at most 24 entries. It can be shorter than n, so callers must go by its
    // size. A capped list still fails later, since the four-byte values it announces cannot fit.
    if (byte() != 0) return std::vector<bool>(static_cast<std::size_t>(std::min<std::uint64_t>(n, left() * 8 + 8)), true);
    return bits(n);
  }

  void expect(std::uint8_t id) {
    if (byte() != id) fail();
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

// One step of a folder's decoding. The stream counts stay at one in and one out unless the flags
// byte says that they are stored.
struct Coder {
  Bytes id;
  std::uint64_t in_streams = 1;
  std::uint64_t out_streams = 1;
  Bytes properties;
};

// A group of coders wired together. In streams are numbered through all coders in order, and out
// streams likewise in a numbering of their own; a bind pair names the in stream and the out stream
// that feeds it.
struct Folder {
  std::vector<Coder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bind_pairs;  // in index, out index
  std::vector<std::uint64_t> packed_streams;                        // in indices fed from pack streams
  std::vector<std::uint64_t> unpack_sizes;                          // one per out stream
  std::uint64_t in_total = 0;
  std::uint64_t out_total = 0;
};

// What the parse needs of every folder; a header may list one per file.
struct FolderSummary {
  std::optional<std::uint32_t> crc;
  std::uint64_t substreams = 1;
};

// Collects what one streams section says. It keeps the first folder whole, since unpack_header
// needs its coders, and just a summary of the others.
struct StreamsInfo {
  std::uint64_t pack_pos = 0;
  std::optional<std::uint64_t> first_pack_size;
  std::optional<Folder> first;  // the first folder in full: a packed header's own
  std::vector<FolderSummary> folders;
};

// Moves the cursor past a digest list. The values are dropped, but they must be read, as the next
// section id lies directly behind them.
void skip_digests(Cursor& c, std::uint64_t n) {
  const std::vector<bool> defined = c.defined(n);
  for (bool d : defined) {
    if (d) c.u32();
  }
}

void read_pack_info(Cursor& c, StreamsInfo& info) {
  // Relative to the end of the signature header, not to the start of the file; unpack_header adds
  // the base.
  info.pack_pos = c.number();
  const std::uint64_t n = c.count();
  for (;;) {
    const std::uint8_t id = c.byte();
    // After a failed read the id is 0, which is kEnd, so damaged input cannot keep this loop
    // going.
    if (id == kEnd || c.bad()) break;
    if (id == kSize) {
      for (std::uint64_t i = 0; i < n && !c.bad(); ++i) {
        const std::uint64_t size = c.number();
        if (i == 0) info.first_pack_size = size;
      }
    } else if (id == kCrc) {
      skip_digests(c, n);
    } else {
      c.fail();
    }
  }
}

void read_folder(Cursor& c, Folder& folder) {
  const std::uint64_t coders = c.count();
  if (coders == 0 || coders > kMaxCoders) c.fail();
  for (std::uint64_t i = 0; i < coders && !c.bad(); ++i) {
    const std::uint8_t flags = c.byte();
    // Alternative methods (bit 7) were never written by any 7-Zip.
    if ((flags & 0x80) != 0) c.fail();
    Coder coder;
    // The flags byte holds the id's length in its low four bits, 0x10 for stored stream counts and
    // 0x20 for properties. Example: 0x23 means a three-byte id, one stream each way, then a
    // property size and the properties.
    const auto id = c.take(flags & 0x0F);
    coder.id.assign(id.begin(), id.end());
    if ((flags & 0x10) != 0) {
      coder.in_streams = c.number();
      coder.out_streams = c.number();
      if (coder.in_streams > kMaxCoders || coder.out_streams > kMaxCoders) c.fail();
    }
    if ((flags & 0x20) != 0) {
      const auto props = c.take(c.number());
      coder.properties.assign(props.begin(), props.end());
    }
    folder.in_total += coder.in_streams;
    folder.out_total += coder.out_streams;
    folder.coders.push_back(std::move(coder));
  }
  if (c.bad() || folder.out_total == 0) {
    c.fail();
    return;
  }
  // All out streams but one feed another coder, so a folder with out_total out streams has
  // out_total - 1 pairs. The one left over is the folder's result.
  for (std::uint64_t i = 0; i + 1 < folder.out_total && !c.bad(); ++i) {
    const std::uint64_t in = c.number();
    const std::uint64_t out = c.number();
    if (in >= folder.in_total || out >= folder.out_total) c.fail();
    folder.bind_pairs.emplace_back(in, out);
  }
  // Guards the subtraction below against wrapping and demands at least one in stream fed from the
  // file.
  if (folder.in_total < folder.bind_pairs.size() + 1) {
    c.fail();
    return;
  }
  const std::uint64_t packed = folder.in_total - folder.bind_pairs.size();
  // A single pack stream has no index stored; it is the in stream that no pair names. Two chained
  // coders with one stream each way have 2 in streams and 1 pair, so packed is 1 and the search
  // finds it. With several, their indices are stored and read below.
  if (packed == 1) {
    for (std::uint64_t in = 0; in < folder.in_total; ++in) {
      const bool bound = std::any_of(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                     [&](const auto& pair) { return pair.first == in; });
      if (!bound) {
        folder.packed_streams.push_back(in);
        break;
      }
    }
    if (folder.packed_streams.empty()) c.fail();
  } else {
    for (std::uint64_t i = 0; i < packed && !c.bad(); ++i) {
      folder.packed_streams.push_back(c.number());
      if (folder.packed_streams.back() >= folder.in_total) c.fail();
    }
  }
}

void read_unpack_info(Cursor& c, StreamsInfo& info) {
  c.expect(kFolder);
  // Each folder takes at least a coder count, a coder and an unpack size.
  const std::uint64_t n = c.count(3);
  if (c.byte() != 0) c.fail();  // folders kept in another stream: never written
  // The lists grow with the folders really read: the count alone, however
  // well it fits the bytes left, must not size them.
  std::vector<std::uint64_t> out_totals;
  for (std::uint64_t i = 0; i < n && !c.bad(); ++i) {
    Folder folder;
    read_folder(c, folder);
    if (c.bad()) break;
    // The unpack sizes follow only after the last folder, so the number of out streams must be
    // remembered per folder even though most folders are not kept.
    out_totals.push_back(folder.out_total);
    info.folders.emplace_back();
    if (i == 0) info.first = std::move(folder);
  }
  c.expect(kCodersUnpackSize);
  for (std::size_t i = 0; i < out_totals.size() && !c.bad(); ++i) {
    // Each size takes at least one byte, so a larger total cannot be right.
    if (out_totals[i] > c.left()) {
      c.fail();
      break;
    }
    for (std::uint64_t k = 0; k < out_totals[i]; ++k) {
      const std::uint64_t size = c.number();
      // info.first is set whenever out_totals has an entry, because both are filled in the same
      // pass for folder 0.
      if (i == 0) info.first->unpack_sizes.push_back(size);
    }
  }
  for (;;) {
    const std::uint8_t id = c.byte();
    if (id == kEnd || c.bad()) break;
    if (id == kCrc) {
      const std::vector<bool> defined = c.defined(n);
      for (std::size_t i = 0; i < defined.size() && i < info.folders.size(); ++i) {
        if (defined[i]) info.folders[i].crc = c.u32();
      }
    } else {
      c.fail();
    }
  }
}

void read_substreams_info(Cursor& c, StreamsInfo& info) {
  std::uint8_t id = c.byte();
  if (id == kNumUnpackStream) {
    for (FolderSummary& folder : info.folders) folder.substreams = c.number();
    id = c.byte();
  }
  if (id == kSize) {
    for (const FolderSummary& folder : info.folders) {
      // Only the first substreams - 1 sizes are stored; the last is what remains of the folder's
      // unpack size. Three substreams have two sizes here, hence the loop from 1 and the + 1 in
      // the check.
      if (folder.substreams > c.left() + 1) c.fail();
      for (std::uint64_t i = 1; i < folder.substreams && !c.bad(); ++i) c.number();
    }
    id = c.byte();
  }
  // Digests follow for every stream whose CRC its folder does not give.
  std::uint64_t unknown = 0;
  // A folder with one stream and a CRC adds nothing, as that CRC covers the stream. A folder with
  // three substreams adds 3 even if it has a CRC of its own, which covers them together.
  for (const FolderSummary& folder : info.folders) {
    if (folder.substreams != 1 || !folder.crc) unknown += folder.substreams;
  }
  while (id != kEnd && !c.bad()) {
    if (id == kCrc) {
      if (unknown / 8 > c.left()) c.fail();
      skip_digests(c, unknown);
    } else {
      c.fail();
    }
    id = c.byte();
  }
}

void read_streams_info(Cursor& c, StreamsInfo& info) {
  // Each section may be absent, but the order is fixed. A section out of place leaves an id other
  // than kEnd at the end, and the cursor is marked bad.
  std::uint8_t id = c.byte();
  if (id == kPackInfo) {
    read_pack_info(c, info);
    id = c.byte();
  }
  if (id == kUnpackInfo) {
    read_unpack_info(c, info);
    id = c.byte();
  }
  if (id == kSubStreamsInfo) {
    read_substreams_info(c, info);
    id = c.byte();
  }
  if (id != kEnd) c.fail();
}

// UTF-16LE names, each ended by a zero unit, into UTF-8.
std::vector<std::optional<std::string>> read_names(Cursor& c, std::uint64_t files) {
  std::vector<std::optional<std::string>> names;
  for (std::uint64_t i = 0; i < files && !c.bad(); ++i) {
    std::string name;
    bool valid = true;
    for (;;) {
      std::uint32_t unit = c.byte();
      unit |= static_cast<std::uint32_t>(c.byte()) << 8;
      if (c.bad() || unit == 0) break;
      if (unit >= 0xD800 && unit < 0xDC00) {
        std::uint32_t low = c.byte();
        low |= static_cast<std::uint32_t>(c.byte()) << 8;
        // A high surrogate without its partner spoils the name, not the header. Reading goes on to
        // the terminating zero so that the next name starts at the right byte; if the second unit
        // was that zero, the name ends here.
        if (low < 0xDC00 || low >= 0xE000) {
          valid = false;
          if (low == 0) break;
          continue;
        }
        // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        valid = false;
        continue;
      }
      append_utf8(name, static_cast<char32_t>(unit));
    }
    // An unreadable name still takes its slot, since names are matched to files by index.
    if (valid) {
      names.emplace_back(std::move(name));
    } else {
      names.emplace_back(std::nullopt);
    }
  }
  return names;
}

// Where a partly defined attribute list lies in the header.
using PropertySpan = std::pair<std::size_t, std::size_t>;

std::vector<SevenZipRecord> read_files_info(Cursor& c, std::uint64_t max_files, bool& too_many,
                                            std::optional<PropertySpan>& partial_attributes) {
  // Every file takes at least the two bytes that end its name.
  const std::uint64_t files = c.count(2);
  // Reported apart from damage, so that the caller can tell a limit from a broken header. Marking
  // the cursor bad as well stops the property loop at once.
  if (files > max_files) {
    too_many = true;
    c.fail();
  }
  std::vector<bool> empty_stream;
  std::vector<bool> empty_file;
  std::vector<bool> anti;
  std::uint64_t empties = 0;
  std::vector<std::optional<std::string>> names;
  bool attributes_seen = false;
  std::vector<bool> has_attributes;
  std::vector<std::uint32_t> attributes;

  for (;;) {
    const std::size_t property_at = c.position();
    const std::uint8_t id = c.byte();
    if (id == kEnd || c.bad()) break;
    const auto bytes = c.take(c.number());
    // Each property is parsed within its own bytes: it cannot read into the next one, and whatever
    // it leaves unread is skipped, because c already stands behind it.
    Cursor property(bytes);
    switch (id) {
      case kEmptyStream:
        empty_stream = property.bits(files);
        // The empty-file and anti lists have one flag per file without data, not per file. This
        // count must be known before either is read, so the empty-stream list has to come first.
        empties = static_cast<std::uint64_t>(std::count(empty_stream.begin(), empty_stream.end(), true));
        break;
      case kEmptyFile: empty_file = property.bits(empties); break;
      case kAnti: anti = property.bits(empties); break;
      case kName:
        if (property.byte() != 0) property.fail();  // names kept in another stream: never written
        names = read_names(property, files);
        break;
      case kWinAttributes: {
        // A second list would leave it open which one counts.
        if (attributes_seen) property.fail();
        attributes_seen = true;
        // A first byte of 0 means that a flag list follows instead of "all defined". The span runs
        // from the property's id byte to the end of its data, as offsets into this header's bytes.
        if (!bytes.empty() && bytes.front() == 0) partial_attributes = PropertySpan{property_at, c.position()};
        has_attributes = property.defined(files);
        if (property.byte() != 0) property.fail();
        const auto defined = static_cast<std::uint64_t>(std::count(has_attributes.begin(), has_attributes.end(), true));
        // Four bytes per attribute, checked before the list grows.
        if (defined > property.left() / 4) property.fail();
        if (property.bad()) break;
        // Files without an attribute get a 0 as a placeholder, which keeps attributes[i] in step
        // with file i. has_attributes decides whether the value counts.
        for (bool d : has_attributes) attributes.push_back(d ? property.u32() : 0);
        break;
      }
      default: break;  // times, comments, padding: not needed
    }
    if (property.bad()) c.fail();
  }
  if (c.bad()) return {};

  // Made only now that every property has been read.
  std::vector<SevenZipRecord> records(static_cast<std::size_t>(files));
  // Counts the files without data seen so far, the index into the two shorter lists. With
  // empty_stream 0,1,1 and empty_file 0,1, file 0 has data, file 1 is a folder and file 2 is an
  // empty file.
  std::uint64_t empty_index = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SevenZipRecord& record = records[i];
    if (i < names.size()) record.name = std::move(names[i]);
    if (i < has_attributes.size() && has_attributes[i]) record.attributes = attributes[i];
    record.has_data = i >= empty_stream.size() || !empty_stream[i];
    if (!record.has_data) {
      // Without an empty-file flag, an entry that has no data is a folder; this also holds when
      // the list is absent.
      record.is_dir = empty_index >= empty_file.size() || !empty_file[empty_index];
      record.is_anti = empty_index < anti.size() && anti[empty_index];
      ++empty_index;
    }
  }
  return records;
}

// Allocates the full size first, so callers must have bounded it. A read may return less than
// asked, hence the loop; zero bytes means the file ended too soon.
tl::expected<Bytes, std::string> read_at(int fd, std::uint64_t offset, std::uint64_t size) {
  Bytes out(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < out.size()) {
    const auto got = read_fd_at(fd, out.data() + filled, out.size() - filled, offset + filled);
    if (!got) return tl::unexpected(archive_file_unreadable(got.error()));
    if (*got == 0) return tl::unexpected(std::string(kCutShort));
    filled += *got;
  }
  return out;
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  while (!bytes.empty()) {
    // zlib takes the length as a uInt, so long input goes in steps of at most 1 GiB, each
    // continuing from the previous value. Empty input gives 0.
    const auto step = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), step));
    bytes = bytes.subspan(step);
  }
  return crc;
}

namespace {

// The liblzma filter of a 7z coder; none for the copy coder.
tl::expected<std::optional<lzma_vli>, std::string> filter_of(const Bytes& id) {
  // LZMA_VLI_UNKNOWN marks the copy coder in this table and comes back as an empty optional, not
  // as a filter.
  static const std::array<std::pair<Bytes, lzma_vli>, 10> known = {{
      {{0x21}, LZMA_FILTER_LZMA2},
      {{0x03, 0x01, 0x01}, LZMA_FILTER_LZMA1},
      {{0x03}, LZMA_FILTER_DELTA},
      {{0x03, 0x03, 0x01, 0x03}, LZMA_FILTER_X86},
      {{0x03, 0x03, 0x02, 0x05}, LZMA_FILTER_POWERPC},
      {{0x03, 0x03, 0x04, 0x01}, LZMA_FILTER_IA64},
      {{0x03, 0x03, 0x05, 0x01}, LZMA_FILTER_ARM},
      {{0x03, 0x03, 0x07, 0x01}, LZMA_FILTER_ARMTHUMB},
      {{0x03, 0x03, 0x08, 0x05}, LZMA_FILTER_SPARC},
      {{0x00}, LZMA_VLI_UNKNOWN},
  }};
  if (id.empty()) return std::optional<lzma_vli>{};
  for (const auto& [bytes, filter] : known) {
    if (bytes == id) return filter == LZMA_VLI_UNKNOWN ? std::optional<lzma_vli>{} : std::optional<lzma_vli>{filter};
  }
  if (id == Bytes{0x06, 0xF1, 0x07, 0x01}) return tl::unexpected(std::string("Archiv ist verschlüsselt"));
  return tl::unexpected(std::string("Kopf mit nicht unterstützter Kompression"));
}

// Owns a liblzma filter chain. The array has one slot more than the longest chain, so an
// LZMA_VLI_UNKNOWN entry is there to end it. The options are allocated with malloc by
// lzma_properties_decode and freed here; a copy would free them twice.
struct Filters {
  std::array<lzma_filter, LZMA_FILTERS_MAX + 1> chain{};
  std::size_t size = 0;
  Filters() {
    for (auto& f : chain) f = {LZMA_VLI_UNKNOWN, nullptr};
  }
  Filters(const Filters&) = delete;
  Filters& operator=(const Filters&) = delete;
  ~Filters() {
    for (auto& f : chain) std::free(f.options);
  }
};

// Unpacks one folder whose coders form a single chain (the shape 7-Zip gives
// every packed header) from its one pack stream.
tl::expected<Bytes, std::string> unpack_folder(const Folder& folder, std::span<const std::uint8_t> packed) {
  // Maps a folder-wide out index to its coder. With coders of 1 and 2 out streams, index 0 belongs
  // to coder 0, and indices 1 and 2 to coder 1.
  const auto owner_of_out = [&](std::uint64_t out) -> std::optional<std::size_t> {
    std::uint64_t base = 0;
    for (std::size_t i = 0; i < folder.coders.size(); ++i) {
      if (out < base + folder.coders[i].out_streams) return i;
      base += folder.coders[i].out_streams;
    }
    return std::nullopt;
  };
  const auto in_base = [&](std::size_t coder) {
    std::uint64_t base = 0;
    for (std::size_t i = 0; i < coder; ++i) base += folder.coders[i].in_streams;
    return base;
  };
  if (folder.packed_streams.size() != 1) return tl::unexpected(std::string("Kopf mit nicht unterstützter Kompression"));

  std::optional<std::uint64_t> main_out;
  for (std::uint64_t out = 0; out < folder.out_total; ++out) {
    const bool bound = std::any_of(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                   [&](const auto& pair) { return pair.second == out; });
    // The out stream that feeds no other coder carries the unpacked header, and its size is the
    // size of the result.
    if (!bound) main_out = out;
  }
  if (!main_out || *main_out >= folder.unpack_sizes.size()) return tl::unexpected(std::string(kDamaged));
  const std::uint64_t size = folder.unpack_sizes[*main_out];
  if (size > k7zMaxHeaderBytes) return tl::unexpected(std::string("Kopf zu groß"));

  Filters filters;
  std::optional<std::size_t> coder = owner_of_out(*main_out);
  // Walks from the result back to the pack stream, adding filters on the way. This is the order
  // liblzma expects, with the unpacking filter last: x86 over LZMA1 gives {X86, LZMA1}. A chain
  // visits each coder at most once, so the step limit ends the walk if the bind pairs form a
  // circle.
  for (std::size_t steps = 0;; ++steps) {
    if (!coder || steps >= folder.coders.size()) return tl::unexpected(std::string(kDamaged));
    const Coder& current = folder.coders[*coder];
    if (current.in_streams != 1 || current.out_streams != 1) {
      return tl::unexpected(std::string("Kopf mit nicht unterstützter Kompression"));
    }
    auto filter = filter_of(current.id);
    if (!filter) return tl::unexpected(std::move(filter.error()));
    if (*filter) {
      if (filters.size == LZMA_FILTERS_MAX) return tl::unexpected(std::string("Kopf mit nicht unterstützter Kompression"));
      lzma_filter& f = filters.chain[filters.size++];
      f.id = **filter;
      if (lzma_properties_decode(&f, nullptr, current.properties.data(), current.properties.size()) != LZMA_OK) {
        // Leaves the destructor nothing to free for a filter whose properties did not decode.
        f.options = nullptr;
        return tl::unexpected(std::string(kDamaged));
      }
      // A dictionary larger than the output is never used; the stated one may
      // be as large as 4 GiB.
      if (f.id == LZMA_FILTER_LZMA1 || f.id == LZMA_FILTER_LZMA2) {
        auto* options = static_cast<lzma_options_lzma*>(f.options);
        // A stated 64 MiB with 10000 bytes of output becomes 10000. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp requires.
        options->dict_size = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN)));
      }
    }
    const std::uint64_t in = in_base(*coder);
    const auto pair = std::find_if(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                   [&](const auto& p) { return p.first == in; });
    // An in stream that no pair feeds takes the packed bytes, so the chain is complete.
    if (pair == folder.bind_pairs.end()) break;
    coder = owner_of_out(pair->second);
  }

  // Nothing but copy coders: the packed bytes are already the header.
  if (filters.size == 0) {
    if (packed.size() < size) return tl::unexpected(std::string(kDamaged));
    return Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // The last filter of the chain must be the one that unpacks.
  const lzma_vli last = filters.chain[filters.size - 1].id;
  if (last != LZMA_FILTER_LZMA1 && last != LZMA_FILTER_LZMA2) {
    return tl::unexpected(std::string("Kopf mit nicht unterstützter Kompression"));
  }

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters.chain.data()) != LZMA_OK) {
    lzma_end(&stream);
    return tl::unexpected(std::string(kDamaged));
  }
  Bytes out(static_cast<std::size_t>(size));
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  lzma_ret ret = LZMA_OK;
  while (stream.avail_out > 0 && ret == LZMA_OK) ret = lzma_code(&stream, LZMA_RUN);
  // The loop stops as soon as the output is full, so the decoder need not have reported the end of
  // the stream. Input that runs out early makes lzma_code return an error, which leaves output
  // missing.
  const bool complete = stream.avail_out == 0 && (ret == LZMA_OK || ret == LZMA_STREAM_END);
  lzma_end(&stream);
  if (!complete) return tl::unexpected(std::string(kDamaged));
  return out;
}

tl::expected<Bytes, std::string> unpack_header(int fd, std::uint64_t start, std::uint64_t file_size, Cursor& c) {
  StreamsInfo info;
  read_streams_info(c, info);
  // A packed header must consist of exactly one folder with a known pack size.
  if (c.bad() || info.folders.size() != 1 || !info.first || !info.first_pack_size) {
    return tl::unexpected(std::string(kDamaged));
  }
  const Folder& folder = *info.first;
  const std::uint64_t pack_size = *info.first_pack_size;
  std::uint64_t offset = 0;
  // pack_pos is any 64-bit number from the header, so the sum may wrap. The check below subtracts
  // instead of adding for the same reason.
  if (__builtin_add_overflow(start + k7zSignatureHeaderBytes, info.pack_pos, &offset)) {
    return tl::unexpected(std::string(kDamaged));
  }
  if (offset > file_size || pack_size > file_size - offset) return tl::unexpected(std::string(kCutShort));
  if (pack_size > k7zMaxHeaderBytes) return tl::unexpected(std::string("Kopf zu groß"));
  auto packed = read_at(fd, offset, pack_size);
  if (!packed) return tl::unexpected(std::move(packed.error()));
  auto unpacked = unpack_folder(folder, *packed);
  if (!unpacked) return unpacked;
  const std::optional<std::uint32_t> crc = info.folders.front().crc;
  // The CRC is optional in the format; without one the unpacked bytes are judged by the parse
  // alone.
  if (crc && crc32_of(*unpacked) != *crc) return tl::unexpected(std::string(kDamaged));
  return unpacked;
}

}  // namespace

tl::expected<SevenZipHeader, SevenZipHeaderError> read_7z_header(int fd, std::uint64_t start, std::uint64_t file_size,
                                                                 std::uint64_t max_files) {
  // The signature and the start header's own CRC are not looked at here; open_7z has them checked
  // by start_header_problem first.
  auto signature = read_at(fd, start, k7zSignatureHeaderBytes);
  if (!signature) return tl::unexpected(std::move(signature.error()));
  const std::uint64_t next_offset = le64(signature->data() + 12);
  const std::uint64_t next_size = le64(signature->data() + 20);
  // The CRC is the four bytes at 28, which are the upper half of the eight read at 24.
  const std::uint32_t next_crc = static_cast<std::uint32_t>(le64(signature->data() + 24) >> 32);
  if (next_size == 0) return SevenZipHeader{};  // an archive without entries

  const std::uint64_t base = start + k7zSignatureHeaderBytes;
  // Each comparison makes the next subtraction valid: base must lie within the file before
  // file_size - base is taken, and next_offset within that rest before it is subtracted in turn.
  if (base > file_size || next_offset > file_size - base || next_size > file_size - base - next_offset) {
    return tl::unexpected(std::string(kCutShort));
  }
  if (next_size > k7zMaxHeaderBytes) return tl::unexpected(std::string("Kopf zu groß"));
  auto header = read_at(fd, base + next_offset, next_size);
  if (!header) return tl::unexpected(std::move(header.error()));
  // Covers the header as stored in the file. Headers unpacked from it are checked in
  // unpack_header.
  if (crc32_of(*header) != next_crc) return tl::unexpected(std::string("Kopf beschädigt (Prüfsumme stimmt nicht)"));

  for (int level = 0; level <= kMaxEncodedLevels; ++level) {
    Cursor c(*header);
    const std::uint8_t id = c.byte();
    if (id == kHeader) {
      std::uint8_t section = c.byte();
      if (section == kArchiveProperties) {
        for (;;) {
          const std::uint8_t type = c.byte();
          if (type == 0 || c.bad()) break;
          c.take(c.number());
        }
        section = c.byte();
      }
      // Both sections are optional and come in this order. Their contents are dropped; they are
      // parsed because that is how the cursor gets to the file list.
      for (const std::uint8_t streams : {kAdditionalStreamsInfo, kMainStreamsInfo}) {
        if (section == streams) {
          StreamsInfo info;
          read_streams_info(c, info);
          section = c.byte();
        }
      }
      SevenZipHeader out;
      std::optional<PropertySpan> partial;
      if (section == kFilesInfo) {
        bool too_many = false;
        out.records = read_files_info(c, max_files, too_many, partial);
        // Must come before the test of c.bad(), since too many files also marks the cursor bad and
        // would otherwise be reported as damage.
        if (too_many) return tl::unexpected(SevenZipHeaderError{"zu viele Einträge", true});
        section = c.byte();
      }
      // A failed read gives section the value 0, which equals kEnd, so the id alone does not prove
      // a complete parse.
      if (section != kEnd || c.bad()) return tl::unexpected(std::string(kDamaged));
      if (partial) {
        SevenZipPartialAttributes& kept = out.partial_attributes.emplace();
        std::copy(signature->begin(), signature->end(), kept.start_header.begin());
        // Moved at the very end, when the cursor is no longer used. The span's offsets refer to
        // these bytes, the header after its last unpacking, not to the form stored in the file.
        kept.header = std::move(*header);
        kept.begin = partial->first;
        kept.end = partial->second;
      }
      return out;
    }
    if (id != kEncodedHeader || level == kMaxEncodedLevels) return tl::unexpected(std::string(kDamaged));
    auto unpacked = unpack_header(fd, start, file_size, c);
    if (!unpacked) return tl::unexpected(std::move(unpacked.error()));
    *header = std::move(*unpacked);
  }
  return tl::unexpected(std::string(kDamaged));
}

}  // namespace veltro
