/*
 * Stores the entries of one library root as a pretty JSON document and reads them back. On the way
 * out, write_index builds the outer object by hand, takes each entry's text from
 * serialize_index_entry, shifts it into place and passes the sink chunks of about a megabyte. On
 * the way in, load_index checks the bytes, parse_index runs read_index over them, and that calls
 * read_entry for each array element; the first error ends the parse and becomes an empty optional.
 * Writer and readers each spell out their own keys, so a renamed member has to change on both
 * sides.
 */
#include "library/index_cache.hpp"

#include <spdlog/spdlog.h>

#include "json/optional_text.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "library/meta_json.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro::library {

namespace {

// A threshold, not a cap: a chunk is sent once it has reached 1 << 20 = 1048576 bytes, so it can
// be longer by part of the entry added last.
constexpr std::size_t kChunkBytes = 1 << 20;

// An empty optional is a success here and means the document said null; a failed read comes back
// as the error instead. Only when take_null answers false is a number expected.
json::ReadResult<std::optional<std::uint32_t>> read_optional_u32(json::Reader& reader) {
  auto is_null = reader.take_null();
  if (!is_null) return json::read_fail(is_null.error());
  if (*is_null) return std::optional<std::uint32_t>();
  auto value = reader.read_u32();
  if (!value) return json::read_fail(value.error());
  return std::optional<std::uint32_t>(*value);
}

json::ReadResult<IndexEntry> read_entry(json::Reader& reader) {
  // The enumerators are positions in the `fields` list below, so both must keep the same order:
  // Rel is 2, and "relPath" is the name at index 2. A member inserted in one list alone would send
  // values to the wrong fields.
  enum : std::size_t { Id, Kind, Rel, Size, Modified, Width, Height, Project, Meta, Missing, Conflict, Sha, Picture };
  json::Fields fields({"id", "kind", "relPath", "size", "modifiedMs", "widthPx", "heightPx", "projectId", "meta",
                       "sidecarMissing", "conflict", "contentSha256", "picture"});
  IndexEntry entry;
  auto members = json::read_members(reader, "struct IndexEntry", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Id:
      case Rel: {
        auto text = reader.read_string();
        if (!text) return json::read_fail(text.error());
        (index == Id ? entry.id : entry.rel_path) = std::move(*text);
        return {};
      }
      case Kind: {
        auto kind = read_library_kind(reader);
        if (!kind) return json::read_fail(kind.error());
        entry.kind = *kind;
        return {};
      }
      case Size: {
        auto size = reader.read_u64();
        if (!size) return json::read_fail(size.error());
        entry.size = *size;
        return {};
      }
      case Modified: {
        auto ms = reader.read_i64();
        if (!ms) return json::read_fail(ms.error());
        entry.modified_ms = *ms;
        return {};
      }
      case Width:
      case Height: {
        // null leaves the dimension empty, and so does a missing member, since neither dimension
        // is in the required list below.
        auto value = read_optional_u32(reader);
        if (!value) return json::read_fail(value.error());
        (index == Width ? entry.width_px : entry.height_px) = *value;
        return {};
      }
      case Project:
      case Sha: {
        auto value = json::read_optional_string(reader);
        if (!value) return json::read_fail(value.error());
        (index == Project ? entry.project_id : entry.content_sha256) = std::move(*value);
        return {};
      }
      case Meta: {
        auto meta = read_sidecar_meta(reader);
        if (!meta) return json::read_fail(meta.error());
        entry.meta = std::move(*meta);
        return {};
      }
      case Missing: {
        auto flag = reader.read_bool();
        if (!flag) return json::read_fail(flag.error());
        entry.sidecar_missing = *flag;
        return {};
      }
      case Picture: {
        auto picture = read_picture(reader);
        if (!picture) return json::read_fail(picture.error());
        entry.picture = *picture;
        return {};
      }
      // Conflict is the one enumerator without a case of its own. A new enumerator needs its case,
      // or its value would be read as a conflict.
      default: {
        auto conflict = read_conflict(reader);
        if (!conflict) return json::read_fail(conflict.error());
        entry.conflict = std::move(*conflict);
        return {};
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  // Seven of the thirteen names are required. An index without widthPx, heightPx, projectId,
  // conflict, contentSha256 or picture still loads, and those fields keep what IndexEntry starts
  // with.
  if (auto complete = fields.require(reader, {Id, Kind, Rel, Size, Modified, Meta, Missing}); !complete) {
    return json::read_fail(complete.error());
  }
  return entry;
}

json::ReadResult<IndexFile> read_index(json::Reader& reader) {
  // Positions in `fields` again, in the same order; Entries is the one handled by the default
  // branch.
  enum : std::size_t { Format, Root, LastScan, Projects, Initialized, Entries };
  json::Fields fields({"format", "root", "lastScanAt", "projectCount", "initialized", "entries"});
  IndexFile file;
  auto members = json::read_members(reader, "struct IndexFile", fields, [&](std::size_t index) -> json::ReadResult<void> {
    switch (index) {
      case Format:
      case Projects: {
        auto value = reader.read_u32();
        if (!value) return json::read_fail(value.error());
        (index == Format ? file.format : file.project_count) = *value;
        return {};
      }
      case Root: {
        auto text = reader.read_string();
        if (!text) return json::read_fail(text.error());
        file.root = std::move(*text);
        return {};
      }
      case LastScan: {
        auto value = json::read_optional_string(reader);
        if (!value) return json::read_fail(value.error());
        file.last_scan_at = std::move(*value);
        return {};
      }
      case Initialized: {
        auto flag = reader.read_bool();
        if (!flag) return json::read_fail(flag.error());
        file.initialized = *flag;
        return {};
      }
      default: {
        if (auto begun = reader.begin_array(); !begun) return begun;
        while (true) {
          auto more = reader.has_next();
          if (!more) return json::read_fail(more.error());
          // The end of the array is the only successful way out of this loop. A single bad entry
          // fails the whole index, so no partial list is ever returned.
          if (!*more) return {};
          auto entry = read_entry(reader);
          if (!entry) return json::read_fail(entry.error());
          file.entries.push_back(std::move(*entry));
        }
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  // lastScanAt and initialized may be absent and then keep the values IndexFile starts with.
  if (auto complete = fields.require(reader, {Format, Root, Projects, Entries}); !complete) {
    return json::read_fail(complete.error());
  }
  return file;
}

// A pretty document written at the top level, moved in by `levels` of two
// spaces, so each entry can be written on its own and still sit in place.
void append_indented(std::string& out, std::string_view pretty, std::size_t spaces) {
  // `spaces` counts single spaces: with 4, "{\n}" becomes "    {\n    }". Splitting at each
  // newline can't alter a value, because JSON strings carry their line breaks escaped.
  std::size_t start = 0;
  while (start < pretty.size()) {
    const auto end = pretty.find('\n', start);
    const auto line = pretty.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out.append(spaces, ' ');
    out += line;
    // The last line gets no newline, so write_index can put ",\n" or the closing bracket right
    // after it.
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace

// The name depends on the root text alone. Should two roots ever share a short hash, they share
// this file, and load_index tells them apart by the root stored inside.
std::filesystem::path index_file_path(const std::filesystem::path& cache_dir, std::string_view root_text) {
  return cache_dir / kIndexFolder / (short_hash(root_text) + ".json");
}

// The keys must match the names in read_entry letter for letter. The text starts at column zero
// and has no place in the file yet; append_indented gives it one.
std::string serialize_index_entry(const IndexEntry& entry) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("id", entry.id);
  w.member("kind", library_kind_json(entry.kind));
  w.member("relPath", entry.rel_path);
  w.member("size", entry.size);
  w.member("modifiedMs", entry.modified_ms);
  write_optional_u32(w, "widthPx", entry.width_px);
  write_optional_u32(w, "heightPx", entry.height_px);
  json::write_optional_member(w, "projectId", entry.project_id);
  w.key("meta");
  write_sidecar_meta(w, entry.meta);
  w.member("sidecarMissing", entry.sidecar_missing);
  w.key("conflict");
  write_conflict(w, entry.conflict);
  json::write_optional_member(w, "contentSha256", entry.content_sha256);
  w.key("picture");
  write_picture(w, entry.picture);
  w.end_object();
  return w.take();
}

tl::expected<void, IoError> write_index(const std::filesystem::path& path, const IndexHeader& header,
                                        const EntryStore& entries_by_id) {
  return write_atomic_streamed(path, [&](const ChunkSink& sink) -> tl::expected<void, OsError> {
    std::string chunk;
    // The extra 4096 bytes leave room for the entry that crosses the threshold; a longer one just
    // makes the string grow.
    chunk.reserve(kChunkBytes + 4096);
    chunk += "{\n  \"format\": 1,\n  \"root\": ";
    // The root and the scan time are free text and have to be escaped, a Windows path for its
    // backslashes alone. The other parts of this header are fixed literals and a number.
    json::append_escaped(chunk, header.root);
    chunk += ",\n  \"lastScanAt\": ";
    if (header.last_scan_at) {
      json::append_escaped(chunk, *header.last_scan_at);
    } else {
      chunk += "null";
    }
    chunk += ",\n  \"projectCount\": " + std::to_string(header.project_count);
    chunk += header.initialized ? ",\n  \"initialized\": true" : ",\n  \"initialized\": false";
    chunk += ",\n  \"entries\": ";
    // The branch for entries opens and closes the brackets on separate lines, which would leave an
    // empty line between them when there are none.
    if (entries_by_id.empty()) {
      chunk += "[]";
    } else {
      chunk += "[\n";
      bool first = true;
      for (const auto& entry : entries_by_id) {
        // The separator goes before every entry but the first, so no comma trails the last one and
        // the loop needn't know which that is.
        if (!first) chunk += ",\n";
        first = false;
        append_indented(chunk, serialize_index_entry(entry), 4);
        if (chunk.size() >= kChunkBytes) {
          // A sink error leaves at once; the remaining entries are not serialized.
          if (auto sent = sink(chunk); !sent) return sent;
          chunk.clear();
        }
      }
      chunk += "\n  ]";
    }
    chunk += "\n}\n";
    // Sends what has gathered since the last full chunk, at least the closing brackets. For a
    // small library this is the only call.
    return sink(chunk);
  });
}

void save_index(const std::filesystem::path& path, const IndexHeader& header,
                const EntryStore& entries_by_id) {
  if (auto written = write_index(path, header, entries_by_id); !written) {
    spdlog::warn("Bibliotheksindex nicht gespeichert: {}", io_error_text(written.error()));
  }
}

std::optional<IndexFile> parse_index(std::string_view text) {
  // The reason for a failed parse is dropped here; callers learn only that there is no usable
  // index.
  auto file = json::read_document(text, read_index);
  if (!file) return std::nullopt;
  return std::move(*file);
}

std::optional<IndexFile> load_index(const std::filesystem::path& path, std::string_view root_text) {
  auto bytes = read_file(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  auto file = parse_index(*bytes);
  // The format is compared for equality, so an index with a lower number is dropped as well, not
  // converted. The root must match as text: the same folder spelled another way finds no index.
  if (!file || file->format != 1 || file->root != root_text) return std::nullopt;
  return file;
}

}  // namespace veltro::library
