#include "install/archive_7z.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <zlib.h>

#include "install/archive_libarchive.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::array<unsigned char, 6> kSignature = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kStartHeaderBytes = 32;
constexpr std::size_t kReadBlockBytes = 1024 * 1024;

tl::unexpected<ArchiveError> read_failure(const fs::path& archive, OsError error) {
  return tl::unexpected(ArchiveError{IoError{IoOp::Read, archive, std::move(error)}});
}

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The errno value libarchive is given for a failed read: the system's own
// where it is one, a plain I/O error for a Windows code.
int archive_errno(const OsError& error) { return error.domain == OsCodeDomain::Posix ? error.code : EIO; }

// The archive file seen from one start offset: position 0 is the archive's
// first byte, and nothing before it can be reached. Reads are positioned
// (read_fd_at), so several views can share one file.
class OffsetReader {
 public:
  OffsetReader(int fd, std::uint64_t start, std::uint64_t file_size,
               std::shared_ptr<std::atomic<std::uint64_t>> bytes_read)
      : fd_(fd), start_(start), file_size_(file_size), bytes_read_(std::move(bytes_read)), buffer_(kReadBlockBytes) {}

  static la_ssize_t read(struct archive* handle, void* self, const void** block) {
    return static_cast<OffsetReader*>(self)->read_block(handle, block);
  }
  static la_int64_t seek(struct archive* handle, void* self, la_int64_t offset, int whence) {
    return static_cast<OffsetReader*>(self)->seek_to(handle, offset, whence);
  }
  static la_int64_t skip(struct archive*, void* self, la_int64_t request) {
    return static_cast<OffsetReader*>(self)->skip_ahead(request);
  }

 private:
  la_ssize_t read_block(struct archive* handle, const void** block) {
    const auto got = read_fd_at(fd_, buffer_.data(), buffer_.size(), start_ + position_);
    if (!got) {
      archive_set_error(handle, archive_errno(got.error()), "%s", got.error().message.c_str());
      return ARCHIVE_FATAL;
    }
    position_ += *got;
    bytes_read_->fetch_add(*got, std::memory_order_relaxed);
    *block = buffer_.data();
    return static_cast<la_ssize_t>(*got);
  }

  la_int64_t seek_to(struct archive* handle, la_int64_t offset, int whence) {
    __int128 absolute = 0;
    switch (whence) {
      case SEEK_SET: absolute = static_cast<__int128>(start_) + offset; break;
      case SEEK_CUR: absolute = static_cast<__int128>(start_ + position_) + offset; break;
      case SEEK_END: absolute = static_cast<__int128>(file_size_) + offset; break;
      default: return ARCHIVE_FATAL;
    }
    if (absolute < static_cast<__int128>(start_)) {
      archive_set_error(handle, EINVAL, "vor dem Archivanfang");
      return ARCHIVE_FATAL;
    }
    position_ = static_cast<std::uint64_t>(absolute - start_);
    return static_cast<la_int64_t>(position_);
  }

  la_int64_t skip_ahead(la_int64_t request) {
    if (request <= 0) return 0;
    const std::uint64_t end = file_size_ > start_ ? file_size_ - start_ : 0;
    const std::uint64_t left = end > position_ ? end - position_ : 0;
    const std::uint64_t step = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request));
    position_ += step;
    return static_cast<la_int64_t>(step);
  }

  int fd_;
  std::uint64_t start_;
  std::uint64_t file_size_;
  std::uint64_t position_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read_;
  std::vector<unsigned char> buffer_;
};

// The signature, the format version and the start header's CRC-32: checked
// here, before libarchive, which would otherwise look for an archive further
// into the file by itself.
std::optional<std::string> start_header_problem(int fd, std::uint64_t start) {
  std::array<unsigned char, kStartHeaderBytes> header{};
  std::size_t filled = 0;
  while (filled < header.size()) {
    const auto got = read_fd_at(fd, header.data() + filled, header.size() - filled, start + filled);
    if (!got) return got.error().message;
    if (*got == 0) break;
    filled += *got;
  }
  if (filled < 6 || std::memcmp(header.data(), kSignature.data(), kSignature.size()) != 0) {
    return std::string("keine 7z-Signatur");
  }
  if (filled < header.size()) return std::string("Startkopf unvollständig");
  if (header[6] != 0) return "nicht unterstützte Version " + std::to_string(header[6]) + "." + std::to_string(header[7]);
  const auto crc = static_cast<std::uint32_t>(::crc32(0, header.data() + 12, 20));
  if (crc != le32(header.data() + 8)) return std::string("Prüfsumme des Startkopfs stimmt nicht");
  return std::nullopt;
}

struct OpenedArchive {
  std::unique_ptr<OffsetReader> reader;
  ArchiveReadHandle handle;
  struct archive_entry* first = nullptr;  // the first entry, or none for an empty archive
};

// Opens the archive at `start` and reads its header through to the first entry.
tl::expected<OpenedArchive, std::string> open_7z(int fd, std::uint64_t start, std::uint64_t file_size,
                                                 std::shared_ptr<std::atomic<std::uint64_t>> counter) {
  if (auto problem = start_header_problem(fd, start)) return tl::unexpected(std::move(*problem));
  OpenedArchive opened;
  opened.reader = std::make_unique<OffsetReader>(fd, start, file_size, std::move(counter));
  opened.handle.reset(archive_read_new());
  struct archive* a = opened.handle.get();
  if (a == nullptr) return tl::unexpected(std::string("kein Speicher"));
  archive_read_support_format_7zip(a);
  archive_read_set_callback_data(a, opened.reader.get());
  archive_read_set_read_callback(a, &OffsetReader::read);
  archive_read_set_seek_callback(a, &OffsetReader::seek);
  archive_read_set_skip_callback(a, &OffsetReader::skip);
  if (archive_read_open1(a) != ARCHIVE_OK) return tl::unexpected(libarchive_message(a));
  const int status = archive_read_next_header(a, &opened.first);
  if (status == ARCHIVE_EOF) {
    opened.first = nullptr;
  } else if (status < ARCHIVE_WARN) {
    return tl::unexpected(libarchive_message(a));
  }
  return opened;
}

// The number of entries (folders, empty files included). Listing reads the
// header only; libarchive passes over the data without decoding it.
tl::expected<std::uint64_t, std::string> count_entries(int fd, std::uint64_t start, std::uint64_t file_size) {
  auto opened = open_7z(fd, start, file_size, std::make_shared<std::atomic<std::uint64_t>>(0));
  if (!opened) return tl::unexpected(std::move(opened.error()));
  if (opened->first == nullptr) return 0;
  std::uint64_t count = 1;
  struct archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(opened->handle.get(), &entry);
    if (status == ARCHIVE_EOF) return count;
    if (status < ARCHIVE_WARN) return tl::unexpected(libarchive_message(opened->handle.get()));
    ++count;
  }
}

struct Entry7z {
  std::optional<std::string> name;  // none when it is not text
  bool is_dir = false;
  bool is_link = false;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
};

Entry7z describe(struct archive_entry* entry) {
  Entry7z out;
  if (const char* name = entry_name_utf8(entry)) out.name = name;
  const auto type = archive_entry_filetype(entry);
  out.is_dir = type == AE_IFDIR;
  // libarchive ends folder names with "/"; 7z itself stores them without.
  if (out.is_dir && out.name && out.name->size() > 1 && out.name->ends_with('/')) out.name->pop_back();
  out.is_link = type == AE_IFLNK;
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
  const AcceptedEntry& target = **accepted;
  if (entry.is_dir) return extract_folder_entry(ctx, target.destination);
  if (entry.is_link) return tl::unexpected(unsafe_entry(*entry.name, UnsafeEntryReason::SymlinkEscape));
  return check_entry_size(ctx, target.destination, reader, true, entry.size, extracted_file_mode(entry.mode));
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
  std::uint64_t start = 0;
  std::uint64_t file_size = 0;
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::string last_problem;
  for (std::uint64_t candidate : starts) {
    file.emplace(open_file_read(archive));
    if (!file->valid()) return read_failure(archive, OsError::last_errno());
    auto size = fd_file_size(file->get());
    if (!size) return read_failure(archive, std::move(size.error()));
    file_size = *size;
    counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto attempt = open_7z(file->get(), candidate, file_size, counter);
    if (attempt) {
      opened = std::move(*attempt);
      start = candidate;
      break;
    }
    last_problem = std::move(attempt.error());
  }
  if (!opened) return tl::unexpected(archive_invalid("7z: " + last_problem));

  auto total = count_entries(file->get(), start, file_size);
  if (!total) return tl::unexpected(archive_invalid("7z: " + total.error()));
  ctx.entries_total = *total;
  ctx.archive_bytes_read = counter;

  // Entries with data come first, in archive order; the ones without data
  // (folders, empty files) follow once every block has been decoded.
  struct archive* a = opened->handle.get();
  LibarchiveEntryReader data(a);
  EmptyEntryReader nothing;
  std::vector<Entry7z> without_data;
  for (struct archive_entry* entry = opened->first; entry != nullptr;) {
    Entry7z described = describe(entry);
    if (described.size == 0 && !described.is_link) {
      without_data.push_back(std::move(described));
    } else if (auto ok = report_extract_entry(ctx, described, data); !ok) {
      return ok;
    }
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return tl::unexpected(archive_invalid("7z: " + libarchive_message(a)));
  }
  for (const Entry7z& entry : without_data) {
    if (auto ok = report_extract_entry(ctx, entry, nothing); !ok) return ok;
  }
  return {};
}

}  // namespace veltro
