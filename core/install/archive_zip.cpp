/*
 * Unpacks a zip archive entry by entry through libzip, which reads the file through a buffered
 * source callback. The central directory is parsed a second time by hand for the stored name
 * bytes, and both readings must agree on the entry count and on the length of each name. An
 * entry's name is decoded and checked first; then folders are created, symlinks and implausible
 * compression ratios are refused, and file data goes through a reader to the shared size check.
 * The first failure ends the run, and nothing extracted before it is removed here.
 */
#include "install/archive_zip.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <zip.h>

#include "util/fs.hpp"
#include "util/little_endian.hpp"
#include "util/text.hpp"
#include "util/zip_error.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kSystemMsDos = 0;
constexpr std::uint8_t kSystemUnix = 3;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kFileTypeSymlink = 0120000;

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// zip_discard drops the archive without writing anything back, and unlike zip_close it cannot
// fail, which suits a destructor. It also releases the source the archive was opened from.
struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zip_message(zip_t* archive) { return zip_error_reason(zip_get_error(archive)); }

// Lends an open libzip entry to code that knows only EntryReader. The handle is borrowed:
// extract_zip keeps it in a unique_ptr that must outlive this reader. A result of 0 means the end
// of the entry; a negative count from libzip becomes its error text.
class ZipEntryReader final : public EntryReader {
 public:
  explicit ZipEntryReader(zip_file_t* file) : file_(file) {}
  tl::expected<std::size_t, std::string> read(std::span<char> into) override {
    const zip_int64_t got = zip_fread(file_, into.data(), into.size());
    if (got < 0) return tl::unexpected(zip_error_reason(zip_file_get_error(file_)));
    return static_cast<std::size_t>(got);
  }

 private:
  zip_file_t* file_;
};

// The archive file as libzip reads it: through one 1 MiB read-ahead buffer
// filled by positioned reads. libzip asks for small pieces and seeks around every entry's
// local header; served from memory, that costs no system call.
class ZipFileSource {
 public:
  ZipFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size), buffer_(kZipReadAhead) { zip_error_init(&error_); }
  ZipFileSource(const ZipFileSource&) = delete;
  ZipFileSource& operator=(const ZipFileSource&) = delete;
  ~ZipFileSource() { zip_error_fini(&error_); }

  // libzip knows only a function and an opaque pointer, so the object's address is registered with
  // it. The object must therefore neither move nor die while the archive is open.
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ZipFileSource*>(self)->handle(data, length, command);
  }

 private:
  static constexpr std::size_t kZipReadAhead = 1024 * 1024;

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      // Opening rewinds only the position. The buffered window stays usable, because it is tied to
      // file offsets and not to an open/close cycle.
      case ZIP_SOURCE_OPEN: position_ = 0; return 0;
      case ZIP_SOURCE_CLOSE: return 0;
      // Nothing is released here: the object is a local of extract_zip and does not belong to
      // libzip.
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_READ: return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
      case ZIP_SOURCE_SEEK: {
        // The helper handles offsets from the start, the current position and the end, and reports
        // a target outside 0 to size_ through error_. position_ changes only after that check.
        const zip_int64_t offset = zip_source_seek_compute_offset(position_, size_, data, length, &error_);
        if (offset < 0) return -1;
        position_ = static_cast<std::uint64_t>(offset);
        return 0;
      }
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (stat == nullptr) return -1;
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  // Copies from the window and refills it whenever position_ lies outside. With bytes 0 to
  // 1,048,575 held, a read of 1000 at 1,048,000 copies 576, refills at 1,048,576 and copies the
  // other 424. At the end of the file the count is short or 0, which is no error.
  zip_int64_t read(char* out, zip_uint64_t length) {
    zip_uint64_t done = 0;
    while (done < length && position_ < size_) {
      if (position_ < held_from_ || position_ >= held_from_ + held_) {
        if (!fill()) return -1;
        // The file ended before size_, for example because it shrank since it was measured.
        // Without this break the loop would never finish.
        if (held_ == 0) break;
      }
      const auto at = static_cast<std::size_t>(position_ - held_from_);
      const std::size_t step = std::min<std::uint64_t>(length - done, held_ - at);
      std::memcpy(out + done, buffer_.data() + at, step);
      done += step;
      position_ += step;
    }
    return static_cast<zip_int64_t>(done);
  }

  // Moves the window so that it starts exactly at position_. A short read is fine, since held_
  // records what really arrived; the window is changed only on success.
  bool fill() {
    const auto got = read_fd_at(fd_, buffer_.data(), buffer_.size(), position_);
    if (!got) {
      // libzip words the code as an errno value; a Windows code is none.
      zip_error_set(&error_, ZIP_ER_READ, got.error().domain == OsCodeDomain::Posix ? got.error().code : EIO);
      return false;
    }
    held_from_ = position_;
    held_ = *got;
    return true;
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<char> buffer_;
  // The first held_ bytes of buffer_ are the file's bytes from offset held_from_ on. held_ starts
  // at 0, so the first read has to fill the buffer.
  std::uint64_t held_from_ = 0;
  std::size_t held_ = 0;
  zip_error_t error_;
};

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::size_t kEndOfDirectoryBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
// The directory is loaded into memory whole and its size comes from the archive itself, so this
// caps the allocation.
constexpr std::uint64_t kMaxDirectoryBytes = 256ull * 1024 * 1024;
constexpr std::string_view kDirectoryDamaged = "ZIP-Verzeichnis beschädigt";

// Loops because one positioned read may return fewer bytes than asked. An error or an early end of
// file gives false; a size of 0 succeeds without reading.
bool read_exact(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char>& out) {
  out.assign(size, 0);
  std::size_t filled = 0;
  while (filled < size) {
    const auto got = read_fd_at(fd, out.data() + filled, size - filled, offset + filled);
    if (!got || *got == 0) return false;
    filled += *got;
  }
  return true;
}

// The entry names exactly as the central directory stores them, in its
// order. libzip hands out names as C strings, in which a NUL byte has become
// a space. None when the directory cannot be read here.
std::optional<std::vector<std::string>> raw_directory_names(int fd, std::uint64_t file_size) {
  // The end record is 22 bytes plus a comment whose length field has 16 bits, so it must start
  // within the last 22 + 65,535 = 65,557 bytes.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndOfDirectoryBytes + 0xFFFF);
  std::vector<unsigned char> tail;
  if (tail_size < kEndOfDirectoryBytes || !read_exact(fd, file_size - tail_size, tail_size, tail)) return std::nullopt;
  std::optional<std::size_t> end_at;
  // Searches backwards, so the signature nearest the end of the file wins. The test decrements i
  // before the body runs: a tail of exactly 22 bytes starts at 1 and checks offset 0 once.
  for (std::size_t i = tail.size() - kEndOfDirectoryBytes + 1; i-- > 0;) {
    if (le32(tail.data() + i) == kEndOfDirectory) {
      end_at = i;
      break;
    }
  }
  if (!end_at) return std::nullopt;
  const unsigned char* end = tail.data() + *end_at;
  std::uint64_t entries = le16(end + 10);
  std::uint64_t size = le32(end + 12);
  std::uint64_t offset = le32(end + 16);
  // Turns the position in the tail into a file offset. In a file of 100,000 bytes the tail starts
  // at 34,443, so a record found at 65,535 lies at 99,978.
  const std::uint64_t end_offset = file_size - tail_size + *end_at;
  // A Zip64 locator takes 20 bytes and sits directly before the end record. If one is there, the
  // 64-bit count, size and offset replace the three values above; if it points to no valid record,
  // the directory counts as unreadable.
  if (end_offset >= 20) {
    std::vector<unsigned char> locator;
    if (read_exact(fd, end_offset - 20, 20, locator) && le32(locator.data()) == kZip64Locator) {
      std::vector<unsigned char> end64;
      if (!read_exact(fd, le64(locator.data() + 8), 56, end64) || le32(end64.data()) != kZip64End) return std::nullopt;
      entries = le64(end64.data() + 32);
      size = le64(end64.data() + 40);
      offset = le64(end64.data() + 48);
    }
  }
  // The order matters: once offset is known not to exceed file_size, the subtraction cannot wrap
  // around.
  if (size > kMaxDirectoryBytes || offset > file_size || size > file_size - offset) return std::nullopt;
  std::vector<unsigned char> directory;
  if (!read_exact(fd, offset, static_cast<std::size_t>(size), directory)) return std::nullopt;
  std::vector<std::string> names;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    // `at` only advances by lengths already checked against the directory, so the subtraction
    // stays non-negative. A count larger than the directory can hold fails here, and no memory is
    // reserved for it beforehand.
    if (directory.size() - at < kDirectoryEntryBytes || le32(directory.data() + at) != kDirectoryEntry) return std::nullopt;
    const std::size_t name_length = le16(directory.data() + at + 28);
    // A name, an extra field and a comment follow the fixed 46 bytes. All three lengths are needed
    // to reach the next entry, though only the name is kept.
    const std::size_t rest = name_length + le16(directory.data() + at + 30) + le16(directory.data() + at + 32);
    if (directory.size() - at - kDirectoryEntryBytes < rest) return std::nullopt;
    names.emplace_back(reinterpret_cast<const char*>(directory.data() + at + kDirectoryEntryBytes), name_length);
    at += kDirectoryEntryBytes + rest;
  }
  return names;
}

}  // namespace

std::string decode_zip_name(std::string_view raw) {
  // The choice is made for the whole name: a single invalid sequence makes every high byte count
  // as code page 437. Byte 0x81 then takes table index 1 and becomes U+00FC, "ü".
  if (is_valid_utf8(raw)) return std::string(raw);
  std::string out;
  out.reserve(raw.size() * 2);
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_utf8(out, kCp437High[byte - 0x80]);
    }
  }
  return out;
}

// Attributes of 0 say nothing, so there is no mode. DOS entries get a mode built from two flags: a
// plain file is 0100664, and the read-only mask turns it into 0100444, a folder's 040775 into
// 040555. Otherwise the upper 16 bits are the mode, so 0x81A40000 gives 0100644; an upper half of
// 0 counts only for Unix entries.
std::optional<std::uint32_t> zip_unix_mode(std::uint8_t made_by_system, std::uint32_t external_attributes) {
  if (external_attributes == 0) return std::nullopt;
  if (made_by_system == kSystemMsDos) {
    std::uint32_t mode = (external_attributes & kDosDirectory) != 0 ? 040775 : 0100664;
    if ((external_attributes & kDosReadOnly) != 0) mode &= 0140555;
    return mode;
  }
  const std::uint32_t upper = external_attributes >> 16;
  if (made_by_system == kSystemUnix || upper != 0) return upper;
  return std::nullopt;
}

tl::expected<void, ArchiveError> extract_zip(ExtractContext& ctx, const fs::path& archive) {
  const int fd = open_file_read(archive);
  if (fd < 0) return tl::unexpected(ArchiveError{IoError{IoOp::Read, archive, OsError::last_errno()}});
  const Fd file(fd);
  auto size = fd_file_size(fd);
  if (!size) return tl::unexpected(ArchiveError{IoError{IoOp::Read, archive, std::move(size.error())}});

  // Declared before the archive handle, so it outlives libzip's use of it.
  ZipFileSource reader(fd, *size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&ZipFileSource::callback, &reader, &error);
  if (source == nullptr) {
    std::string message = zip_error_reason(&error);
    zip_error_fini(&error);
    return tl::unexpected(archive_invalid(std::move(message)));
  }
  // libzip locates the central directory itself.
  std::unique_ptr<zip_t, ZipClose> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip) {
    // libzip takes over the source only when opening succeeds. After a failure it still belongs to
    // this function.
    zip_source_free(source);
    std::string message = zip_error_reason(&error);
    zip_error_fini(&error);
    return tl::unexpected(archive_invalid(std::move(message)));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return tl::unexpected(archive_invalid(zip_message(zip.get())));
  ctx.entries_total = static_cast<std::uint64_t>(count);
  // Without the stored names a NUL or control character in one would pass
  // unseen, so an archive whose directory only libzip can read is refused.
  const std::optional<std::vector<std::string>> raw_names = raw_directory_names(fd, *size);
  // Equal counts also keep the index into raw_names below within range.
  if (!raw_names || raw_names->size() != static_cast<std::size_t>(count)) {
    return tl::unexpected(archive_invalid(std::string(kDirectoryDamaged)));
  }

  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), index, 0, &stat) != 0) return tl::unexpected(archive_invalid(zip_message(zip.get())));
    // Only stored and deflate entries are program archives.
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method != ZIP_CM_STORE &&
        stat.comp_method != ZIP_CM_DEFLATE) {
      return tl::unexpected(archive_invalid("Kompressionsart " + std::to_string(stat.comp_method) + " nicht unterstützt"));
    }
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return tl::unexpected(archive_invalid(zip_message(zip.get())));

    const char* raw_name = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return tl::unexpected(archive_invalid(zip_message(zip.get())));
    // The stored bytes: a NUL in them is refused by the name rules instead of
    // being read as a space. Another length means another directory than ours.
    const std::string_view raw = (*raw_names)[index];
    if (std::string_view(raw_name).size() != raw.size()) {
      return tl::unexpected(archive_invalid(std::string(kDirectoryDamaged)));
    }
    const std::string name = decode_zip_name(raw);

    auto accepted = sanitize_entry_path(ctx, name);
    if (!accepted) return tl::unexpected(std::move(accepted.error()));
    // An accepted result without an entry means that this one is skipped without failing the
    // archive.
    if (!*accepted) continue;
    const AcceptedEntry& entry = **accepted;

    // A folder is recognised by its trailing separator alone, not by its attributes.
    if (raw.ends_with('/') || raw.ends_with('\\') || name.ends_with('/')) {
      if (auto ok = extract_folder_entry(ctx, entry.destination); !ok) return ok;
      continue;
    }

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), index, 0, &system, &attributes) != 0) {
      return tl::unexpected(archive_invalid(zip_message(zip.get())));
    }
    const std::optional<std::uint32_t> mode = zip_unix_mode(system, attributes);
    // Any symlink is refused, wherever it points; its target is never read.
    if (mode && (*mode & kFileTypeMask) == kFileTypeSymlink) {
      return tl::unexpected(unsafe_entry(name, UnsafeEntryReason::SymlinkEscape));
    }

    // An entry that promises far more than it holds is refused before any of it is written.
    const std::uint64_t declared = stat.size;
    std::uint64_t allowed = 0;
    const std::uint64_t compressed = std::max<std::uint64_t>(stat.comp_size, 1);
    // Small entries are exempt from the ratio. A compressed size of 0 counts as 1, so the product
    // is not 0. With 1000 compressed bytes and a max_ratio of 100, say, up to 100,000 declared
    // bytes pass. If the product overflows 64 bits, no declared size could exceed it, so the entry
    // passes this test.
    if (declared > kRatioFloorBytes && !__builtin_mul_overflow(compressed, ctx.limits.max_ratio, &allowed) &&
        declared > allowed) {
      return tl::unexpected(ArchiveError{ArchiveError::TooLarge{ctx.limits.max_bytes}});
    }

    ZipEntryReader reader(file.get());
    if (auto ok = check_entry_size(ctx, entry.destination, reader, true, declared, extracted_file_mode(mode)); !ok) {
      return ok;
    }
  }
  return {};
}

}  // namespace veltro
