/*
 * Converts packs' manifests and progress events to and from JSON and decides which file types a
 * pack may carry. Reading goes through json::read_struct, which hands the callback a field index;
 * the name tables, the required flags and the switch cases therefore have to stay in the same
 * order. Writing spells the keys out again by hand, so a new manifest field has to be added to the
 * table, the reader and the writer together.
 */
#include "library/pack_format.hpp"

#include <array>

#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "json/writer.hpp"

namespace veltro::library {

namespace {

using json::assign;
using json::Reader;
using Status = json::ReadResult<void>;

// Programs, scripts and shortcuts are not among them.
constexpr std::array<std::string_view, 62> kAllowedExtensions = {
    "png",  "jpg",  "jpeg", "webp", "tif",  "tiff",     "gif",  "bmp",  "avif", "heic", "heif",  "jxl", "ico",
    "tga",  "exr",  "hdr",  "kra",  "ora",  "psd",      "xcf",  "svg",  "blend", "glb", "gltf",  "bin", "obj",
    "mtl",  "fbx",  "stl",  "usd",  "usdz", "mp4",      "mov",  "mkv",  "webm", "avi",  "kdenlive", "mp3", "wav",
    "ogg",  "flac", "m4a",  "opus", "srt",  "vtt",      "ttf",  "otf",  "ttc",  "woff", "woff2", "kpl", "gpl",
    "aco",  "ase",  "soc",  "pdf",  "txt",  "md",       "json", "docx", "odt",  "csv"};

// Position is the index read_entry switches on: 0 is relPath and 3, its default case, is kind.
constexpr std::string_view kEntryNames[] = {"relPath", "size", "sha256", "kind"};
constexpr bool kEntryRequired[] = {true, true, true, true};
constexpr std::string_view kManifestNames[] = {"formatVersion", "title",      "createdBy",
                                               "createdAt",     "appVersion", "entries"};
// Runs parallel to kManifestNames; every key is required, so a manifest lacking one is rejected.
constexpr bool kManifestRequired[] = {true, true, true, true, true, true};

// Reads one element of the entries array. assign stores a value that was read or passes the read
// error on, and that error ends the whole manifest.
json::ReadResult<PackEntry> read_entry(Reader& rd) {
  PackEntry e;
  // The 4 is the length of both tables and has to grow with them.
  json::StructShape shape{"struct PackEntry", kEntryNames, kEntryRequired, 4};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), e.rel_path);
      case 1: return assign(rd.read_u64(), e.size);
      case 2: return assign(rd.read_string(), e.sha256);
      default: return assign(rd.read_string(), e.kind);
    }
  });
  if (!read) return json::read_fail(read.error());
  return e;
}

json::ReadResult<PackManifest> read_manifest(Reader& rd) {
  PackManifest m;
  json::StructShape shape{"struct PackManifest", kManifestNames, kManifestRequired, 6};
  auto read = json::read_struct(rd, shape, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_u32(), m.format_version);
      case 1: return assign(rd.read_string(), m.title);
      case 2: return assign(rd.read_string(), m.created_by);
      case 3: return assign(rd.read_string(), m.created_at);
      case 4: return assign(rd.read_string(), m.app_version);
      // Index 5, entries: read_list calls read_entry for each element.
      default: return assign(json::read_list<PackEntry>(rd, read_entry), m.entries);
    }
  });
  if (!read) return json::read_fail(read.error());
  return m;
}

}  // namespace

std::string_view pack_entry_state_json(PackEntryState state) {
  switch (state) {
    case PackEntryState::New: return "new";
    case PackEntryState::Identical: return "identical";
    case PackEntryState::Conflict: return "conflict";
  }
  // Reached only by a value outside the enumerators.
  return "conflict";
}

// Writes only the fields that belong to the event's type, so a job_id set on a Progress event does
// not show up in the JSON.
std::string pack_event_json(const PackEvent& event) {
  json::Writer w;
  w.begin_object();
  switch (event.type) {
    case PackEvent::Type::Started:
      w.member("type", std::string_view("started"));
      w.member("jobId", event.job_id);
      w.member("total", event.total);
      break;
    case PackEvent::Type::Progress:
      w.member("type", std::string_view("progress"));
      w.member("done", event.done);
      w.member("total", event.total);
      break;
    case PackEvent::Type::Finished:
      w.member("type", std::string_view("finished"));
      break;
  }
  w.end_object();
  return w.take();
}

bool is_allowed_pack_file(std::string_view path) {
  // Both separators count, so a backslash path is also cut down to its last component.
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // Refuses "README", ".png" and "photo."; "a.tar.PNG" goes on with "PNG", which is lowered to
  // "png" and found.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    // Lowers ASCII only, independent of the locale; other bytes stay as they are and match nothing
    // in the list.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (auto allowed : kAllowedExtensions) {
    if (ext == allowed) return true;
  }
  return false;
}

// Writes the keys in the order of kManifestNames and kEntryNames, with the entries in the order
// they were packed.
std::string write_pack_manifest(const PackManifest& m) {
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  w.member("formatVersion", m.format_version);
  w.member("title", m.title);
  w.member("createdBy", m.created_by);
  w.member("createdAt", m.created_at);
  w.member("appVersion", m.app_version);
  w.key("entries").begin_array();
  for (const auto& e : m.entries) {
    w.begin_object();
    w.member("relPath", e.rel_path);
    w.member("size", e.size);
    w.member("sha256", e.sha256);
    w.member("kind", e.kind);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// Checks the JSON's shape and value types only; formatVersion, relPath and sha256 are returned as
// they were read.
json::ReadResult<PackManifest> parse_pack_manifest(std::string_view text) {
  return json::read_document(text, [](Reader& rd) { return read_manifest(rd); });
}

}  // namespace veltro::library
