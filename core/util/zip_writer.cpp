/*
 * Drives libarchive's ZIP writer over a descriptor the caller has opened. The order is
 * begin_entry, then write for that entry's bytes, repeated for each entry, and finish once at the
 * end. The constructor returns no error, so it records the outcome in opened_, which begin_entry
 * and finish check before they touch the archive.
 */
#include "util/zip_writer.hpp"

#include <ctime>

#include <archive.h>
#include <archive_entry.h>
#include <spdlog/spdlog.h>

namespace veltro {

namespace {

// 1980-01-01 00:00:00 in the DOS time of the entries, which ZIP keeps in
// local time.
std::time_t zip_epoch() {
  std::tm tm{};
  tm.tm_year = 80;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  // Lets mktime work out whether daylight saving applied; a fixed value could shift the hour in
  // some time zones.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

ZipWriter::ZipWriter(int fd) : archive_(archive_write_new()) {
  archive_write_set_format_zip(archive_);
  archive_write_set_format_option(archive_, "zip", "compression", "deflate");
  archive_write_set_format_option(archive_, "zip", "compression-level", "6");
  // Turns off padding of the last block, so the file ends where the ZIP data ends.
  archive_write_set_bytes_in_last_block(archive_, 1);
  opened_ = archive_write_open_fd(archive_, fd) == ARCHIVE_OK;
}

ZipWriter::~ZipWriter() { archive_write_free(archive_); }

// libarchive's text is English: it goes to the log, the user reads ours.
std::string ZipWriter::error_text() const {
  if (const char* text = archive_error_string(archive_); text != nullptr) {
    spdlog::warn("Archivbibliothek meldet beim Schreiben: {}", text);
  }
  return "ZIP-Datei konnte nicht geschrieben werden";
}

tl::expected<void, std::string> ZipWriter::begin_entry(const std::string& name, std::uint64_t size,
                                                       ZipCompression compression) {
  if (!opened_) return tl::unexpected(error_text());
  if (compression == ZipCompression::Store) {
    archive_write_zip_set_compression_store(archive_);
  } else {
    archive_write_zip_set_compression_deflate(archive_);
  }
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname_utf8(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry, zip_epoch(), 0);
  const int rc = archive_write_header(archive_, entry);
  // Freed before the result is checked, so a refused header does not leak the entry.
  archive_entry_free(entry);
  if (rc != ARCHIVE_OK) return tl::unexpected(error_text());
  return {};
}

tl::expected<void, OsError> ZipWriter::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const la_ssize_t n = archive_write_data(archive_, bytes.data() + done, bytes.size() - done);
    // Zero counts as a failure as well, since the loop would otherwise repeat without advancing.
    if (n <= 0) {
      const int code = archive_errno(archive_);
      if (code > 0) return tl::unexpected(OsError::from_errno(code));
      return tl::unexpected(OsError::custom(OsErrorKind::Other, error_text()));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

tl::expected<void, std::string> ZipWriter::finish() {
  if (!opened_) return tl::unexpected(error_text());
  // Closed explicitly so that a failure in the last writes reaches the caller; the destructor
  // ignores the result of archive_write_free.
  if (archive_write_close(archive_) != ARCHIVE_OK) return tl::unexpected(error_text());
  return {};
}

}  // namespace veltro
