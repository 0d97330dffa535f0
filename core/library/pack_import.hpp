#pragma once

// Bringing an exchange pack into a library: each file is copied into the
// library's staging folder, checked against the manifest's size and SHA-256,
// and only then moved into place; conflicts follow the chosen policy. A file
// that appears at a target meanwhile is never replaced by accident. Blocking.

#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "library/pack_format.hpp"

namespace veltro::library {

enum class ConflictPolicy : std::uint8_t { Skip, KeepBoth, Overwrite };

struct PackImportResult {
  std::uint32_t imported = 0;
  std::uint32_t skipped = 0;
  std::uint32_t renamed = 0;
  std::uint32_t overwritten = 0;
  bool operator==(const PackImportResult&) const = default;
};

inline constexpr std::string_view kPackStagingFolder = ".veltro/tmp";
inline constexpr std::string_view kPackTrashFolder = ".veltro/trash";
inline constexpr int kMaxKeepBothNames = 999;

// "Motive/logo.png" -> "Motive/logo (Import).png" for n = 1, "… (Import n)…" after.
std::string keep_both_candidate(std::string_view rel_path, int n);

// Runs what one entry writes into the library (its file and its sidecar),
// once it is staged; `writes` answers whether it wrote anything. The open
// library's guard takes its lock around it, refuses once that library was
// closed, and counts an edit for an entry written, as edits and imports do,
// so no scan's move of a sidecar comes between a look at the disk and a
// write. Unset: runs as is.
using EntryWrites = std::function<tl::expected<bool, LibraryError>()>;
using LibraryWrites = std::function<tl::expected<void, LibraryError>(const EntryWrites& writes)>;

tl::expected<PackImportResult, LibraryError> import_pack(const std::filesystem::path& root,
                                                         const std::filesystem::path& pack, ConflictPolicy policy,
                                                         const std::function<void(const PackEvent&)>& progress,
                                                         const CancellationToken& cancel,
                                                         const LibraryWrites& guard = {});

}  // namespace veltro::library
