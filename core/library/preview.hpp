#pragma once

// Thumbnails of library files: one PNG of at most 512 × 512 pixels per file
// version in the thumbnail folder, rendered on first request.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "library/model.hpp"
#include "library/preview_problem.hpp"
#include "library/slot.hpp"

namespace veltro::library {

inline constexpr std::uint32_t kPreviewEdge = 512;
inline constexpr std::uint64_t kMaxPreviewSourceBytes = 536'870'912;
inline constexpr std::uint64_t kMaxPreviewPixels = 120'000'000;
// Blender files are looked at in their first 24 MiB unless compressed.
inline constexpr std::size_t kBlendReadBytes = 25'165'824;

inline constexpr std::ptrdiff_t kMaxConcurrentPreviews = 4;

// A failed preview: the library's error and what it means for the file.
struct PreviewError {
  LibraryError error;
  PreviewProblem problem = PreviewProblem::ReadError;
  bool operator==(const PreviewError&) const = default;
};

// short_hash of "{relPath}|{size}|{modifiedMs}|v1": a new key for every new
// version of the file, the same for the same file in two libraries.
std::string thumbnail_key(const IndexEntry& entry);

// The cached preview of the entry, rendered first when missing. Holds the
// slot's read lock for the whole call. Blocking. No library, an unknown entry
// and a failed write of the cache count as read errors: nothing is known
// about the file yet. A failure of the entry's file is kept for its version
// until a render of it succeeds.
tl::expected<std::filesystem::path, PreviewError> render_preview(const LibrarySlot& slot, std::string_view entry_id);

// Why the last render_preview of the entry's present version failed, without
// rendering: none when it was not tried, has succeeded since, or is no longer
// remembered. No library and an unknown entry fail as render_preview would.
std::optional<PreviewError> last_preview_failure(const LibrarySlot& slot, std::string_view entry_id);

// Runs a rendering under the decoder guard. An exception escaping it (memory
// that ran out while other previews render, a fault of ours) says nothing
// sure about the file: a failed read, tried again later.
tl::expected<std::string, PreviewError> render_guarded(
    const std::function<tl::expected<std::string, PreviewError>()>& render);

// The rendering alone, for a file and the library's fonts: the PNG bytes.
tl::expected<std::string, PreviewError> render_preview_png(const std::filesystem::path& file,
                                                          const std::filesystem::path& temp_dir,
                                                          const std::vector<std::filesystem::path>& fonts);

}  // namespace veltro::library
