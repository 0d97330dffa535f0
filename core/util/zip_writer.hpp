#pragma once

// A ZIP archive written entry by entry into an open file: Deflate at level 6
// or stored, every entry a regular file dated 1980-01-01 00:00, the earliest
// date the format holds, so the same content gives the same archive.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

struct archive;

namespace veltro {

// Stored suits what is compressed already (pictures, video, other archives).
enum class ZipCompression { Deflate, Store };

class ZipWriter {
 public:
  // Writes into `fd`, which stays owned by the caller and open until finish().
  explicit ZipWriter(int fd);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The errors are German; the writer's own English texts go to the log. A
  // refused header or end stands for a fault of the archive; a failed write
  // for one of the file.
  tl::expected<void, std::string> begin_entry(const std::string& name, std::uint64_t size,
                                              ZipCompression compression = ZipCompression::Deflate);
  // The system's error where the writer kept one.
  tl::expected<void, OsError> write(std::string_view bytes);
  // Writes the central directory. Nothing may follow.
  tl::expected<void, std::string> finish();

 private:
  std::string error_text() const;

  archive* archive_ = nullptr;
  bool opened_ = false;
};

}  // namespace veltro
