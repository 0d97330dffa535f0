/*
 * Builds a pack as one ZIP in a temporary file beside the target and renames it into place as the
 * last step. Each chosen path is checked, then read in chunks that feed both the SHA-256 digest
 * and the ZIP, so the manifest describes the bytes that were packed. Sidecars are collected during
 * that loop and written after the files; the manifest comes last because it needs every size and
 * hash. PackWriter carries the ZIP state, and its calls must run begin, write, then begin again
 * for the next entry, with finish at the end.
 */
#include "library/pack_export.hpp"

#include <array>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "library/classify.hpp"
#include "library/root_error.hpp"
#include "library/sidecar.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/time.hpp"
#include "util/zip_writer.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

// Compared with the lowered extension, so entries here must be lower case and without the dot.
constexpr std::array<std::string_view, 16> kStored = {"png", "jpg", "jpeg", "webp", "mp4", "mov", "mkv",  "webm",
                                                      "mp3", "ogg", "flac", "zip",  "kra", "ora", "glb", "woff2"};

LibraryError invalid(std::string message) { return LibraryError{LibraryError::PackInvalid{std::move(message)}}; }
LibraryError input_error(std::string reason) { return LibraryError{InvalidInput{"entryIds", std::move(reason)}}; }
LibraryError cancelled() { return LibraryError{Cancelled{}}; }

// One ZIP being written entry by entry into an open file; a name is taken once.
class PackWriter {
 public:
  PackWriter(int fd, fs::path target) : zip_(fd), target_(std::move(target)) {}

  // Opens the next entry and reserves its name. A path listed twice in the request fails here: the
  // second "files/a.png" is already in names_, and the export ends with PackInvalid.
  tl::expected<void, LibraryError> begin(const std::string& name, bool stored, std::uint64_t size) {
    if (!names_.insert(name).second) return tl::unexpected(invalid(fmt::format("Eintrag `{}` doppelt", name)));
    auto begun = zip_.begin_entry(name, size, stored ? ZipCompression::Store : ZipCompression::Deflate);
    if (!begun) return tl::unexpected(invalid(std::move(begun.error())));
    return {};
  }

  // Appends to the entry opened by the last begin. Failures are reported as I/O errors on the
  // target, while begin and finish report PackInvalid.
  tl::expected<void, LibraryError> write(std::string_view bytes) {
    auto written = zip_.write(bytes);
    if (!written) return tl::unexpected(LibraryError{io_error_write(target_, std::move(written.error()))});
    return {};
  }

  tl::expected<void, LibraryError> finish() {
    auto finished = zip_.finish();
    if (!finished) return tl::unexpected(invalid(std::move(finished.error())));
    return {};
  }

 private:
  ZipWriter zip_;
  fs::path target_;
  std::set<std::string> names_;
};

std::string kind_of(std::string_view rel_path) {
  const auto extension = lower_extension(rel_path);
  return std::string(library_kind_json(kind_from_extension(extension.value_or(""))));
}

// Creates the temporary file in the target's own folder, so that the final rename stays on one
// file system. A bare file name has an empty parent path, which becomes ".".
tl::expected<TempFile, LibraryError> create_pack_temp(const fs::path& target) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  auto temp = detail::create_temp_in(dir, [] {
    // Swaps the general temp prefix for the pack one and keeps the random rest of the name.
    return std::string(kPackTempPrefix) + detail::random_temp_name().substr(kTempFilePrefix.size());
  });
  if (!temp) return tl::unexpected(LibraryError{io_error_write(target, temp.error())});
  return std::move(*temp);
}

}  // namespace

// A name without an extension is deflated.
bool pack_stores_uncompressed(std::string_view rel_path) {
  const auto extension = lower_extension(rel_path);
  if (!extension) return false;
  for (auto stored : kStored) {
    if (*extension == stored) return true;
  }
  return false;
}

fs::path pack_target_with_extension(const fs::path& chosen) {
  if (lower_extension(chosen.filename().string())) return chosen;
  fs::path out = chosen;
  // Appends to the last component, where /= would start a new one: "Trip" becomes
  // "Trip.veltropack".
  out += ".veltropack";
  return out;
}

tl::expected<void, LibraryError> export_pack(const PackExportInput& in) {
  const std::size_t n = in.rel_paths.size();
  if (n == 0) return tl::unexpected(input_error("Nichts zum Exportieren ausgewählt"));
  if (n > kMaxPackEntries) return tl::unexpected(input_error(fmt::format("Höchstens {} Dateien je Paket", kMaxPackEntries)));

  auto temp = create_pack_temp(in.target);
  if (!temp) return tl::unexpected(temp.error());
  // The writer uses the descriptor owned by temp, so temp may be moved away only after finish.
  PackWriter writer(temp->fd(), in.target);
  const auto total = static_cast<std::uint32_t>(n);
  auto report = [&](std::uint32_t done) {
    if (in.progress) in.progress(PackEvent{PackEvent::Type::Progress, "", done, total});
  };
  // Lets the receiver learn the total before the first file is read.
  report(0);

  std::vector<PackEntry> entries;
  std::vector<std::pair<std::string, std::string>> sidecars;
  std::uint64_t running = 0;
  std::uint32_t done = 0;
  std::string buffer(kPackCopyBuffer, '\0');
  for (const auto& rel : in.rel_paths) {
    if (in.cancel.is_cancelled()) return tl::unexpected(cancelled());
    if (is_app_reserved_path(rel)) return tl::unexpected(input_error("Aus dem Ordner .veltro wird nichts exportiert"));
    auto path = join_rel_path(in.root, rel);
    if (!path) return tl::unexpected(LibraryError{path.error()});
    // Runs before the open, so a path that leads through a link is refused without reading its
    // content.
    if (auto checked = ensure_no_links(in.root, *path); !checked) {
      return tl::unexpected(library_error_from(checked.error()));
    }

    const int fd = open_file_read(*path);
    if (fd < 0) return tl::unexpected(LibraryError{io_error_read(*path, OsError::last_errno())});
    // Closes the descriptor at the end of each pass and on every early return in it.
    struct Close {
      int fd;
      ~Close() { close_fd(fd); }
    } close{fd};
    auto size = fd_file_size(fd);
    if (!size) return tl::unexpected(LibraryError{io_error_read(*path, size.error())});
    running += *size;
    // Checked before this file's entry is begun; a sum of exactly 4,294,967,296 bytes still
    // passes.
    if (running > kMaxPackTotalBytes) return tl::unexpected(input_error("Die Dateien sind zusammen größer als 4 GB"));
    if (auto begun = writer.begin(fmt::format("files/{}", rel), pack_stores_uncompressed(rel), *size); !begun) {
      return tl::unexpected(begun.error());
    }
    ++done;
    Sha256Stream digest;
    std::uint64_t copied = 0;
    while (true) {
      // Asked once per chunk, so cancelling takes effect within a large file too.
      if (in.cancel.is_cancelled()) return tl::unexpected(cancelled());
      const long got = read_fd(fd, buffer.data(), buffer.size());
      if (got < 0) return tl::unexpected(LibraryError{io_error_read(*path, OsError::last_errno())});
      if (got == 0) break;
      const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
      digest.update(chunk);
      if (auto written = writer.write(chunk); !written) return tl::unexpected(written.error());
      copied += static_cast<std::uint64_t>(got);
    }
    // Uses the count of bytes read, not the size taken at open, so size and hash cover the same
    // data.
    entries.push_back(PackEntry{rel, copied, digest.finish_hex(), kind_of(rel)});
    if (in.include_sidecars) {
      const fs::path sidecar = sidecar_path(in.root, rel);
      std::error_code ec;
      const auto sidecar_size = fs::file_size(sidecar, ec);
      // A sidecar that is missing, unreadable or over 262,144 bytes is left out without failing
      // the export. The length is tested again after reading because the file may have grown since
      // the first look.
      if (!ec && sidecar_size <= kMaxPackSidecarBytes) {
        if (auto bytes = read_file_no_follow(sidecar); bytes && bytes->size() <= kMaxPackSidecarBytes) {
          sidecars.emplace_back(rel, std::move(*bytes));
        }
      }
    }
    report(done);
  }

  for (const auto& [rel, bytes] : sidecars) {
    if (auto begun = writer.begin(fmt::format("meta/{}.json", rel), false, bytes.size()); !begun) {
      return tl::unexpected(begun.error());
    }
    if (auto written = writer.write(bytes); !written) return tl::unexpected(written.error());
  }
  const PackManifest manifest{1, in.title, in.created_by, now_rfc3339(), in.app_version, std::move(entries)};
  const std::string text = write_pack_manifest(manifest);
  if (auto begun = writer.begin(std::string(kPackManifestName), false, text.size()); !begun) {
    return tl::unexpected(begun.error());
  }
  if (auto written = writer.write(text); !written) return tl::unexpected(written.error());
  // The ZIP's central directory is written here, so finish has to come before the sync.
  if (auto finished = writer.finish(); !finished) return tl::unexpected(finished.error());
  // Flushed before the rename, so that the target name does not come to stand for content that has
  // not reached the disk.
  if (auto synced = temp->sync(); !synced) return tl::unexpected(LibraryError{io_error_write(in.target, synced.error())});
  if (auto placed = persist_with_retry(std::move(*temp), in.target); !placed) {
    return tl::unexpected(LibraryError{io_error_write(in.target, placed.error())});
  }
  return {};
}

}  // namespace veltro::library
