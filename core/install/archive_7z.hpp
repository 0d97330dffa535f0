#pragma once

// The 7z reader, for plain 7z archives and for self-extracting ones, where a
// Windows program carries the archive after its own code. libarchive decodes
// the data (LZMA, LZMA2 and their filters, CRC-32 checks); which archive start
// to use, and every entry's fate, are decided here.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "install/archive_context.hpp"

namespace veltro {

inline constexpr std::size_t k7zSearchWindow = 16 * 1024 * 1024;

tl::expected<void, ArchiveError> extract_7z(ExtractContext& ctx, const std::filesystem::path& archive, bool sfx);

// Every offset in the first 16 MiB of the file where the 7z signature begins,
// in ascending order.
tl::expected<std::vector<std::uint64_t>, ArchiveError> find_7z_starts(const std::filesystem::path& archive);

}  // namespace veltro
