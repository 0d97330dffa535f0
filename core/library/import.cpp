/*
 * Copies chosen files into the library and registers each as a new entry. import_files checks the
 * metadata and the folder first, then takes the sources one by one: place_copy streams the file
 * into a temporary one and renames it to the first free name, after which the entry is filled from
 * the copy, its sidecar written and the entry put into the library. The index is saved once, after
 * the last file. The hooks let a caller step in around the probe and the rename.
 */
#include "library/import.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "library/classify.hpp"
#include "library/conflict_copy.hpp"
#include "library/meta_rules.hpp"
#include "library/picture_facts.hpp"
#include "library/root_error.hpp"
#include "library/sidecar.hpp"
#include "library/walk.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/id.hpp"
#include "util/image.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 1024 * 1024;

// The helpers here return the error already wrapped, so a function can return it directly whatever
// value its expected holds.
tl::unexpected<LibraryError> invalid(std::string field, std::string reason) {
  return tl::unexpected(LibraryError{InvalidInput{std::move(field), std::move(reason)}});
}

tl::unexpected<LibraryError> io_failure(IoOp op, const fs::path& path, OsError source) {
  return tl::unexpected(LibraryError{IoError{op, path, std::move(source)}});
}

tl::unexpected<LibraryError> root_failure(const RootPathError& error) {
  return tl::unexpected(library_error_from(error));
}

// Formats outside this list keep an empty width and height.
bool reads_pixel_size(const std::optional<std::string>& ext) {
  if (!ext) return false;
  for (std::string_view e : {"png", "jpg", "jpeg", "gif", "tif", "tiff", "webp", "bmp"}) {
    if (*ext == e) return true;
  }
  return false;
}

// The subfolder asked for, trimmed of white space and then of "/"; none
// when nothing is left.
std::optional<std::string> asked_folder(const std::optional<std::string>& subfolder) {
  if (!subfolder) return std::nullopt;
  // White space goes first, so " /Motive/Neu/ " becomes "Motive/Neu". Slashes alone leave nothing
  // and count as no folder asked for.
  std::string_view folder = trim_unicode_space(*subfolder);
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return std::nullopt;
  return std::string(folder);
}

// Stem and extension (with its dot) at the last dot that is not the first character.
std::pair<std::string, std::string> split_name(const std::string& name) {
  // "a.tar.gz" gives "a.tar" and ".gz"; ".profil" stays whole with an empty extension, so a number
  // is added at its end.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// No error means that something is there. The link itself is looked at, so a link with a missing
// target also counts as taken.
std::error_code lstat_probe(const fs::path& target) {
  std::error_code ec;
  static_cast<void>(fs::symlink_status(target, ec));
  return ec;
}

struct Copied {
  TempFile temp;
  std::string sha256;
};

// The source streamed into a new hidden file in `dir`, hashed on the way,
// flushed to the device.
tl::expected<Copied, LibraryError> copy_to_temp(const fs::path& source, const fs::path& dir) {
  // The source is opened before the temporary file is made, so a source that cannot be opened
  // leaves nothing behind in the folder.
  const int in = open_file_read(source);
  if (in < 0) return io_failure(IoOp::Read, source, OsError::last_errno());
  struct Closer {
    int fd;
    ~Closer() { close_fd(fd); }
  } closer{in};
  auto temp = detail::create_temp_in(dir, [] {
    // Only the last characters of the random name are kept behind the import prefix. The name must
    // be at least kTempNameRandomChars long, or the start position would wrap around and substr
    // would throw.
    const std::string random = detail::random_temp_name();
    return std::string(kImportTempPrefix) + random.substr(random.size() - kTempNameRandomChars);
  });
  if (!temp) return io_failure(IoOp::Write, dir, std::move(temp.error()));
  Sha256Stream hash;
  auto buffer = std::make_unique<char[]>(kCopyBlock);
  while (true) {
    const long n = read_fd(in, buffer.get(), kCopyBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(IoOp::Read, source, OsError::last_errno());
    }
    if (n == 0) break;
    const std::string_view block(buffer.get(), static_cast<std::size_t>(n));
    // The hash takes the same bytes that are written, so it describes the copy without a second
    // read, even if the source changes meanwhile.
    hash.update(block);
    if (auto written = temp->write_all(block); !written) {
      return io_failure(IoOp::Write, temp->path(), std::move(written.error()));
    }
  }
  // The flush comes before the rename in place_copy, so the final name is not given to content
  // that has yet to reach the device.
  if (auto synced = temp->sync(); !synced) return io_failure(IoOp::Write, temp->path(), std::move(synced.error()));
  temp->close();
  return Copied{std::move(*temp), hash.finish_hex()};
}

struct Placed {
  std::string rel_path;
  fs::path path;
  std::string sha256;
};

// The first free candidate name gets the copy. The copy is made once and
// offered to each name in turn; a name that turns out taken at the last
// moment is left to whoever took it.
tl::expected<Placed, LibraryError> place_copy(const fs::path& root, const fs::path& source, const std::string& folder,
                                              const std::string& safe_name, const ImportHooks& hooks) {
  auto dir = create_dirs_in_root(root, folder);
  if (!dir) return root_failure(dir.error());
  const auto [stem, ext] = split_name(safe_name);
  std::optional<Copied> copied;
  for (std::size_t n = 1; n <= kMaxImportNames; ++n) {
    // "Logo.png" is tried first, then "Logo-2.png", "Logo-3.png" and so on, up to kMaxImportNames
    // names in all.
    const std::string name = n == 1 ? safe_name : stem + "-" + std::to_string(n) + ext;
    const std::string rel = folder + "/" + name;
    auto target = join_rel_path(root, rel);
    if (!target) return tl::unexpected(LibraryError{target.error()});
    if (auto plain = ensure_no_links(root, *target); !plain) return root_failure(plain.error());
    const std::error_code probed = hooks.probe ? hooks.probe(*target) : lstat_probe(*target);
    if (!probed) continue;  // something is there
    // Only a clear "not found" makes a name free. Any other error, such as a denied access, ends
    // the import instead of trying further names.
    if (probed != std::errc::no_such_file_or_directory) {
      return io_failure(IoOp::Metadata, *target, os_error_from(probed));
    }
    // Copying waits for the first name that looks free, so no bytes are moved when every name is
    // taken. The temporary file lies in the target folder, which keeps the rename within one file
    // system.
    if (!copied) {
      auto made = copy_to_temp(source, *dir);
      if (!made) return tl::unexpected(std::move(made.error()));
      copied = std::move(*made);
    }
    if (hooks.before_publish) hooks.before_publish(*target);
    // The probe only saves needless attempts; this rename decides. If another program took the
    // name since the probe, the call reports AlreadyExists and the loop offers the same copy under
    // the next number.
    auto moved = rename_no_replace(copied->temp.path(), *target);
    if (moved) {
      // The file has left its temporary path, and the TempFile has to know that before it is
      // destroyed on return.
      copied->temp.mark_persisted();
      return Placed{rel, *target, std::move(copied->sha256)};
    }
    if (moved.error().kind != OsErrorKind::AlreadyExists) {
      return io_failure(IoOp::Rename, *target, std::move(moved.error()));
    }
  }
  return invalid("handleIds", "Zu viele gleichnamige Dateien");
}

}  // namespace

// These names become folders on disk and part of each entry's relative path, so a changed name
// would send later imports to another folder.
std::string_view default_import_folder(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::Model3d: return "3D";
    case LibraryKind::Font: return "Schriften";
    case LibraryKind::Palette: return "Paletten";
    default: return "Motive";
  }
}

tl::expected<std::vector<LibraryEntry>, LibraryError> import_files(Library& library,
                                                                   const std::vector<fs::path>& sources,
                                                                   const std::optional<std::string>& subfolder,
                                                                   const ImportMeta& meta,
                                                                   const std::string& default_author,
                                                                   const ImportHooks& hooks) {
  // Collection, tags and folder are checked before the first copy, so wrong input leaves the disk
  // untouched. Without a loaded library file every collection counts as unknown.
  if (meta.collection) {
    const bool known = library.file && std::any_of(library.file->collections.begin(), library.file->collections.end(),
                                                   [&](const Collection& c) { return c.id == *meta.collection; });
    if (!known) return invalid("meta.collection", "Kollektion `" + *meta.collection + "` gibt es nicht");
  }
  auto tags = normalize_tags(meta.tags.value_or(std::vector<std::string>{}));
  if (!tags) return tl::unexpected(std::move(tags.error()));
  const auto asked = asked_folder(subfolder);
  if (asked && is_app_reserved_path(*asked)) {
    return invalid("subfolder", "In den Ordner .veltro kann nicht importiert werden");
  }

  std::vector<LibraryEntry> imported;
  for (const auto& source : sources) {
    // Bytes that are no UTF-8 become U+FFFD: the copy gets a name of its own.
    const std::string raw_name = path_text(source.filename());
    if (raw_name.empty()) return invalid("handleIds", "Datei ohne Namen");
    const std::string safe = sanitize_file_name(raw_name);
    // Extension and kind come from the cleaned name, so they fit the name the copy is stored
    // under.
    const auto ext = lower_extension(safe);
    const LibraryKind kind = kind_from_extension(ext.value_or(""));
    const std::string folder = asked ? *asked : std::string(default_import_folder(kind));
    auto placed = place_copy(library.root, source, folder, safe, hooks);
    if (!placed) return tl::unexpected(std::move(placed.error()));

    IndexEntry entry;
    entry.id = new_id();
    entry.kind = kind;
    entry.rel_path = placed->rel_path;
    if (hooks.after_publish) hooks.after_publish(placed->path);
    // Size and time are those of the copy, taken after the hook has run, because the index
    // describes the file in the library and not its source.
    auto st = stat_no_follow(placed->path);
    if (!st) return io_failure(IoOp::Read, placed->path, std::move(st.error()));
    entry.size = st->size;
    entry.modified_ms = st->modified_ms;
    if (reads_pixel_size(ext)) {
      // A picture whose size cannot be read is still imported, just without width and height.
      if (auto size = image_dimensions(placed->path)) {
        entry.width_px = size->width;
        entry.height_px = size->height;
      }
    }
    entry.picture = read_picture_facts(kind, placed->path, entry.size);
    const std::string now = now_rfc3339();
    // The title follows the name that was really given: a second "Logo.png", stored as
    // "Logo-2.png", is titled "Logo-2".
    entry.meta.title = split_name(std::string(file_name_of(placed->rel_path))).first;
    entry.meta.created_at = now;
    entry.meta.updated_at = now;
    entry.meta.tags = *tags;
    entry.meta.author = meta.author.value_or(default_author);
    entry.meta.collection = meta.collection;
    entry.meta.status = meta.status.value_or(MetaStatus::Draft);
    entry.content_sha256 = placed->sha256;
    entry.conflict = detect_conflict_copy(entry.rel_path);
    // The sidecar is written before the entry joins the library, so sidecar_missing can truthfully
    // be set to false below.
    auto written = write_sidecar(library.root, entry.rel_path,
                                 sidecar_file_from_meta(entry.id, entry.meta, entry.content_sha256));
    if (!written) return tl::unexpected(std::move(written.error()));
    entry.sidecar_missing = false;
    // The view has to be built first, because the next line moves the entry away.
    imported.push_back(library_entry_view(entry));
    replace_entry(library, std::move(entry));
  }
  save_library_index(library);
  return imported;
}

}  // namespace veltro::library
