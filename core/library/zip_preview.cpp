/*
 * Pulls one named picture out of a ZIP archive with libzip and returns its raw bytes.
 * zip_embedded_preview opens the file itself, hands the descriptor to libzip, then tries the names
 * in the order given. An entry that is absent, declared too large or cannot be opened leads to the
 * next name, while a read error ends the search.
 */
#include "library/zip_preview.hpp"

#include <memory>

#include <zip.h>

#include "library/preview_failure.hpp"
#include "util/fs.hpp"
#include "util/zip_error.hpp"

namespace veltro::library {

namespace {

// Discarding closes the archive without writing anything back.
struct ZipClose {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
// The file handle is declared after the archive handle, so it is closed first, as libzip needs.
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::size_t kReadBuffer = 8192;

}  // namespace

tl::expected<std::string, LibraryError> zip_embedded_preview(const std::filesystem::path& path,
                                                             const std::array<std::string_view, 2>& names) {
  const int fd = open_file_read(path);
  if (fd < 0) return tl::unexpected(LibraryError{io_error_read(path, OsError::last_errno())});
  int code = 0;
  // zip_fdopen owns the descriptor once it succeeds; a failed open leaves it
  // to the caller.
  std::unique_ptr<zip_t, ZipClose> zip(zip_fdopen(fd, ZIP_RDONLY, &code));
  if (!zip) {
    close_fd(fd);
    return tl::unexpected(preview_failure("ZIP", zip_error_reason(code)));
  }

  for (std::string_view name : names) {
    const std::string wanted(name);
    // A negative index means no entry has this name; the lookup is exact, with no flags to ignore
    // case or folders.
    const zip_int64_t index = zip_name_locate(zip.get(), wanted.c_str(), 0);
    if (index < 0) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) continue;
    // libzip marks which fields it filled in; an entry without a known size goes on to the bounded
    // read below.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxEmbeddedPreviewBytes) continue;
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file) continue;
    std::string bytes;
    char buffer[kReadBuffer];
    while (true) {
      const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
      if (got < 0) return tl::unexpected(preview_failure("ZIP", zip_error_reason(zip_file_get_error(file.get()))));
      if (got == 0) break;
      // The declared size may lie; the entry is never held beyond the limit.
      const std::size_t room = kMaxEmbeddedPreviewBytes - bytes.size();
      bytes.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(got), room));
      if (bytes.size() >= kMaxEmbeddedPreviewBytes) break;
    }
    return bytes;
  }
  // Reached only when no name gave an entry that could be opened.
  return tl::unexpected(preview_failure("ZIP", kNoEmbeddedPreview));
}

}  // namespace veltro::library
