/*
 * Opens image files as buffered C streams and reads their versions, turning system failures into
 * PrintError values.
 */
#include "printcheck/image_file.hpp"

#include <cerrno>
#include <system_error>

#include "util/fs.hpp"

namespace veltro {

namespace {
constexpr std::size_t kReadBuffer = 8 * 1024;
}

PrintError image_read_error(const std::filesystem::path& path) {
  return PrintError{io_error_read(path, OsError::last_errno())};
}

tl::expected<ImageFile, PrintError> open_image_file(const std::filesystem::path& path) {
  const int fd = open_file_read(path);
  if (fd < 0) return tl::unexpected(image_read_error(path));
  ImageFile file(::fdopen(fd, "rb"));
  if (!file) {
    // The error is captured before the close, which could overwrite errno. The failed fdopen did
    // not take over the descriptor, so it is closed here.
    const PrintError error = image_read_error(path);
    close_fd(fd);
    return tl::unexpected(error);
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, kReadBuffer);
  return file;
}

tl::expected<ImageFileVersion, PrintError> read_image_file_version(const std::filesystem::path& path) {
  std::error_code ec;
  ImageFileVersion v;
  v.size = std::filesystem::file_size(path, ec);
  // Runs only after a good size query, because a successful call would clear the earlier error.
  if (!ec) v.modified = std::filesystem::last_write_time(path, ec);
  if (ec) return tl::unexpected(PrintError{io_error_read(path, os_error_from(ec))});
  return v;
}

}  // namespace veltro
