/*
 * Turns metadata sidecars into JSON and back and moves them between memory and the disk below the
 * library root. A read goes from path to bytes to a decoded struct, and the format version is
 * judged only by the callers on top of it. A scan treats an unreadable or newer sidecar as absent,
 * an edit gets an error for it, and a write refuses to replace a newer one. A scan may pass in a
 * SidecarFolders, whose cached listings answer for files without a sidecar before anything is
 * opened.
 */
#include "library/sidecar.hpp"

#include <spdlog/spdlog.h>

#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/writer.hpp"
#include "library/library_file.hpp"
#include "library/meta_json.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

json::ReadResult<SidecarFile> read_sidecar_object(json::Reader& reader) {
  // The enumerators are positions in the name list of `fields`, so both must keep the same order;
  // contentSha256 at position 2 is the one that falls to `default` below.
  enum : std::size_t { Version, Id, Sha };
  json::Fields fields({"formatVersion", "id", "contentSha256"});
  SidecarFile file;
  const OwnMembers own{fields, {Version, Id}, [&](std::size_t index) -> json::ReadResult<void> {
                         switch (index) {
                           case Version: {
                             auto version = reader.read_u32();
                             if (!version) return json::read_fail(version.error());
                             file.format_version = *version;
                             return {};
                           }
                           case Id: return json::assign(reader.read_string(), file.id);
                           default: return json::assign(json::read_optional_string(reader), file.content_sha256);
                         }
                       }};
  auto read = read_meta_object(reader, "struct SidecarFile", file.meta, {MetaKey::Created, MetaKey::Updated}, &own);
  if (!read) return json::read_fail(read.error());
  return file;
}

// The same file as sidecar_path names, but as "/"-separated text relative to the root, which the
// write needs: "a/b.svg" gives ".veltro/meta/a/b.svg.json". A change to one layout has to be made
// in the other too.
std::string relative_sidecar_target(std::string_view rel_path) {
  std::string target(kAppFolder);
  target += "/";
  target += kMetaFolder;
  target += "/";
  target += rel_path;
  target += ".json";
  return target;
}

// Shared by the edit and the write, so both report a newer sidecar in the same way.
LibraryError newer_sidecar() { return LibraryError{InvalidInput{"sidecar", std::string(kNewerSidecarReason)}}; }

}  // namespace

std::filesystem::path sidecar_folder(const std::filesystem::path& root) { return root / kAppFolder / kMetaFolder; }

// Appends one piece per round: for "a/b.svg" the slash at 1 gives the folder "a" and start 2, then
// no slash is left and "b.svg" becomes "b.svg.json". The suffix is added to the whole name, so
// "b.svg" and "b.png" keep separate sidecars.
std::filesystem::path sidecar_path(const std::filesystem::path& root, std::string_view rel_path) {
  auto path = sidecar_folder(root);
  std::size_t start = 0;
  while (true) {
    const auto slash = rel_path.find('/', start);
    const auto piece = rel_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) {
      path /= std::filesystem::path(std::string(piece) + ".json");
      return path;
    }
    path /= std::filesystem::path(std::string(piece));
    start = slash + 1;
  }
}

json::ReadResult<SidecarFile> deserialize_sidecar_file(std::string_view bytes) {
  return json::read_document(bytes, read_sidecar_object);
}

std::string serialize_sidecar_file(const SidecarFile& sidecar) {
  const SidecarMeta& meta = sidecar.meta;
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("formatVersion", sidecar.format_version);
  w.member("id", sidecar.id);
  w.member("title", meta.title);
  w.key("tags");
  write_string_list(w, meta.tags);
  json::write_optional_member(w, "collection", meta.collection);
  w.member("author", meta.author);
  w.member("status", meta_status_json(meta.status));
  w.member("notes", meta.notes);
  w.key("colors");
  write_string_list(w, meta.colors);
  json::write_optional_member(w, "printProfileId", meta.print_profile_id);
  w.key("garmentColorIds");
  write_string_list(w, meta.garment_color_ids);
  w.member("createdAt", meta.created_at);
  w.member("updatedAt", meta.updated_at);
  json::write_optional_member(w, "contentSha256", sidecar.content_sha256);
  w.end_object();
  std::string text = w.take();
  text += '\n';
  return text;
}

tl::expected<std::optional<SidecarFile>, IoError> read_sidecar(const std::filesystem::path& path) {
  auto bytes = read_file_no_follow(path);
  if (!bytes) {
    // A missing file is an answer, not an error: callers have to tell apart an error, an empty
    // optional and a sidecar.
    if (bytes.error().kind == OsErrorKind::NotFound) return std::optional<SidecarFile>();
    return tl::unexpected(io_error_read(path, bytes.error()));
  }
  auto file = deserialize_sidecar_file(*bytes);
  // A decoding failure is wrapped as a read error on this path, so callers handle a single error
  // type.
  if (!file) return tl::unexpected(io_error_read(path, OsError::custom(OsErrorKind::Other, file.error().text())));
  return std::optional<SidecarFile>(std::move(*file));
}

// The first question about a folder checks it for links and lists it; later ones are answered from
// `known_`, so sidecars written after that are not seen. The returned reference survives later
// insertions, because an unordered_map does not move its elements when it grows.
const SidecarFolders::Folder& SidecarFolders::folder_of(std::string_view rel_path) {
  const auto slash = rel_path.rfind('/');
  const std::string_view key = slash == std::string_view::npos ? std::string_view() : rel_path.substr(0, slash);
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  Folder folder;
  const auto dir = sidecar_path(root_, rel_path).parent_path();
  folder.plain = ensure_no_links(root_, dir).has_value();
  // A folder reached through a link is not listed and keeps an empty name set. One that cannot be
  // opened sets `ec`, so the loop does not start and its files count as having no sidecar.
  if (folder.plain) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::string name = path_text(it->path().filename());
      if (!name.ends_with(".json")) continue;
      // Cuts the five characters of ".json": "b.svg.json" becomes "b.svg", the name that listed()
      // asks for.
      name.resize(name.size() - 5);
      folder.names.insert(std::move(name));
    }
  }
  return known_.emplace(std::string(key), std::move(folder)).first->second;
}

bool SidecarFolders::plain(std::string_view rel_path) { return folder_of(rel_path).plain; }

bool SidecarFolders::listed(std::string_view rel_path) {
  const auto slash = rel_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  return folder_of(rel_path).names.contains(name);
}

std::optional<SidecarFile> load_sidecar(const std::filesystem::path& root, std::string_view rel_path,
                                        SidecarFolders* folders) {
  // plain() has already made the link check here, which is why the one below runs only without
  // `folders`.
  if (folders && (!folders->plain(rel_path) || !folders->listed(rel_path))) return std::nullopt;
  const auto path = sidecar_path(root, rel_path);
  // A link on the way (a linked .veltro or meta folder, or one below it)
  // would let a planted sidecar describe files from outside the library;
  // the sidecar itself is opened without following a link.
  if (!folders && !ensure_no_links(root, path.parent_path())) return std::nullopt;
  auto read = read_sidecar(path);
  if (!read) {
    spdlog::warn("Begleitdatei {} unlesbar: {}", path_text(path), io_error_text(read.error()));
    return std::nullopt;
  }
  // Empty also when the sidecar went between the listing and this read.
  if (!*read || (*read)->format_version > kFormatVersion) return std::nullopt;
  return std::move(*read);
}

tl::expected<std::optional<SidecarFile>, LibraryError> read_sidecar_for_edit(const std::filesystem::path& root,
                                                                             std::string_view rel_path) {
  const auto path = sidecar_path(root, rel_path);
  if (!ensure_no_links(root, path.parent_path())) return std::optional<SidecarFile>();
  auto read = read_sidecar(path);
  // Passed up instead of logged as in load_sidecar, so an edit cannot take an unreadable sidecar
  // for a missing one and start from blank metadata.
  if (!read) return tl::unexpected(LibraryError{std::move(read.error())});
  if (*read && (*read)->format_version > kFormatVersion) return tl::unexpected(newer_sidecar());
  return std::move(*read);
}

tl::expected<void, LibraryError> write_sidecar(const std::filesystem::path& root, std::string_view rel_path,
                                               const SidecarFile& sidecar) {
  const auto target = relative_sidecar_target(rel_path);
  // Only the verdict counts, the pieces are not used. It comes before any disk access because
  // sidecar_path below checks nothing.
  auto checked = split_rel_path(target);
  if (!checked) return tl::unexpected(LibraryError{checked.error()});
  // A sidecar written by a newer program keeps fields this one does not know;
  // replacing it would lose them.
  const auto path = sidecar_path(root, rel_path);
  // Here the sidecar itself is part of the link check, not just its folder. With a link on the way
  // the old file is not read, and refusing is left to the write.
  if (auto plain = ensure_no_links(root, path); plain) {
    if (auto existing = read_sidecar(path); existing && *existing && (*existing)->format_version > kFormatVersion) {
      return tl::unexpected(newer_sidecar());
    }
  }
  auto written = write_file_in_root(root, target, serialize_sidecar_file(sidecar));
  if (!written) {
    return std::visit([](const auto& e) { return tl::unexpected(LibraryError{e}); }, written.error().v);
  }
  return {};
}

// Stamps the current format version, whatever version the metadata was read from.
SidecarFile sidecar_file_from_meta(std::string id, SidecarMeta meta, std::optional<std::string> content_sha256) {
  return SidecarFile{kFormatVersion, std::move(id), std::move(meta), std::move(content_sha256)};
}

}  // namespace veltro::library
