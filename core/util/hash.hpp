#pragma once

// SHA-256 digests in lower-case hex, and the short 12-character key derived
// from them for file names and cache keys.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/os_error.hpp"

namespace veltro {

// Bytes read per step when a file is streamed through a signature check;
// memory stays constant for any size. sha256_file_hex reads in 64 KiB steps.
inline constexpr std::size_t kHashBufferSize = 1024 * 1024;

// Two lower-case hex digits per byte, most significant nibble first.
std::string to_hex(std::span<const unsigned char> bytes);

// The 64-character digest of the bytes.
std::string sha256_hex(std::string_view bytes);

// The first 12 characters of sha256_hex: a stable key for names built from text.
std::string short_hash(std::string_view bytes);

// The streamed digest of a file's content, or the system error of the open or
// of a read.
tl::expected<std::string, OsError> sha256_file_hex(const std::filesystem::path& path);

// As above, asking `cancelled` before each read (at most 64 KiB); when it
// answers true the result is the Interrupted error "abgebrochen".
tl::expected<std::string, OsError> sha256_file_hex(const std::filesystem::path& path,
                                                   const std::function<bool()>& cancelled);

// A digest fed piece by piece, for content that is hashed while it is copied.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view bytes);
  // The 64-character digest; the stream is spent afterwards.
  std::string finish_hex();

 private:
  void* ctx_;  // EVP_MD_CTX
};

}  // namespace veltro
