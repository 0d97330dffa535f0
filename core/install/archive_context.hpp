#pragma once

// The state one extraction shares between the dispatcher, the reader of the
// archive kind and the operations every reader drives for each entry: the
// entry-path rules, folder creation, the file copy with its size check and
// limits, progress and cancellation.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/archive.hpp"

namespace veltro {

inline constexpr std::size_t kEntryChunkBytes = 64 * 1024;
inline constexpr std::uint64_t kRatioFloorBytes = 64ull * 1024 * 1024;  // ratio checks start above this
inline constexpr std::size_t kEntryLabelChars = 200;
inline constexpr std::chrono::milliseconds kExtractProgressInterval{100};

// Bytes of one entry in order. A read of 0 bytes ends the entry; a failure
// carries the reader's own message.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  virtual tl::expected<std::size_t, std::string> read(std::span<char> into) = 0;
};

// An entry without data (a folder, an empty file).
class EmptyEntryReader final : public EntryReader {
 public:
  tl::expected<std::size_t, std::string> read(std::span<char>) override { return 0; }
};

struct ExtractContext {
  explicit ExtractContext(const ExtractRequest& request);

  std::optional<std::uint64_t> entries_total;
  std::chrono::steady_clock::time_point last_progress;
  std::filesystem::path root;
  std::uint32_t strip_components = 0;
  ExtractLimits limits;
  ExtractProgressSender progress;
  CancellationToken cancel;
  std::unordered_set<std::string> seen_keys;
  std::unordered_set<std::filesystem::path::string_type> created_dirs;  // native path texts
  std::uint64_t entries = 0;
  std::uint64_t bytes_written = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> archive_bytes_read;  // set by the 7z and tar readers

  MonotonicClock clock;

  // Files are written through one large buffer so a file costs few system
  // calls however small the chunks of its reader are.
  std::vector<char> write_buffer;

  // The topmost folders and files this run created, in creation order; the
  // run takes them out again when it fails.
  std::vector<std::filesystem::path> made;
  std::unordered_set<std::filesystem::path::string_type> made_dirs;
};

struct AcceptedEntry {
  std::string rel;                    // kept parts joined with "/"
  std::filesystem::path destination;  // root joined with the kept parts
};

// The entry-path rules, the entry limit and the duplicate check; records the
// entry's key. Nothing (no value) when the entry lies wholly inside the
// stripped leading folders.
tl::expected<std::optional<AcceptedEntry>, ArchiveError> sanitize_entry_path(ExtractContext& ctx,
                                                                             std::string_view name);

// Creates the folder with every missing parent, once per extraction.
tl::expected<void, ArchiveError> ensure_extract_dir(ExtractContext& ctx, const std::filesystem::path& dir);

// A folder entry of any kind: the folder, one finished entry, progress.
tl::expected<void, ArchiveError> extract_folder_entry(ExtractContext& ctx, const std::filesystem::path& dir);

// Creates the destination (never over an existing file) and copies the
// entry's bytes into it under the size check (when `check`, no more than
// `declared`), the limits, cancellation and progress; counts the finished
// entry. `mode` is the file's permission bits.
tl::expected<void, ArchiveError> check_entry_size(ExtractContext& ctx, const std::filesystem::path& destination,
                                                  EntryReader& reader, bool check, std::uint64_t declared,
                                                  std::uint32_t mode);

// Pushes a progress record when 100 ms have passed since the last one.
void report_progress(ExtractContext& ctx);
// Pushes one unconditionally: the closing record with the final counts.
void push_progress(ExtractContext& ctx);

// The first 200 characters (Unicode scalar values) of a name.
std::string entry_label(std::string_view name);

// Permission bits of an extracted file: 0755 when the archive gives the entry
// any execute bit, 0644 otherwise; never setuid, setgid or sticky.
std::uint32_t extracted_file_mode(std::optional<std::uint32_t> archive_mode);

// Takes out what the run created; leaves what was there before.
void discard_extracted(ExtractContext& ctx);

ArchiveError unsafe_entry(std::string_view name, UnsafeEntryReason reason);
ArchiveError archive_invalid(std::string message);

// A failed read of the archive file itself, as a reader's reason: the
// system's words go to the log, the user reads them in German.
std::string archive_file_unreadable(const OsError& error);

}  // namespace veltro
