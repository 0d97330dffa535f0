#include "install/archive_7z.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "install/archive_7z_header.hpp"
#include "install/archive_7z_rewrite.hpp"
#include "install/archive_libarchive.hpp"
#include "util/fs.hpp"
#include "util/little_endian.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::array<unsigned char, 6> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kReadBlockBytes = 1024 * 1024;

tl::unexpected<ArchiveError> read_failure(const fs::path& archive, OsError error) {
  return tl::unexpected(ArchiveError{IoError{IoOp::Read, archive, std::move(error)}});
}

// The errno value libarchive is given for a failed read: the system's own
// where it is one, a plain I/O error for a Windows code.
int archive_errno(const OsError& error) { return error.domain == OsCodeDomain::Posix ? error.code : EIO; }

// The archive file seen from one start offset: position 0 is the archive's
// first byte, and nothing before it can be reached. Reads are positioned
// (read_fd_at), so several views can share one file. With a corrected header
// (archive_7z_rewrite), its start header and header take the places of the
// file's own.
class OffsetReader {
 public:
  OffsetReader(int fd, std::uint64_t start, std::uint64_t file_size,
               std::shared_ptr<std::atomic<std::uint64_t>> bytes_read, std::optional<SevenZipView> corrected)
      : fd_(fd), start_(start), bytes_read_(std::move(bytes_read)), buffer_(kReadBlockBytes) {
    const std::uint64_t size = file_size > start ? file_size - start : 0;
    if (corrected) {
      view_ = std::move(*corrected);
      header_counts_ = size > view_.kept ? size - view_.kept : 0;
    } else {
      view_.kept = size;
    }
    end_ = view_.kept + view_.header.size();
  }

  static la_ssize_t read(struct archive* handle, void* self, const void** block) {
    return static_cast<OffsetReader*>(self)->read_block(handle, block);
  }
  static la_int64_t seek(struct archive* handle, void* self, la_int64_t offset, int whence) {
    return static_cast<OffsetReader*>(self)->seek_to(handle, offset, whence);
  }
  static la_int64_t skip(struct archive*, void* self, la_int64_t request) {
    return static_cast<OffsetReader*>(self)->skip_ahead(request);
  }

  const CallbackFailure& failure() const { return failure_; }

 private:
  la_ssize_t fail(struct archive* handle, int code, std::string text) {
    archive_set_error(handle, code, "%s", text.c_str());
    failure_.text = std::move(text);
    return ARCHIVE_FATAL;
  }

  la_ssize_t read_block(struct archive* handle, const void** block) {
    std::size_t got = 0;
    std::uint64_t counted = 0;
    if (position_ < view_.start_header.size()) {
      *block = view_.start_header.data() + position_;
      got = view_.start_header.size() - static_cast<std::size_t>(position_);
      counted = got;
    } else if (position_ < view_.kept) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), view_.kept - position_));
      const auto read = read_fd_at(fd_, buffer_.data(), want, start_ + position_);
      if (!read) return fail(handle, archive_errno(read.error()), archive_file_unreadable(read.error()));
      *block = buffer_.data();
      got = *read;
      counted = got;
    } else if (position_ < end_) {
      const auto at = static_cast<std::size_t>(position_ - view_.kept);
      *block = view_.header.data() + at;
      got = view_.header.size() - at;
      // The unpacked header counts only as the file bytes it stands for, so
      // it widens no ratio limit.
      counted = std::min<std::uint64_t>(got, header_counts_);
      header_counts_ -= counted;
    }
    position_ += got;
    bytes_read_->fetch_add(counted, std::memory_order_relaxed);
    return static_cast<la_ssize_t>(got);
  }

  la_int64_t seek_to(struct archive* handle, la_int64_t offset, int whence) {
    __int128 target = 0;
    switch (whence) {
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = static_cast<__int128>(position_) + offset; break;
      case SEEK_END: target = static_cast<__int128>(end_) + offset; break;
      default: return ARCHIVE_FATAL;
    }
    if (target < 0) return fail(handle, EINVAL, "vor dem Archivanfang");
    position_ = static_cast<std::uint64_t>(target);
    return static_cast<la_int64_t>(position_);
  }

  la_int64_t skip_ahead(la_int64_t request) {
    if (request <= 0) return 0;
    const std::uint64_t left = end_ > position_ ? end_ - position_ : 0;
    const std::uint64_t step = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request));
    position_ += step;
    return static_cast<la_int64_t>(step);
  }

  int fd_;
  std::uint64_t start_;
  SevenZipView view_;
  std::uint64_t end_ = 0;
  std::uint64_t header_counts_ = 0;  // what reading the corrected header may still add to bytes_read
  std::uint64_t position_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read_;
  std::vector<unsigned char> buffer_;
  CallbackFailure failure_;
};

// The signature, the format version and the start header's CRC-32: checked
// here, before libarchive, which would otherwise look for an archive further
// into the file by itself.
std::optional<std::string> start_header_problem(int fd, std::uint64_t start) {
  std::array<unsigned char, k7zSignatureHeaderBytes> header{};
  std::size_t filled = 0;
  while (filled < header.size()) {
    const auto got = read_fd_at(fd, header.data() + filled, header.size() - filled, start + filled);
    if (!got) return archive_file_unreadable(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  if (filled < 6 || std::memcmp(header.data(), kSignature.data(), kSignature.size()) != 0) {
    return std::string("keine 7z-Signatur");
  }
  if (filled < header.size()) return std::string("Startkopf unvollständig");
  if (header[6] != 0) return "nicht unterstützte Version " + std::to_string(header[6]) + "." + std::to_string(header[7]);
  const std::uint32_t crc = crc32_of(std::span<const std::uint8_t>(header.data() + 12, 20));
  if (crc != le32(header.data() + 8)) return std::string("Prüfsumme des Startkopfs stimmt nicht");
  return std::nullopt;
}

struct OpenedArchive {
  std::unique_ptr<OffsetReader> reader;
  ArchiveReadHandle handle;
  struct archive_entry* first = nullptr;  // the first entry, or none for an empty archive
  std::vector<SevenZipRecord> records;    // the header's own file records, in archive order
};

// libarchive could not go on; the user sees our reason, the log libarchive's.
std::string open_failure(const OpenedArchive& opened) {
  return libarchive_failure(opened.handle.get(), opened.reader->failure(),
                            "Daten nicht lesbar (beschädigt oder nicht unterstützte Kompression)");
}

// Opens the archive at `start`: the header is read and checked here, then
// libarchive reads through to the first entry.
tl::expected<OpenedArchive, SevenZipHeaderError> open_7z(int fd, std::uint64_t start, std::uint64_t file_size,
                                                         std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                                         std::uint64_t max_files) {
  if (auto problem = start_header_problem(fd, start)) return tl::unexpected(std::move(*problem));
  auto header = read_7z_header(fd, start, file_size, max_files);
  if (!header) return tl::unexpected(std::move(header.error()));
  std::optional<SevenZipView> corrected;
  if (header->partial_attributes) corrected = view_with_all_attributes(*header->partial_attributes, header->records);
  OpenedArchive opened;
  opened.records = std::move(header->records);
  opened.reader = std::make_unique<OffsetReader>(fd, start, file_size, std::move(counter), std::move(corrected));
  opened.handle.reset(archive_read_new());
  struct archive* a = opened.handle.get();
  if (a == nullptr) return tl::unexpected(std::string("kein Speicher"));
  archive_read_support_format_7zip(a);
  archive_read_set_callback_data(a, opened.reader.get());
  archive_read_set_read_callback(a, &OffsetReader::read);
  archive_read_set_seek_callback(a, &OffsetReader::seek);
  archive_read_set_skip_callback(a, &OffsetReader::skip);
  if (archive_read_open1(a) != ARCHIVE_OK) return tl::unexpected(open_failure(opened));
  const int status = archive_read_next_header(a, &opened.first);
  if (status == ARCHIVE_EOF) {
    opened.first = nullptr;
  } else if (status < ARCHIVE_WARN) {
    return tl::unexpected(open_failure(opened));
  }
  return opened;
}

struct Entry7z {
  std::optional<std::string> name;  // none when it is not text
  bool is_dir = false;
  bool is_link = false;
  bool is_anti = false;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
};

constexpr std::uint32_t kReparsePoint = 0x400;
constexpr std::uint32_t kUnixModeFlag = 0x8000;
constexpr std::uint32_t kUnixTypeBits = 0xF0000000;
constexpr std::uint32_t kUnixSymlinkType = 0xA0000000;

bool link_attributes(std::optional<std::uint32_t> attributes) {
  if (!attributes) return false;
  return (*attributes & kReparsePoint) != 0 ||
         (*attributes & (kUnixTypeBits | kUnixModeFlag)) == (kUnixSymlinkType | kUnixModeFlag);
}

// libarchive's view of the entry, with what only the header's own record
// holds: the anti-item flag and the attributes libarchive drops.
Entry7z describe(struct archive_entry* entry, const SevenZipRecord& record) {
  Entry7z out;
  if (const char* name = entry_name_utf8(entry)) out.name = name;
  const auto type = archive_entry_filetype(entry);
  out.is_dir = type == AE_IFDIR;
  // libarchive ends folder names with "/"; 7z itself stores them without.
  if (out.is_dir && out.name && out.name->size() > 1 && out.name->ends_with('/')) out.name->pop_back();
  out.is_link = type == AE_IFLNK || link_attributes(record.attributes);
  out.is_anti = record.is_anti;
  out.size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
  out.mode = static_cast<std::uint32_t>(archive_entry_mode(entry));
  return out;
}

// One entry, judged and written.
tl::expected<void, ArchiveError> report_extract_entry(ExtractContext& ctx, const Entry7z& entry, EntryReader& reader) {
  if (!entry.name) return tl::unexpected(unsafe_entry("(kein UTF-8)", UnsafeEntryReason::InvalidCharacters));
  auto accepted = sanitize_entry_path(ctx, *entry.name);
  if (!accepted) return tl::unexpected(std::move(accepted.error()));
  if (!*accepted) return {};
  // A deletion mark of an update archive: nothing to write.
  if (entry.is_anti) return {};
  const AcceptedEntry& target = **accepted;
  if (entry.is_dir) return extract_folder_entry(ctx, target.destination);
  if (entry.is_link) return tl::unexpected(unsafe_entry(*entry.name, UnsafeEntryReason::SymlinkEscape));
  return check_entry_size(ctx, target.destination, reader, true, entry.size, extracted_file_mode(entry.mode));
}

// libarchive and the header's own reading must see the same entries.
bool same_entry(struct archive_entry* entry, const SevenZipRecord& record) {
  const char* name = entry_name_utf8(entry);
  if (name == nullptr || !record.name) return true;
  std::string_view seen(name);
  if (seen.size() > 1 && seen.ends_with('/')) seen.remove_suffix(1);
  return seen == *record.name;
}

}  // namespace

tl::expected<std::vector<std::uint64_t>, ArchiveError> find_7z_starts(const fs::path& archive) {
  Fd file(open_file_read(archive));
  if (!file.valid()) return read_failure(archive, OsError::last_errno());
  std::vector<unsigned char> window(k7zSearchWindow, 0);
  std::size_t filled = 0;
  while (filled < window.size()) {
    const long got = read_fd(file.get(), window.data() + filled, window.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failure(archive, OsError::last_errno());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }

  std::vector<std::uint64_t> starts;
  if (filled >= kSignature.size()) {
    const unsigned char* data = window.data();
    const unsigned char* end = data + filled - (kSignature.size() - 1);
    for (const unsigned char* p = data; p < end;) {
      p = static_cast<const unsigned char*>(std::memchr(p, kSignature[0], static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      if (std::memcmp(p, kSignature.data(), kSignature.size()) == 0) starts.push_back(static_cast<std::uint64_t>(p - data));
      ++p;
    }
  }
  if (starts.empty()) return tl::unexpected(archive_invalid("keine 7z-Daten gefunden"));
  return starts;
}

tl::expected<void, ArchiveError> extract_7z(ExtractContext& ctx, const fs::path& archive, bool sfx) {
  std::vector<std::uint64_t> starts{0};
  if (sfx) {
    auto found = find_7z_starts(archive);
    if (!found) return tl::unexpected(std::move(found.error()));
    starts = std::move(*found);
  }

  const Utf8NamesScope utf8_names;
  std::optional<OpenedArchive> opened;
  std::optional<Fd> file;
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Room for the stripped folders and anti-items, which are not counted.
  const std::uint64_t max_files = ctx.limits.max_entries * 2 + 16;
  std::string last_problem;
  for (std::uint64_t candidate : starts) {
    file.emplace(open_file_read(archive));
    if (!file->valid()) return read_failure(archive, OsError::last_errno());
    auto size = fd_file_size(file->get());
    if (!size) return read_failure(archive, std::move(size.error()));
    counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto attempt = open_7z(file->get(), candidate, *size, counter, max_files);
    if (attempt) {
      opened = std::move(*attempt);
      break;
    }
    if (attempt.error().too_many) return tl::unexpected(ArchiveError{ArchiveError::TooLarge{ctx.limits.max_bytes}});
    last_problem = std::move(attempt.error().message);
  }
  if (!opened) return tl::unexpected(archive_invalid("7z: " + last_problem));

  const std::vector<SevenZipRecord>& records = opened->records;
  ctx.entries_total = records.size();
  ctx.archive_bytes_read = counter;
  const auto mismatch = [] { return tl::unexpected(archive_invalid("7z: Kopf beschädigt (Einträge passen nicht)")); };

  // Entries with data come first, in archive order; the ones without data
  // (folders, empty files, anti-items) follow once every block has been decoded.
  struct archive* a = opened->handle.get();
  LibarchiveEntryReader data(a, opened->reader->failure());
  EmptyEntryReader nothing;
  std::vector<Entry7z> without_data;
  std::size_t index = 0;
  for (struct archive_entry* entry = opened->first; entry != nullptr; ++index) {
    if (index >= records.size() || !same_entry(entry, records[index])) return mismatch();
    Entry7z described = describe(entry, records[index]);
    if (!records[index].has_data && !described.is_link) {
      without_data.push_back(std::move(described));
    } else if (auto ok = report_extract_entry(ctx, described, data); !ok) {
      return ok;
    }
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) entry = nullptr;
    if (status < ARCHIVE_WARN) return tl::unexpected(archive_invalid("7z: " + open_failure(*opened)));
  }
  if (index != records.size()) return mismatch();
  for (const Entry7z& entry : without_data) {
    if (auto ok = report_extract_entry(ctx, entry, nothing); !ok) return ok;
  }
  return {};
}

}  // namespace veltro
