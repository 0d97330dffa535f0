/*
 * Reads the JSON requests through one shared loop, read_record, which passes the position of each
 * known key to a callback and notes which keys came. These positions tie together the `names`
 * list, the callback's branches and the numbers given to require, so all three must change
 * together. Nested objects use the same reader, so each callback has to consume exactly one value.
 * The first error is passed up through all levels, and the partly filled struct is dropped.
 */
#include "printcheck/export_request.hpp"

#include <array>
#include <initializer_list>
#include <vector>

namespace veltro {

namespace {

using json::ReadResult;
using json::Reader;
using json::read_fail;

// One record: declared keys go to `read_field(index)`; unlike json::Fields a
// key given twice is read again and its last value counts.
template <class F>
ReadResult<std::vector<bool>> read_record(Reader& reader, std::string_view expecting,
                                          std::initializer_list<std::string_view> names, F&& read_field) {
  if (auto begun = reader.begin_object(expecting); !begun) return read_fail(begun.error());
  // One flag per name, in the order of `names`; require looks them up by the same positions.
  std::vector<bool> seen(names.size(), false);
  while (true) {
    auto key = reader.next_key();
    if (!key) return read_fail(key.error());
    // No key means the object has ended, which is the only way out of the loop without an error.
    if (!*key) return seen;
    std::size_t index = 0;
    // Stops at the first match, otherwise runs to the end. With the names kind and projectId,
    // projectId gives 1 and an unknown key gives 2, which equals the size.
    for (std::string_view name : names) {
      if (name == **key) break;
      ++index;
    }
    if (index == names.size()) {
      // The value of an unknown key must still be consumed, or the next read would start on it
      // instead of on a key.
      if (auto skipped = reader.skip_value(); !skipped) return read_fail(skipped.error());
      continue;
    }
    if (auto read = read_field(index); !read) return read_fail(read.error());
    // Set once the value was read. A null that the callback accepts counts as seen, and a repeated
    // key just sets the flag again.
    seen[index] = true;
  }
}

ReadResult<void> require(const Reader& reader, const std::vector<bool>& seen,
                         std::initializer_list<std::string_view> names, std::initializer_list<std::size_t> required) {
  // Reports the first gap in the order of `required`, not of the input. Each index must be below
  // the number of names; nothing here tests that.
  for (std::size_t index : required) {
    if (!seen[index]) return read_fail(reader.missing_field(*(names.begin() + index)));
  }
  return {};
}

// The position of the text in `names` becomes the enum's value, so E must count from 0 without
// gaps and in the order of the names. "blendWithGarment" is at position 2 and gives
// SemiTransparencyFix::BlendWithGarment.
template <class E, std::size_t N>
ReadResult<E> read_enum(Reader& reader, const std::array<std::string_view, N>& names) {
  auto index = reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
  if (!index) return read_fail(index.error());
  return static_cast<E>(*index);
}

// These lists must keep the order of their enums in the header. Two swapped names would still
// compile and silently swap their meaning.
constexpr std::array<std::string_view, 2> kAreaNames{"trimmed", "fullArea"};
constexpr std::array<std::string_view, 4> kSemiNames{"keep", "threshold", "blendWithGarment", "halftone"};
constexpr std::array<std::string_view, 4> kDestinationNames{"dialog", "besideSource", "library", "project"};
constexpr std::array<std::string_view, 5> kOverlayNames{"semiTransparent", "ghostPixels", "bounds", "thinLines",
                                                        "alphaOnly"};

ReadResult<ExportFixes> read_fixes(Reader& reader) {
  ExportFixes fixes;
  // The array behind the list lives as long as `names`, so both read_record and require can use
  // it.
  const auto names = {std::string_view("cleanGhostPixels"), std::string_view("semiTransparency"),
                      std::string_view("nearBlackToPureBlack")};
  auto seen = read_record(reader, "struct ExportFixes", names, [&](std::size_t index) -> ReadResult<void> {
    if (index == 1) {
      auto fix = read_enum<SemiTransparencyFix>(reader, kSemiNames);
      if (!fix) return read_fail(fix.error());
      fixes.semi_transparency = *fix;
      return {};
    }
    // Only positions 0 and 2 get here, and both are flags.
    auto flag = reader.read_bool();
    if (!flag) return read_fail(flag.error());
    (index == 0 ? fixes.clean_ghost_pixels : fixes.near_black_to_pure_black) = *flag;
    return {};
  });
  if (!seen) return read_fail(seen.error());
  // All three are required, so the struct's defaults never stand in for a key that was left out.
  if (auto ok = require(reader, *seen, names, {0, 1, 2}); !ok) return read_fail(ok.error());
  return fixes;
}

// The two keys can come in either order, so both are collected first and judged after the object's
// end. A projectId of 5 passes with kind library and is refused with kind project, whichever key
// comes first.
ReadResult<PrintDestination> read_destination(Reader& reader) {
  PrintDestination out;
  std::optional<DestinationKind> kind;
  std::optional<std::string> project_id;
  bool project_id_not_text = false;
  const auto names = {std::string_view("kind"), std::string_view("projectId")};
  auto seen = read_record(reader, "internally tagged enum PrintDestination", names,
                          [&](std::size_t index) -> ReadResult<void> {
                            if (index == 0) {
                              auto k = read_enum<DestinationKind>(reader, kDestinationNames);
                              if (!k) return read_fail(k.error());
                              kind = *k;
                              return {};
                            }
                            // Judged once the kind is known: other kinds ignore it.
                            auto type = reader.peek_kind();
                            if (!type) return read_fail(type.error());
                            if (*type != json::ValueKind::String) {
                              // Drops a text read earlier, so that the last value counts: "a" and
                              // then 5 is refused for a project, 5 and then "a" is accepted.
                              project_id.reset();
                              project_id_not_text = true;
                              return reader.skip_value();
                            }
                            auto text = reader.read_string();
                            if (!text) return read_fail(text.error());
                            project_id = std::move(*text);
                            project_id_not_text = false;
                            return {};
                          });
  if (!seen) return read_fail(seen.error());
  if (!kind) return read_fail(reader.error_here("missing field `kind`"));
  out.kind = *kind;
  // For the other kinds project_id stays empty, even when the input gave a text.
  if (out.kind == DestinationKind::Project) {
    // Must come before the test for a missing id: a value of the wrong type leaves project_id
    // empty too and would be reported as missing.
    if (project_id_not_text) return read_fail(reader.error_here("invalid type for `projectId`, expected a string"));
    if (!project_id) return read_fail(reader.missing_field("projectId"));
    out.project_id = std::move(*project_id);
  }
  return out;
}

ReadResult<double> read_number(Reader& reader) { return reader.read_f64(); }

ReadResult<PrintExportOptions> read_options(Reader& reader) {
  PrintExportOptions o;
  const auto names = {std::string_view("mode"),         std::string_view("plannedWidthMm"),
                      std::string_view("offsetTopMm"),  std::string_view("offsetCenterMm"),
                      std::string_view("allowUpscale"), std::string_view("colorProfile"),
                      std::string_view("fixes"),        std::string_view("writePlacementJson"),
                      std::string_view("destination")};
  auto seen = read_record(reader, "struct PrintExportOptions", names, [&](std::size_t index) -> ReadResult<void> {
    switch (index) {
      case 0: {
        auto mode = read_enum<ExportArea>(reader, kAreaNames);
        if (!mode) return read_fail(mode.error());
        o.mode = *mode;
        return {};
      }
      // The three measures differ only in their target. No range is tested, so a negative width
      // gets through here.
      case 1:
      case 2:
      case 3: {
        auto v = read_number(reader);
        if (!v) return read_fail(v.error());
        (index == 1 ? o.planned_width_mm : index == 2 ? o.offset_top_mm : o.offset_center_mm) = *v;
        return {};
      }
      case 4:
      case 7: {
        auto flag = reader.read_bool();
        if (!flag) return read_fail(flag.error());
        (index == 4 ? o.allow_upscale : o.write_placement_json) = *flag;
        return {};
      }
      case 5: {
        // The accepted names and their order come from the catalog, so they have to match
        // ColorProfile there.
        auto profile = read_enum<ColorProfile>(reader, CatalogNames<ColorProfile>::values);
        if (!profile) return read_fail(profile.error());
        o.color_profile = *profile;
        return {};
      }
      case 6: {
        auto fixes = read_fixes(reader);
        if (!fixes) return read_fail(fixes.error());
        o.fixes = *fixes;
        return {};
      }
      // Position 8, the destination, as read_record passes on only positions below the number of
      // names. A key added to the list needs its own case, or its value would be read as a
      // destination.
      default: {
        auto destination = read_destination(reader);
        if (!destination) return read_fail(destination.error());
        o.destination = std::move(*destination);
        return {};
      }
    }
  });
  if (!seen) return read_fail(seen.error());
  if (auto ok = require(reader, *seen, names, {0, 1, 2, 3, 4, 5, 6, 7, 8}); !ok) return read_fail(ok.error());
  return o;
}

}  // namespace

std::string_view overlay_kind_title(OverlayKind kind) {
  // The names of kOverlayNames with a capital first letter. Both lists are tied to the order of
  // OverlayKind.
  static constexpr std::array<std::string_view, 5> titles{"SemiTransparent", "GhostPixels", "Bounds", "ThinLines",
                                                          "AlphaOnly"};
  return titles[static_cast<std::size_t>(kind)];
}

json::ReadResult<PrintExportReq> read_print_export_req(json::Reader& reader) {
  PrintExportReq req;
  const auto names = {std::string_view("handleId"), std::string_view("profileId"),
                      std::string_view("garmentColorId"), std::string_view("technique"),
                      std::string_view("options")};
  auto seen = read_record(reader, "struct PrintExportReq", names, [&](std::size_t index) -> ReadResult<void> {
    switch (index) {
      case 0:
      case 1: {
        auto text = reader.read_string();
        if (!text) return read_fail(text.error());
        (index == 0 ? req.handle_id : req.profile_id) = std::move(*text);
        return {};
      }
      case 2: {
        // Null is tried first; when the value is something else, it is still there for
        // read_string.
        auto null = reader.take_null();
        if (!null) return read_fail(null.error());
        if (*null) {
          // The reset matters for a repeated key: a text followed by null must end as none.
          req.garment_color_id.reset();
          return {};
        }
        auto text = reader.read_string();
        if (!text) return read_fail(text.error());
        req.garment_color_id = std::move(*text);
        return {};
      }
      case 3: {
        auto null = reader.take_null();
        if (!null) return read_fail(null.error());
        if (*null) {
          req.technique.reset();
          return {};
        }
        // Reached only when the value is not null, so any other text than a catalog name is an
        // error and not none.
        auto technique = read_enum<PrintTechnique>(reader, CatalogNames<PrintTechnique>::values);
        if (!technique) return read_fail(technique.error());
        req.technique = *technique;
        return {};
      }
      // Position 4, the options with their own nested records; an error inside them refuses the
      // whole request.
      default: {
        auto options = read_options(reader);
        if (!options) return read_fail(options.error());
        req.options = std::move(*options);
        return {};
      }
    }
  });
  if (!seen) return read_fail(seen.error());
  // Positions 2 and 3 are left out on purpose: a missing garment colour or technique stays none,
  // as the struct starts.
  if (auto ok = require(reader, *seen, names, {0, 1, 4}); !ok) return read_fail(ok.error());
  return req;
}

json::ReadResult<PrintOverlayReq> read_print_overlay_req(json::Reader& reader) {
  PrintOverlayReq req;
  const auto names = {std::string_view("handleId"), std::string_view("profileId"), std::string_view("overlay")};
  auto seen = read_record(reader, "struct PrintOverlayReq", names, [&](std::size_t index) -> ReadResult<void> {
    // The overlay is the only enum here; positions 0 and 1 are both plain texts and share the code
    // below.
    if (index == 2) {
      auto kind = read_enum<OverlayKind>(reader, kOverlayNames);
      if (!kind) return read_fail(kind.error());
      req.overlay = *kind;
      return {};
    }
    auto text = reader.read_string();
    if (!text) return read_fail(text.error());
    (index == 0 ? req.handle_id : req.profile_id) = std::move(*text);
    return {};
  });
  if (!seen) return read_fail(seen.error());
  // Without this a request that names no overlay would quietly get SemiTransparent, the struct's
  // default.
  if (auto ok = require(reader, *seen, names, {0, 1, 2}); !ok) return read_fail(ok.error());
  return req;
}

}  // namespace veltro
