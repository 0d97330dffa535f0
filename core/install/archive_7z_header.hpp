#pragma once

// The 7z header read by this program itself: libarchive hands on neither the
// reparse-point attribute nor the anti-item flag, and its errors for a cut or
// damaged header are English. A header packed with LZMA or LZMA2 (with the
// usual filters) is unpacked with liblzma's raw decoders.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace veltro {

// One file record of the header, in archive order.
struct SevenZipRecord {
  std::optional<std::string> name;  // UTF-8; none when the stored name is no valid UTF-16
  bool has_data = false;            // has a stream of its own
  bool is_dir = false;
  bool is_anti = false;             // marks a deletion in an update archive
  std::optional<std::uint32_t> attributes;
};

inline constexpr std::size_t k7zSignatureHeaderBytes = 32;
// No program archive needs a larger header; a larger one would only cost memory.
inline constexpr std::uint64_t k7zMaxHeaderBytes = 64ull * 1024 * 1024;

struct SevenZipHeaderError {
  SevenZipHeaderError(std::string text, bool over_limit = false) : message(std::move(text)), too_many(over_limit) {}
  std::string message;  // a German reason for "7z: {}"
  bool too_many;        // more records than `max_files`
};

// The CRC-32 that 7z keeps of its start header, its header and its streams.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

// An attribute list defined for only some records, as 7-Zip writes update
// archives (their deletion marks carry no attributes). libarchive misreads
// such a list, so what it takes to show libarchive a corrected header is kept.
struct SevenZipPartialAttributes {
  std::array<std::uint8_t, k7zSignatureHeaderBytes> start_header{};
  std::vector<std::uint8_t> header;  // the header, unpacked
  std::size_t begin = 0;             // the attribute property in `header`, from its id
  std::size_t end = 0;               // to its last byte, exclusive
};

struct SevenZipHeader {
  std::vector<SevenZipRecord> records;  // in archive order
  std::optional<SevenZipPartialAttributes> partial_attributes;
};

// The header of the archive starting at `start` in the open file `fd`, after
// the signature header has been checked.
tl::expected<SevenZipHeader, SevenZipHeaderError> read_7z_header(int fd, std::uint64_t start, std::uint64_t file_size,
                                                                 std::uint64_t max_files);

}  // namespace veltro
