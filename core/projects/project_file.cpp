/*
 * Reads and writes the project file as JSON. The reader and serialize_project_file share the same
 * member names, so a field added to one belongs in the other as well. Two ways lead to disk:
 * write_project_file saves through write_atomic, while publish_new_project_file puts a finished
 * temp file under a name that must still be free.
 */
#include "projects/project_file.hpp"

#include "json/read_values.hpp"
#include "json/writer.hpp"
#include "util/fs.hpp"

namespace veltro::projects {

json::ReadResult<ProjectFileData> read_project_file_data(json::Reader& reader) {
  // The values index the name list below, so both must keep the same order; the switch picks its
  // target by that position.
  enum : std::size_t { Version, Id, Name, Collection, Formats, CreatedAt, CreatedBy };
  json::Fields fields({"formatVersion", "id", "name", "collection", "formats", "createdAt", "createdBy"});
  ProjectFileData data;
  auto members = json::read_members(reader, "struct ProjectFileData", fields,
                                    [&](std::size_t index) -> json::ReadResult<void> {
                                      switch (index) {
                                        case Version:
                                          return json::assign(reader.read_u32(), data.format_version);
                                        case Id:
                                          return json::assign(reader.read_string(), data.id);
                                        case Name:
                                          return json::assign(reader.read_string(), data.name);
                                        case Collection: {
                                          // An explicit null is a valid value and clears the
                                          // collection. Only when no null was taken is a string
                                          // read, and a fault while looking for null ends the
                                          // read.
                                          auto null = reader.take_null();
                                          if (!null) return json::read_fail(null.error());
                                          if (*null) {
                                            data.collection.reset();
                                            return {};
                                          }
                                          auto text = reader.read_string();
                                          if (!text) return json::read_fail(text.error());
                                          data.collection = std::move(*text);
                                          return {};
                                        }
                                        case Formats:
                                          return json::assign(json::read_strings(reader), data.formats);
                                        case CreatedAt:
                                          return json::assign(reader.read_string(), data.created_at);
                                        // Stands for CreatedBy, the one value without its own
                                        // case; a new field needs a case of its own or it would
                                        // land here.
                                        default:
                                          return json::assign(reader.read_string(), data.created_by);
                                      }
                                    });
  if (!members) return json::read_fail(members.error());
  // Collection, formats and createdBy may be absent and then keep the defaults of ProjectFileData;
  // a missing member of this list fails the whole read.
  if (auto complete = fields.require(reader, {Version, Id, Name, CreatedAt}); !complete) {
    return json::read_fail(complete.error());
  }
  return data;
}

std::string serialize_project_file(const ProjectFileData& data) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("formatVersion", data.format_version);
  w.member("id", data.id);
  w.member("name", data.name);
  w.key("collection");
  if (data.collection) {
    // The key is written even without a collection, as null, which the reader turns back into an
    // empty optional.
    w.string(*data.collection);
  } else {
    w.null();
  }
  w.key("formats").begin_array();
  for (const auto& f : data.formats) w.string(f);
  w.end_array();
  w.member("createdAt", data.created_at);
  w.member("createdBy", data.created_by);
  w.end_object();
  std::string text = w.take();
  text += '\n';
  return text;
}

tl::expected<std::optional<ProjectFileData>, IoError> read_project_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) {
    // A file that is not there is an ordinary result, an empty optional; other read faults are
    // errors.
    if (bytes.error().kind == OsErrorKind::NotFound) return std::optional<ProjectFileData>();
    return tl::unexpected(io_error_read(path, bytes.error()));
  }
  auto data = json::read_document(*bytes, read_project_file_data);
  // Malformed JSON is reported as a read error of this path, with kind Other and the parser's own
  // text, so callers handle a single error type.
  if (!data) return tl::unexpected(io_error_read(path, OsError::custom(OsErrorKind::Other, data.error().text())));
  return std::optional<ProjectFileData>(std::move(*data));
}

tl::expected<void, IoError> write_project_file(const std::filesystem::path& path, const ProjectFileData& data) {
  return write_atomic(path, serialize_project_file(data));
}

tl::expected<void, IoError> publish_new_project_file(const std::filesystem::path& path,
                                                     const ProjectFileData& data) {
  const auto dir = path.parent_path();
  // Made in the target's own folder, because a rename is atomic only within one file system.
  auto temp = TempFile::create_in(dir);
  if (!temp) return tl::unexpected(io_error_write(dir, temp.error()));
  if (auto written = temp->write_all(serialize_project_file(data)); !written) {
    return tl::unexpected(io_error_write(path, written.error()));
  }
  // The bytes are flushed before the rename, so that the final name does not appear ahead of its
  // content after a crash.
  if (auto synced = temp->sync(); !synced) return tl::unexpected(io_error_write(path, synced.error()));
  temp->close();
  // A plain POSIX rename would silently replace an existing file; here a taken name has to come
  // back as a Rename error.
  if (auto moved = rename_no_replace(temp->path(), path); !moved) {
    return tl::unexpected(IoError{IoOp::Rename, path, moved.error()});
  }
  // Reached only after a successful move, when the file lives under its final name; each earlier
  // return leaves the temp file unmarked.
  temp->mark_persisted();
  return {};
}

}  // namespace veltro::projects
