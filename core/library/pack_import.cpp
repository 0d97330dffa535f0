/*
 * Brings the files of a pack into a library folder, one manifest entry at a time. For each entry,
 * Importer compares the library with the manifest, copies the ZIP member into a staging folder
 * while hashing it, and moves it to its path only when size and hash match. The conflict policy
 * decides whether a taken path means skipping, a new name, or moving the old file to the trash
 * first. Writes to the library run through the caller's guard, when there is one. The first error
 * ends the import, and entries placed before it stay.
 */
#include "library/pack_import.hpp"

#include <memory>

#include <fmt/format.h>
#include <zip.h>

#include "library/pack_read.hpp"
#include "library/root_error.hpp"
#include "library/sidecar.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/id.hpp"
#include "util/time.hpp"
#include "util/zip_error.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBuffer = 1'048'576;
constexpr std::uint64_t kMaxSidecarBytes = 262'144;

// Lets unique_ptr close the member on every return path.
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

LibraryError invalid(std::string message) { return LibraryError{LibraryError::PackInvalid{std::move(message)}}; }

// Finds and opens a member by name; null when it is missing or cannot be opened. With declared
// given, it also stores the size the archive states, or 0 when it states none, so a 0 there does
// not prove that the member is empty.
std::unique_ptr<zip_file_t, ZipFileClose> open_member(zip_t* archive, const std::string& name,
                                                      std::uint64_t* declared = nullptr) {
  const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) return nullptr;
  if (declared != nullptr) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return nullptr;
    *declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
  }
  return std::unique_ptr<zip_file_t, ZipFileClose>(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
}

// The pack's sidecar for an entry, or none for every reason the pack's
// sidecar may be unusable; none of them is an error.
std::optional<SidecarFile> pack_sidecar(const OpenedPack& pack, const PackEntry& entry) {
  if (!pack.sidecars.contains(entry.rel_path)) return std::nullopt;
  std::uint64_t declared = 0;
  auto member = open_member(pack.archive.get(), fmt::format("meta/{}.json", entry.rel_path), &declared);
  // The declared size only spares the reading of a member known to be too large; the loop below
  // counts the real bytes.
  if (!member || declared > kMaxSidecarBytes) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  // Stops soon after the limit: at most one further 8,192-byte read is added, so bytes never
  // exceeds 270,336.
  while (bytes.size() <= kMaxSidecarBytes) {
    const zip_int64_t got = zip_fread(member.get(), buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > kMaxSidecarBytes) return std::nullopt;
  auto sidecar = deserialize_sidecar_file(bytes);
  // Sidecars of format 2 and up are dropped, and the file itself is still imported.
  if (!sidecar || sidecar->format_version >= 2) return std::nullopt;
  return std::move(*sidecar);
}

// A library sidecar of a newer format is never replaced: that app version
// wrote fields this one would drop.
bool library_sidecar_is_newer(const fs::path& root, std::string_view rel_path) {
  // A missing or unreadable sidecar counts as not newer.
  auto existing = read_sidecar(sidecar_path(root, rel_path));
  return existing && *existing && (*existing)->format_version > kFormatVersion;
}

// Carries the state of one import run. It keeps references to the root, the pack and the cancel
// token, so all three must outlive it, and it handles entries one after another.
class Importer {
 public:
  Importer(const fs::path& root, OpenedPack& pack, ConflictPolicy policy, const CancellationToken& cancel)
      : root_(root), pack_(pack), policy_(policy), cancel_(cancel) {
    // Whole seconds, with ":" replaced because Windows does not allow it in file names: a time of
    // 12:30:05 becomes 12-30-05. Made once, so that all files replaced in this run share a trash
    // folder.
    std::string stamp = format_rfc3339(std::chrono::time_point_cast<std::chrono::seconds>(utc_now()));
    for (char& c : stamp) {
      if (c == ':') c = '-';
    }
    trash_rel_ = fmt::format("{}/{}", kPackTrashFolder, stamp);
  }

  // Takes one entry from comparison to its final place. The state is judged before the copy, so by
  // the time of the move it may be out of date; place deals with a path that was filled in
  // between.
  tl::expected<void, LibraryError> handle(const PackEntry& entry, const LibraryWrites& guard) {
    const PackEntryState state = pack_entry_state(root_, entry);
    const auto sidecar = pack_sidecar(pack_, entry);
    // Runs a write step through the guard, or directly when none was given. The step's bool tells
    // the guard whether something was written; without a guard it is dropped.
    const auto guarded = [&guard](const EntryWrites& writes) -> tl::expected<void, LibraryError> {
      if (guard) return guard(writes);
      auto wrote = writes();
      if (!wrote) return tl::unexpected(std::move(wrote.error()));
      return {};
    };
    // The content is already there, so at most the sidecar is added, and only where the library
    // has none.
    if (state == PackEntryState::Identical) {
      ++result.skipped;
      if (!sidecar) return {};
      return guarded([&]() -> tl::expected<bool, LibraryError> {
        // Looked up inside the guarded step, so the answer is as fresh as the write that depends
        // on it.
        if (load_sidecar(root_, entry.rel_path) || library_sidecar_is_newer(root_, entry.rel_path))
          return false;
        if (auto written = write_sidecar(root_, entry.rel_path, *sidecar); !written) {
          return tl::unexpected(std::move(written.error()));
        }
        return true;
      });
    }
    // Returns before staging, so nothing is unpacked for a skipped file.
    if (state == PackEntryState::Conflict && policy_ == ConflictPolicy::Skip) {
      ++result.skipped;
      return {};
    }
    // Staging writes into the folder too: not into one whose library was closed.
    if (auto open = guarded([]() -> tl::expected<bool, LibraryError> { return false; }); !open) return open;
    // The long copy runs between two guarded steps, not within one; only placing the file and
    // writing its sidecar happen under the guard.
    auto staged = stage(entry);
    if (!staged) return tl::unexpected(staged.error());
    return guarded([&] { return place(*staged, state, entry, sidecar); });
  }

  void remove_staging_if_empty() {
    std::error_code ec;
    // The error code is ignored on purpose: a folder that is still in use simply stays.
    fs::remove(root_ / fs::path(std::string(kPackStagingFolder)), ec);  // only an empty folder goes
  }

  // Filled while entries are handled: imported, renamed or overwritten goes up once a file is in
  // place, skipped when the library's own file is left as it is.
  PackImportResult result;

 private:
  // The staged file into the library, with its sidecar; false when it was
  // skipped after all.
  tl::expected<bool, LibraryError> place(TempFile& staged, PackEntryState state, const PackEntry& entry,
                                         const std::optional<SidecarFile>& sidecar) {
    // Turns a plain success into true, the sign that the library was changed.
    const auto wrote = [](tl::expected<void, LibraryError> done) -> tl::expected<bool, LibraryError> {
      if (!done) return tl::unexpected(std::move(done.error()));
      return true;
    };
    if (state == PackEntryState::New) {
      auto placed = place_new(staged, entry.rel_path);
      if (!placed) return tl::unexpected(placed.error());
      if (*placed) {
        ++result.imported;
        return wrote(merge_sidecar(entry, entry.rel_path, sidecar));
      }
      // Something arrived at the path since it was judged new: a conflict now.
      if (policy_ == ConflictPolicy::Skip) {
        ++result.skipped;
        return false;
      }
    }
    // An entry judged New whose path was taken meanwhile arrives here as well. The failed rename
    // left the staged file untouched, so it can still be used.
    if (policy_ == ConflictPolicy::KeepBoth) return wrote(keep_both(staged, entry, sidecar));
    return wrote(overwrite(staged, entry, sidecar));
  }

  // The member copied into the staging folder and checked against the manifest.
  tl::expected<TempFile, LibraryError> stage(const PackEntry& entry) {
    auto folder = create_dirs_in_root(root_, kPackStagingFolder);
    if (!folder) return tl::unexpected(library_error_from(folder.error()));
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return tl::unexpected(LibraryError{IoError{IoOp::CreateDir, *folder, os_error_from(ec)}});
    // Staged under the library root, so that placing the file is normally a rename and not a
    // second copy.
    auto temp = detail::create_temp_in(*folder, [] {
      return "pack-" + detail::random_temp_name().substr(kTempFilePrefix.size());
    });
    if (!temp) return tl::unexpected(LibraryError{io_error_write(*folder, temp.error())});

    auto member = open_member(pack_.archive.get(), fmt::format("files/{}", entry.rel_path));
    if (!member) return tl::unexpected(invalid(fmt::format("`{}` fehlt im Paket", entry.rel_path)));
    std::string buffer(kCopyBuffer, '\0');
    Sha256Stream digest;
    std::uint64_t total = 0;
    while (true) {
      // Asked before each chunk, so a large member can be cancelled midway.
      if (cancel_.is_cancelled()) return tl::unexpected(LibraryError{Cancelled{}});
      // One byte past the declared size is enough to know it is too long.
      const std::uint64_t left = entry.size + 1 - total;
      // With a declared size of 10 and 10 bytes read, left is 1: a correct member returns 0 and
      // ends the loop, while a longer one returns a byte, makes total 11 and fails below.
      const auto want = static_cast<zip_uint64_t>(std::min<std::uint64_t>(buffer.size(), left));
      const zip_int64_t got = zip_fread(member.get(), buffer.data(), want);
      if (got < 0) {
        return tl::unexpected(invalid(
            fmt::format("`{}` nicht lesbar: {}", entry.rel_path, zip_error_reason(zip_file_get_error(member.get())))));
      }
      if (got == 0) break;
      total += static_cast<std::uint64_t>(got);
      if (total > entry.size) {
        return tl::unexpected(invalid(fmt::format("`{}` ist größer als im Manifest angegeben", entry.rel_path)));
      }
      const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
      digest.update(chunk);
      if (auto written = temp->write_all(chunk); !written) {
        return tl::unexpected(LibraryError{io_error_write(temp->path(), written.error())});
      }
    }
    // The size test catches a member that ends early. The hashes are compared as text, so the
    // manifest's must have the same letter case as finish_hex.
    if (total != entry.size || digest.finish_hex() != entry.sha256) {
      return tl::unexpected(invalid(fmt::format("Prüfsumme von `{}` stimmt nicht", entry.rel_path)));
    }
    // Flushed before the move, so that the library path does not receive content that is not yet
    // on disk.
    if (auto synced = temp->sync(); !synced) {
      return tl::unexpected(LibraryError{io_error_write(temp->path(), synced.error())});
    }
    // From here on the staged file is handled by its path alone.
    temp->close();
    return std::move(*temp);
  }

  // Turns a relative path into a target for a rename. After preparing it, this refuses links on
  // the way and makes sure that the parent folder still resolves within the root. Both ways of
  // placing a file call it right before their move, because folders may have changed during the
  // copy.
  tl::expected<fs::path, LibraryError> checked_target(std::string_view rel) {
    auto target = prepare_target_in_root(root_, rel);
    if (!target) return tl::unexpected(library_error_from(target.error()));
    if (auto plain = ensure_no_links(root_, *target); !plain) return tl::unexpected(library_error_from(plain.error()));
    if (target->has_parent_path()) {
      if (auto parent = resolve_in_root(root_, target->parent_path()); !parent) {
        return tl::unexpected(library_error_from(parent.error()));
      }
    }
    return std::move(*target);
  }

  // Moves the staged file to `rel` only while nothing is there; false when
  // the name is taken (the staged file stays for the next try).
  tl::expected<bool, LibraryError> place_new(TempFile& staged, std::string_view rel) {
    auto target = checked_target(rel);
    if (!target) return tl::unexpected(target.error());
    auto moved = rename_no_replace(staged.path(), *target);
    if (moved) {
      // The rename went past TempFile, so it has to be told that its file has left the staging
      // path.
      staged.mark_persisted();
      return true;
    }
    // Only a taken name is an answer the caller can act on; every other failure ends the import.
    if (moved.error().kind == OsErrorKind::AlreadyExists) return false;
    return tl::unexpected(LibraryError{IoError{IoOp::Rename, *target, moved.error()}});
  }

  // Tries the numbered names in turn until a rename succeeds. The look at the disk only saves
  // pointless attempts; the rename that refuses to replace is what decides.
  tl::expected<void, LibraryError> keep_both(TempFile& staged, const PackEntry& entry,
                                             const std::optional<SidecarFile>& sidecar) {
    for (int n = 1; n <= kMaxKeepBothNames; ++n) {
      const std::string candidate = keep_both_candidate(entry.rel_path, n);
      auto joined = join_rel_path(root_, candidate);
      if (!joined) return tl::unexpected(LibraryError{joined.error()});
      std::error_code ec;
      // symlink_status does not follow links, so a dangling link counts as a taken name too.
      if (fs::exists(fs::symlink_status(*joined, ec))) continue;
      auto placed = place_new(staged, candidate);
      if (!placed) return tl::unexpected(placed.error());
      if (!*placed) continue;  // taken between the look and the move
      ++result.renamed;
      return merge_sidecar(entry, candidate, sidecar);
    }
    return tl::unexpected(invalid("Kein freier Dateiname gefunden"));
  }

  // Replaces the library's file in two moves, old file to the trash and staged file to the target,
  // and undoes the first if the second fails.
  tl::expected<void, LibraryError> overwrite(TempFile& staged, const PackEntry& entry,
                                             const std::optional<SidecarFile>& sidecar) {
    auto target = checked_target(entry.rel_path);
    if (!target) return tl::unexpected(target.error());
    // The old file moves into the trash first, so it stays recoverable until
    // the new one is in place; a trash path that an earlier run of the same
    // second took is left alone.
    fs::path trash;
    for (int n = 1;; ++n) {
      // For "a.png" the first try is "a.png" in the stamped folder, the second in the same folder
      // name with " (2)" added. The entry's subfolders are kept below it, so equal names from
      // different folders do not collide.
      const std::string trash_rel =
          n == 1 ? fmt::format("{}/{}", trash_rel_, entry.rel_path) : fmt::format("{} ({})/{}", trash_rel_, n, entry.rel_path);
      auto prepared = prepare_target_in_root(root_, trash_rel);
      if (!prepared) return tl::unexpected(library_error_from(prepared.error()));
      auto moved = rename_no_replace(*target, *prepared);
      if (moved) {
        trash = std::move(*prepared);
        break;
      }
      // Only a taken trash path leads to another try, and the number of tries is capped.
      if (moved.error().kind == OsErrorKind::AlreadyExists && n < kMaxKeepBothNames) continue;
      return tl::unexpected(LibraryError{IoError{IoOp::Rename, *target, moved.error()}});
    }
    if (auto placed = persist_with_retry(std::move(staged), *target); !placed) {
      // Nothing took its place: the old file goes back where it was.
      static_cast<void>(rename_no_replace(trash, *target));
      return tl::unexpected(LibraryError{IoError{IoOp::Rename, *target, placed.error()}});
    }
    ++result.overwritten;
    return merge_sidecar(entry, entry.rel_path, sidecar);
  }

  // Writes the pack's sidecar for a placed file, replacing an existing one unless that has a newer
  // format. Without a pack sidecar, the library's stays untouched.
  tl::expected<void, LibraryError> merge_sidecar(const PackEntry& entry, const std::string& final_rel,
                                                 const std::optional<SidecarFile>& sidecar) {
    if (!sidecar) return {};
    if (library_sidecar_is_newer(root_, final_rel)) return {};
    SidecarFile merged = *sidecar;
    // The pack's id is kept only when the file has its original path and no sidecar was there; a
    // renamed copy or a replaced sidecar gets a new one.
    if (final_rel != entry.rel_path || load_sidecar(root_, final_rel)) merged.id = new_id();
    // stage has matched the file against this hash, so it describes the content now in place.
    merged.content_sha256 = entry.sha256;
    return write_sidecar(root_, final_rel, merged);
  }

  const fs::path& root_;
  OpenedPack& pack_;
  ConflictPolicy policy_;
  const CancellationToken& cancel_;
  std::string trash_rel_;
};

}  // namespace

// Puts the suffix before the last extension: "art/cat.png" gives "art/cat (Import).png" for n = 1
// and "art/cat (Import 2).png" for n = 2. A leading dot does not start an extension, so ".env"
// becomes ".env (Import)".
std::string keep_both_candidate(std::string_view rel_path, int n) {
  const auto slash = rel_path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rel_path.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
  const std::string suffix = n == 1 ? " (Import)" : fmt::format(" (Import {})", n);
  return fmt::format("{}{}{}{}", folder, stem, suffix, ext);
}

// Reads the pack once, then handles its entries in manifest order. The counts are returned only
// when every entry went through; an error or a cancel returns that instead.
tl::expected<PackImportResult, LibraryError> import_pack(const fs::path& root, const fs::path& pack_path,
                                                         ConflictPolicy policy,
                                                         const std::function<void(const PackEvent&)>& progress,
                                                         const CancellationToken& cancel, const LibraryWrites& guard) {
  auto pack = read_pack(pack_path);
  if (!pack) return tl::unexpected(pack.error());
  const std::vector<PackEntry> entries = pack->manifest.entries;
  const auto total = static_cast<std::uint32_t>(entries.size());
  auto report = [&](std::uint32_t done) {
    if (progress) progress(PackEvent{PackEvent::Type::Progress, "", done, total});
  };
  report(0);
  Importer importer(root, *pack, policy, cancel);
  std::uint32_t k = 0;
  for (const auto& entry : entries) {
    if (cancel.is_cancelled()) return tl::unexpected(LibraryError{Cancelled{}});
    if (auto handled = importer.handle(entry, guard); !handled) return tl::unexpected(handled.error());
    // Counts handled entries, skipped ones included, so done reaches total at the end of a full
    // run.
    report(++k);
  }
  importer.remove_staging_if_empty();
  return importer.result;
}

}  // namespace veltro::library
