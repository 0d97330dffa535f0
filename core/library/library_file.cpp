/*
 * Finds, reads and writes the JSON file that describes a library, and tells whether a root folder
 * still holds one. read_library_file passes the bytes through read_library and read_collection and
 * sorts the result into no file, an error or a parsed LibraryFile; the format version is judged
 * once the whole document has parsed. Writing is a serializer without side effects followed by an
 * atomic write. The readers require every member they list, so the serializer has to keep emitting
 * all of them.
 */
#include "library/library_file.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

json::ReadResult<Collection> read_collection(json::Reader& reader) {
  // All three members are strings, so one read serves them and the index only picks the target.
  // The order must match `fields`.
  enum : std::size_t { Id, Name, Hex };
  json::Fields fields({"id", "name", "hex"});
  Collection collection;
  auto members = json::read_members(reader, "struct Collection", fields, [&](std::size_t index) -> json::ReadResult<void> {
    auto text = reader.read_string();
    if (!text) return json::read_fail(text.error());
    (index == Id ? collection.id : index == Name ? collection.name : collection.hex) = std::move(*text);
    return {};
  });
  if (!members) return json::read_fail(members.error());
  // Nothing is optional here: a collection without its "hex", say, fails the whole library file.
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return collection;
}

json::ReadResult<LibraryFile> read_library(json::Reader& reader) {
  enum : std::size_t { Version, Name, Collections, Created };
  json::Fields fields({"formatVersion", "name", "collections", "createdAt"});
  LibraryFile file;
  auto members = json::read_members(reader, "struct LibraryFile", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Version: {
        auto version = reader.read_u32();
        if (!version) return json::read_fail(version.error());
        file.format_version = *version;
        return {};
      }
      case Collections: {
        if (auto begun = reader.begin_array(); !begun) return begun;
        while (true) {
          auto more = reader.has_next();
          if (!more) return json::read_fail(more.error());
          // Leaves the lambda, not just the loop; the parsed collections are already in `file`.
          if (!*more) return {};
          auto collection = read_collection(reader);
          if (!collection) return json::read_fail(collection.error());
          file.collections.push_back(std::move(*collection));
        }
      }
      // Name and Created, the two plain strings.
      default: {
        auto text = reader.read_string();
        if (!text) return json::read_fail(text.error());
        (index == Name ? file.name : file.created_at) = std::move(*text);
        return {};
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return file;
}

}  // namespace

bool holds_app_folder(const std::filesystem::path& root) {
  std::error_code ec;
  // This form of status reports through `ec` instead of throwing, and a failed look yields a type
  // that is not a directory, so an error counts as no folder. Links are followed.
  return std::filesystem::is_directory(std::filesystem::status(root / kAppFolder, ec));
}

bool library_root_reachable(const std::filesystem::path& root, bool chosen_bare) {
  std::error_code ec;
  // Checked before `chosen_bare`, which waives only the need for .veltro and never a missing root.
  if (!std::filesystem::is_directory(std::filesystem::status(root, ec))) return false;
  return chosen_bare || holds_app_folder(root);
}

std::filesystem::path library_file_path(const std::filesystem::path& root) {
  return root / kAppFolder / kLibraryFileName;
}

tl::expected<std::optional<LibraryFile>, LibraryError> read_library_file(const std::filesystem::path& root) {
  const auto path = library_file_path(root);
  auto bytes = read_file(path);
  if (!bytes) {
    // A missing file is a success with an empty optional, so callers can tell a folder without a
    // library file from one whose file can't be read.
    if (bytes.error().kind == OsErrorKind::NotFound) return std::optional<LibraryFile>();
    return tl::unexpected(LibraryError{io_error_read(path, bytes.error())});
  }
  auto file = json::read_document(*bytes, read_library);
  if (!file) {
    return tl::unexpected(
        LibraryError{io_error_read(path, OsError::custom(OsErrorKind::Other, file.error().text()))});
  }
  // Equal and lower versions pass; kFormatVersion + 1 is the first one refused.
  if (file->format_version > kFormatVersion) {
    return tl::unexpected(
        LibraryError{InvalidInput{"library.json", "Die Bibliothek stammt von einer neueren App-Version"}});
  }
  return std::optional<LibraryFile>(std::move(*file));
}

std::string serialize_library_file(const LibraryFile& file) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("formatVersion", file.format_version);
  w.member("name", file.name);
  w.key("collections").begin_array();
  for (const auto& c : file.collections) {
    w.begin_object().member("id", c.id).member("name", c.name).member("hex", c.hex).end_object();
  }
  w.end_array();
  w.member("createdAt", file.created_at);
  w.end_object();
  std::string text = w.take();
  text += '\n';
  return text;
}

tl::expected<void, IoError> write_library_file(const std::filesystem::path& path, const LibraryFile& file) {
  return write_atomic(path, serialize_library_file(file));
}

std::string default_library_name(const std::filesystem::path& root) {
  // A trailing separator leaves an empty file name; the folder above it counts.
  auto trimmed = root;
  // "/srv/Bilder/" has an empty file name, becomes "/srv/Bilder" and yields "Bilder". A bare "/"
  // has no relative part, is left as it is and gets the fallback below.
  if (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
  if (!trimmed.has_relative_path()) return "Veltro";
  const auto name = trimmed.filename();
  if (name.empty()) return "Veltro";
  return path_text(name);
}

}  // namespace veltro::library
