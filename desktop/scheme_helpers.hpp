#pragma once

// Small routines the custom URI schemes (vxfile, vxthumb, vxasset) share:
// decoding request paths, naming cached previews and keeping the previews
// folder small. They keep no state and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::desktop {

// The previews folder keeps at most this many entries after pruning.
inline constexpr std::size_t kPreviewCacheLimit = 40;

// A request path as plain text: every leading "/" removed, each "%XX" (two
// hex digits, either case) replaced by its byte, every other byte kept ("+"
// stays "+"). None when a "%" is not followed by two hex digits or when the
// bytes are not valid UTF-8 or hold a NUL.
std::optional<std::string> percent_decode_path(std::string_view path);

// 32 lower-case hex digits: the first half of the SHA-256 of the path (UTF-8,
// unrepresentable characters as U+FFFD), the size (8 bytes little-endian)
// and, when known and not before 1970, the nanoseconds since 1970 (16 bytes
// little-endian). A changed file gets a new key.
std::string preview_cache_key(const std::filesystem::path& source, std::uint64_t size,
                              std::optional<std::filesystem::file_time_type> modified);

// Deletes the oldest entries of `folder` (by modification time, ties in
// listing order) until at most kPreviewCacheLimit remain. Entries are
// deleted as files only; every failure is ignored.
void prune_preview_cache(const std::filesystem::path& folder);

}  // namespace veltro::desktop
