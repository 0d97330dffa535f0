/*
 * Turns an IndexEntry into the LibraryEntry the front end gets and writes that as one JSON object.
 * find_library_entry looks the id up in the store, library_entry_view copies the entry and adds
 * what follows from its path, version and picture facts, and write_library_entry puts the result
 * out in a fixed key order. The functions share no state; each works from its arguments.
 */
#include "library/entry_view.hpp"

#include <fmt/format.h>

#include "json/optional_text.hpp"
#include "library/classify.hpp"
#include "library/meta_json.hpp"
#include "platform/platform.hpp"
#include "files/handles.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace {

// The comparison is exact, so the extension has to come in lower case and without a dot. svg, kra,
// ora and blend count here, although the import reads no pixel size for them.
bool can_preview(const std::optional<std::string>& ext) {
  if (!ext) return false;
  for (std::string_view e : {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "svg", "kra", "ora", "blend"}) {
    if (*ext == e) return true;
  }
  return false;
}

}  // namespace

std::optional<PictureRoads> picture_roads_of(LibraryKind kind, const std::optional<PictureFacts>& picture) {
  if (kind != LibraryKind::Image || !picture) return std::nullopt;
  // A known colour mode decides even when a problem is noted beside it. With neither of the two,
  // nothing is known yet and the answer stays empty.
  if (picture->color_mode) return picture_roads(*picture->color_mode);
  if (!picture->problem) return std::nullopt;
  switch (*picture->problem) {
    case PreviewProblem::TooLarge:
      return refused_roads(RoadRefusal::TooLarge);
    case PreviewProblem::Unsupported:
      return refused_roads(RoadRefusal::Unsupported);
    // Gives the same roads as a header whose colour mode was read as Cmyk, so both ways of
    // learning it agree.
    case PreviewProblem::Cmyk:
      return picture_roads(ColorMode::Cmyk);
    // A failed read says nothing about the picture itself, so the roads stay unknown instead of
    // refused.
    case PreviewProblem::ReadError:
      return std::nullopt;
    case PreviewProblem::Empty:
    case PreviewProblem::NotPicture:
    case PreviewProblem::Damaged:
      break;
  }
  return refused_roads(RoadRefusal::Unreadable);
}

// Id e1 with size 2048 and time 5000 gives the base followed by e1?v=2048-5000.
std::string thumbnail_url(std::string_view entry_id, std::uint64_t size, std::int64_t modified_ms) {
  // The web view reaches the scheme under the platform's own base, like
  // every other URL the core hands it.
  return fmt::format("{}{}?v={}-{}", platform::scheme_url_base("vxthumb"), percent_encode_path(entry_id), size,
                     modified_ms);
}

LibraryEntry library_entry_view(const IndexEntry& entry) {
  const auto ext = lower_extension(entry.rel_path);
  LibraryEntry view;
  view.id = entry.id;
  view.kind = entry.kind;
  view.rel_path = entry.rel_path;
  view.file_name = std::string(file_name_of(entry.rel_path));
  view.mime = std::string(mime_for_extension(ext ? *ext : std::string()));
  view.size = entry.size;
  view.modified_at = format_ms_rfc3339(entry.modified_ms);
  view.width_px = entry.width_px;
  view.height_px = entry.height_px;
  view.project_id = entry.project_id;
  view.open_with = program_for_file(entry.rel_path);
  view.meta = entry.meta;
  if (can_preview(ext)) view.thumbnail_url = thumbnail_url(entry.id, entry.size, entry.modified_ms);
  view.conflict = entry.conflict;
  view.sidecar_missing = entry.sidecar_missing;
  view.picture = entry.picture;
  view.roads = picture_roads_of(entry.kind, entry.picture);
  return view;
}

// The pointer is borrowed from the store and is not null on success; the error carries a copy of
// the id.
tl::expected<const IndexEntry*, LibraryError> find_library_entry(const EntryStore& entries,
                                                                 std::string_view id) {
  const IndexEntry* found = entries.find(id);
  if (found == nullptr) return tl::unexpected(LibraryError{LibraryError::NotFound{std::string(id)}});
  return found;
}

void write_library_entry(json::Writer& w, const LibraryEntry& entry) {
  w.begin_object();
  w.member("id", entry.id);
  w.member("kind", library_kind_json(entry.kind));
  w.member("relPath", entry.rel_path);
  w.member("fileName", entry.file_name);
  w.member("mime", entry.mime);
  w.member("size", entry.size);
  w.member("modifiedAt", entry.modified_at);
  write_optional_u32(w, "widthPx", entry.width_px);
  write_optional_u32(w, "heightPx", entry.height_px);
  json::write_optional_member(w, "projectId", entry.project_id);
  json::write_optional_member(w, "openWith", entry.open_with);
  w.key("meta");
  write_sidecar_meta(w, entry.meta);
  json::write_optional_member(w, "thumbnailUrl", entry.thumbnail_url);
  w.key("conflict");
  write_conflict(w, entry.conflict);
  w.member("sidecarMissing", entry.sidecar_missing);
  w.key("picture");
  write_picture(w, entry.picture);
  w.key("roads");
  // Unknown roads are a null for the whole member; known ones are an object that holds all three
  // answers. Either way the key written above gets exactly one value, which the JSON needs to stay
  // well formed.
  if (entry.roads) {
    w.begin_object();
    w.key("print");
    write_road_refusal(w, entry.roads->print);
    w.key("mockup");
    write_road_refusal(w, entry.roads->mockup);
    w.key("cutout");
    write_road_refusal(w, entry.roads->cutout);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace veltro::library
