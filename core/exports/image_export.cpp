/*
 * Reads the description of an exported image, checks and stamps its bytes, and puts the file on
 * disk under a name that is not yet taken. The checks compare the leading bytes with the declared
 * format, and the resolution is set by rewriting the PNG's chunk list without touching the pixels.
 * File names are reduced to a clean stem plus the format's extension, then numbered until one is
 * free. Writing goes through a temporary file in the target folder, so the final name appears only
 * once the content is complete.
 */
#include "exports/image_export.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "detect/text_path.hpp"

namespace veltro::exports {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr int kMaxNumberedName = 999;

CoreError invalid(std::string_view field, std::string_view reason) { return invalid_input_error(field, reason); }

// Reads four bytes, most significant first; the caller must make sure that at + 4 lies within the
// view. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the
// higher bits. 00 00 00 0D gives 13.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

void put_be32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// JSON members may come in any order, so "kind" can stand after the members that depend on it. The
// first pass finds only the kind and skips the rest; then the reader goes back to the start and
// reads the object again as the matching struct.
json::ReadResult<ExportDestination> read_destination(json::Reader& r) {
  const auto start = r.mark();
  if (auto begun = r.begin_object("internally tagged enum ExportDestination"); !begun) {
    return json::read_fail(begun.error());
  }
  std::optional<std::size_t> kind;
  while (true) {
    auto key = r.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    if (**key == "kind") {
      // A second "kind" is refused, as it would leave open which variant is meant.
      if (kind) return json::read_fail(r.duplicate_field("kind"));
      auto index = r.read_variant({"dialog", "project", "library"});
      if (!index) return json::read_fail(index.error());
      kind = *index;
    } else if (auto skipped = r.skip_value(); !skipped) {
      return json::read_fail(skipped.error());
    }
  }
  if (!kind) return json::read_fail(r.missing_field("kind"));
  // Dialog has no members to read, and the first pass has already moved the reader past the
  // object.
  if (*kind == 0) return ExportDestination{ExportDestination::Dialog{}};
  // Remembers the position behind the object, so that the reader can be put back there after the
  // second pass.
  const auto end = r.mark();
  r.reset(start);
  ExportDestination out;
  if (*kind == 1) {
    ExportDestination::Project project;
    json::Fields fields({"projectId", "folder"});
    auto members = json::read_members(r, "struct Project", fields, [&](std::size_t i) -> json::ReadResult<void> {
      if (i == 0) return json::assign(r.read_string(), project.project_id);
      return json::assign(projects::read_project_folder(r), project.folder);
    });
    if (!members) return json::read_fail(members.error());
    if (auto complete = fields.require_all(r); !complete) return json::read_fail(complete.error());
    out.v = std::move(project);
  } else {
    ExportDestination::Library library;
    json::Fields fields({"subfolder"});
    auto members = json::read_members(r, "struct Library", fields,
                                      [&](std::size_t) { return json::assign(r.read_string(), library.subfolder); });
    if (!members) return json::read_fail(members.error());
    if (auto complete = fields.require_all(r); !complete) return json::read_fail(complete.error());
    out.v = std::move(library);
  }
  r.reset(end);
  return out;
}

}  // namespace

json::ReadResult<ExportImageMeta> read_export_image_meta(json::Reader& reader) {
  static constexpr std::array<std::string_view, 4> names{"fileName", "format", "destination", "dpi"};
  static constexpr std::array<bool, 4> required{true, true, true, false};
  ExportImageMeta meta;
  auto read = json::read_struct(reader, {"struct ExportImageMeta", names, required, 3},
                                [&](std::size_t i) -> json::ReadResult<void> {
                                  // The cases follow the order of the names array above;
                                  // reordering one without the other would store values in the
                                  // wrong fields.
                                  switch (i) {
                                    case 0:
                                      return json::assign(reader.read_string(), meta.file_name);
                                    case 1: {
                                      auto index = reader.read_variant({"png", "jpeg"});
                                      if (!index) return json::read_fail(index.error());
                                      // The variant index is cast directly, so the list of names
                                      // must keep the order of the ImageFormat enumerators.
                                      meta.format = static_cast<ImageFormat>(*index);
                                      return {};
                                    }
                                    case 2:
                                      return json::assign(read_destination(reader), meta.destination);
                                    default: {
                                      auto null = reader.take_null();
                                      if (!null) return json::read_fail(null.error());
                                      // An explicit null leaves meta.dpi at its initial value,
                                      // just as leaving out the optional key does.
                                      if (*null) return {};
                                      auto dpi = reader.read_u32();
                                      if (!dpi) return json::read_fail(dpi.error());
                                      meta.dpi = *dpi;
                                      return {};
                                    }
                                  }
                                });
  if (!read) return json::read_fail(read.error());
  return meta;
}

std::string_view image_extension(ImageFormat format) { return format == ImageFormat::Png ? "png" : "jpg"; }

// Tells three failures apart: a size that is out of range, a known image type that differs from
// the declared format, and content that is neither PNG nor JPEG. A body of exactly kMaxImageBytes
// still passes.
Result<void> check_image_bytes(std::string_view bytes, ImageFormat format) {
  if (bytes.empty() || bytes.size() > kMaxImageBytes) {
    return fail(invalid("body", "Das Bild ist leer oder größer als 64 MB"));
  }
  // substr shortens itself for bodies under 8 bytes, and the comparison then simply fails.
  const bool png = bytes.substr(0, 8) == kPngSignature;
  const bool jpeg = bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF";
  if ((png && format == ImageFormat::Png) || (jpeg && format == ImageFormat::Jpeg)) return {};
  if (png || jpeg) return fail(invalid("format", "Der Inhalt passt nicht zum angegebenen Format"));
  return fail(CoreError{PrintError{PrintError::UnsupportedFormat{"unbekannt"}}});
}

// Copies the PNG chunk by chunk, drops any pHYs chunk it already has and inserts a new one right
// after IHDR. That place satisfies the PNG rule that pHYs comes before the image data. Copied
// chunks keep their own checksums, since their bytes do not change.
Result<std::string> stamp_png_dpi(std::string_view png, std::uint32_t dpi) {
  const auto broken = [] { return fail(invalid("body", "PNG-Aufbau ungültig")); };
  // 33 bytes are the signature (8) plus a full IHDR chunk: length 4, type 4, data 13, checksum 4.
  if (png.size() < 33) return broken();
  std::string out(png.substr(0, 8));
  // The new chunk takes 21 bytes: length 4, type 4, data 9, checksum 4.
  out.reserve(png.size() + 21);
  bool ihdr_seen = false;
  std::size_t at = 8;
  while (png.size() - at >= 8) {
    const std::uint64_t length = be32(png, at);
    const std::string_view type = png.substr(at + 4, 4);
    // The 12 covers length, type and checksum around the data. The sum is made in 64 bits, so a
    // length near 2^32 cannot wrap past the bounds check, and that check also keeps png.size() -
    // at from underflowing in the loop condition.
    const std::uint64_t end = at + 12 + length;
    if (end > png.size()) return broken();
    if (type != "pHYs") out.append(png.substr(at, static_cast<std::size_t>(end - at)));
    if (type == "IHDR" && !ihdr_seen) {
      ihdr_seen = true;
      // pHYs counts pixels per metre, and an inch is 0.0254 m: 300 dpi / 0.0254 = 11811.02, stored
      // as 11811. The clamp keeps very large dpi values within 32 bits, since converting an
      // out-of-range double would be undefined.
      const double per_metre = std::round(static_cast<double>(dpi) / 0.0254);
      const auto ppm = static_cast<std::uint32_t>(std::clamp(per_metre, 0.0, 4294967295.0));
      std::string chunk("pHYs");
      put_be32(chunk, ppm);
      put_be32(chunk, ppm);
      // Unit 1 means the metre; 0 would state only the pixel aspect ratio.
      chunk.push_back('\x01');
      put_be32(out, 9);
      out += chunk;
      // A PNG checksum covers type and data but not the length, which is why the chunk is built
      // separately and the length goes straight to out.
      put_be32(out, static_cast<std::uint32_t>(
                        ::crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()))));
    }
    at = static_cast<std::size_t>(end);
  }
  if (!ihdr_seen) return broken();
  return out;
}

// Cuts at both kinds of slash on every platform, then swaps the extension for the format's: for
// Png, "a\logo.v2.jpeg" leaves the stem "logo.v2" and ends in ".png". A name whose only dot comes
// first, such as ".logo", counts as all stem.
std::string export_file_name(std::string_view file_name, ImageFormat format) {
  const auto cut = file_name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
  const auto dot = last.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot);
  return sanitize_file_name(stem) + "." + std::string(image_extension(format));
}

namespace {

// The number goes before the extension: "logo.png" with 2 gives "logo (2).png". The first try
// keeps the name unchanged, and a leading dot does not start an extension.
std::string numbered(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const auto dot = name.rfind('.');
  const bool split = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string_view ext = split ? name.substr(dot) : std::string_view();
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

// True when nothing is at `path`; a failure to look other than "missing" is
// an error, not a free name.
Result<bool> is_free(const fs::path& path) {
  auto present = real_fs_probe().symlink_attributes(path);
  if (present) return false;
  if (present.error().kind == OsErrorKind::NotFound) return true;
  return fail(CoreError{IoError{IoOp::Metadata, path, present.error()}});
}

}  // namespace

// Only looks and reserves nothing, so the result holds for the moment of the look.
// write_under_free_name is the variant that claims the name as it writes.
Result<fs::path> unique_file_path(const fs::path& folder, std::string_view name) {
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    fs::path candidate = folder / fs_path_from_text(numbered(name, n));
    auto free = is_free(candidate);
    if (!free) return fail(std::move(free.error()));
    if (*free) return candidate;
  }
  return fail(invalid("fileName", "Kein freier Dateiname"));
}

Result<fs::path> write_under_free_name(const fs::path& folder, std::string_view name, std::string_view bytes) {
  // Created in the target folder itself so that the later rename stays within one file system.
  auto temp = TempFile::create_in(folder);
  if (!temp) return fail(CoreError{io_error_write(folder, temp.error())});
  if (auto written = temp->write_all(bytes); !written) return fail(CoreError{io_error_write(temp->path(), written.error())});
  // Synced before the rename, so that the final name does not appear ahead of its data reaching
  // the disk.
  if (auto synced = temp->sync(); !synced) return fail(CoreError{io_error_write(temp->path(), synced.error())});
  // Closed before the rename because Windows commonly refuses to rename a file that is still open.
  temp->close();
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    fs::path candidate = folder / fs_path_from_text(numbered(name, n));
    auto free = is_free(candidate);
    if (!free) return fail(std::move(free.error()));
    if (!*free) continue;
    // The look above only saves attempts; this rename decides, because it fails instead of
    // replacing a file that has appeared since. The bytes are written once, and only the name is
    // tried again.
    auto moved = rename_no_replace(temp->path(), candidate);
    if (moved) {
      // Set only after the rename has succeeded, when the file has left its temporary path and
      // belongs to the caller.
      temp->mark_persisted();
      return candidate;
    }
    // Taken between the look and the rename: the next name.
    if (moved.error().kind != OsErrorKind::AlreadyExists) {
      return fail(CoreError{IoError{IoOp::Rename, candidate, moved.error()}});
    }
  }
  return fail(invalid("fileName", "Kein freier Dateiname"));
}

}  // namespace veltro::exports
