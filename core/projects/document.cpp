/*
 * Translates project documents between JSON and their records. Small readers for points, sizes,
 * references and maps are put together by read_mockup and read_social; read_project_document adds
 * the version and the module around them. Which record the data becomes is found by trying one
 * shape after the other on the same Reader, set back between the tries. A failed read is handed up
 * at once, so no half-filled record leaves a reader. The writers repeat the member names as
 * literals, so a renamed member has to change on both sides.
 */
#include "projects/document.hpp"

#include <array>
#include <span>

#include "json/read_values.hpp"
#include "json/struct_reader.hpp"

namespace veltro::projects {

namespace {

using json::ReadResult;
using json::Reader;

// The position in these tables is the enum's value: reading casts the index it found, writing
// indexes with the value. "story" is at 2 and SocialFormat::Story is 2, so a new entry needs the
// same place in the table and in the enum.
constexpr std::array<std::string_view, 4> kFormatNames{"post", "postTall", "story", "reelCover"};
constexpr std::array<std::string_view, 2> kExportNames{"png", "jpeg"};

ReadResult<double> read_number(Reader& r) { return r.read_f64(); }

ReadResult<Point> read_point(Reader& r) {
  static constexpr std::array<std::string_view, 2> names{"x", "y"};
  static constexpr std::array<bool, 2> required{true, true};
  Point p;
  // The callback gets the index of the member in `names`: 0 fills x, 1 fills y. The other small
  // struct readers work the same way, so reordering `names` means changing the index tests too.
  auto read = json::read_struct(r, {"struct Point", names, required, 2}, [&](std::size_t i) {
    return json::assign(read_number(r), i == 0 ? p.x : p.y);
  });
  if (!read) return json::read_fail(read.error());
  return p;
}

ReadResult<Size> read_size(Reader& r) {
  static constexpr std::array<std::string_view, 2> names{"width", "height"};
  static constexpr std::array<bool, 2> required{true, true};
  Size s;
  auto read = json::read_struct(r, {"struct Size", names, required, 2}, [&](std::size_t i) {
    return json::assign(read_number(r), i == 0 ? s.width : s.height);
  });
  if (!read) return json::read_fail(read.error());
  return s;
}

ReadResult<MockupPlacement> read_placement(Reader& r) {
  static constexpr std::array<std::string_view, 3> names{"widthMm", "offsetTopMm", "offsetCenterMm"};
  static constexpr std::array<bool, 3> required{true, true, true};
  MockupPlacement p;
  auto read = json::read_struct(r, {"struct MockupPlacement", names, required, 3}, [&](std::size_t i) {
    // The last branch takes any index above 1; a fourth name would land in offset_center_mm until
    // it has a test of its own.
    return json::assign(read_number(r), i == 0 ? p.width_mm : i == 1 ? p.offset_top_mm : p.offset_center_mm);
  });
  if (!read) return json::read_fail(read.error());
  return p;
}

// Gives back the bare path, since the JSON object has one member and MockupDocument keeps just the
// string; write_mockup puts the object around it again.
ReadResult<std::string> read_design_ref(Reader& r) {
  static constexpr std::array<std::string_view, 1> names{"relPath"};
  static constexpr std::array<bool, 1> required{true};
  std::string rel;
  auto read = json::read_struct(r, {"struct MockupDesignRef", names, required, 1},
                                [&](std::size_t) { return json::assign(r.read_string(), rel); });
  if (!read) return json::read_fail(read.error());
  return rel;
}

ReadResult<SocialImageRef> read_image_ref(Reader& r) {
  static constexpr std::array<std::string_view, 2> names{"relPath", "focal"};
  // The focal point is required, so an image without one is an error and does not silently get
  // 0/0.
  static constexpr std::array<bool, 2> required{true, true};
  SocialImageRef ref;
  auto read = json::read_struct(r, {"struct SocialImageRef", names, required, 2}, [&](std::size_t i) {
    return i == 0 ? json::assign(r.read_string(), ref.rel_path) : json::assign(read_point(r), ref.focal);
  });
  if (!read) return json::read_fail(read.error());
  return ref;
}

// Read by hand because the kind decides what else is needed: `hex` must be there for "color"
// alone. The members may come in either order, so both are collected first and judged after the
// object ends. For {"hex":"#ffffff","kind":"color"} the hex value is held, the kind becomes 1, and
// then the text is moved into the background.
ReadResult<MockupBackground> read_background(Reader& r) {
  if (auto begun = r.begin_object("internally tagged enum MockupBackground"); !begun) return json::read_fail(begun.error());
  std::optional<MockupBackground::Kind> kind;
  // Held as raw JSON because its type matters only once the kind is known: a number here is an
  // error with "color" and is dropped with "template".
  std::optional<nlohmann::json> hex;
  while (true) {
    auto key = r.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    if (**key == "kind") {
      if (kind) return json::read_fail(r.duplicate_field("kind"));
      auto index = r.read_variant({"transparent", "color", "template"});
      if (!index) return json::read_fail(index.error());
      // The variants are listed in the order of Kind, so "color" gives 1, which is Kind::Color;
      // the cast relies on that order.
      kind = static_cast<MockupBackground::Kind>(*index);
    } else if (**key == "hex") {
      if (hex) return json::read_fail(r.duplicate_field("hex"));
      auto value = r.read_value();
      if (!value) return json::read_fail(value.error());
      hex = std::move(*value);
    } else if (auto skipped = r.skip_value(); !skipped) {
      return json::read_fail(skipped.error());
    }
  }
  if (!kind) return json::read_fail(r.missing_field("kind"));
  MockupBackground background;
  background.kind = *kind;
  if (*kind == MockupBackground::Kind::Color) {
    if (!hex) return json::read_fail(r.missing_field("hex"));
    if (!hex->is_string()) return json::read_fail(r.error_here("invalid type, expected a string"));
    background.hex = hex->get<std::string>();
  }
  return background;
}

// Reads an object with free keys, each value through `read_one`. An empty object gives an empty
// map, and when a key arrives twice the later value replaces the earlier one.
template <class V, class ReadOne>
ReadResult<std::map<std::string, V>> read_map(Reader& r, ReadOne&& read_one) {
  if (auto begun = r.begin_object("a map"); !begun) return json::read_fail(begun.error());
  std::map<std::string, V> out;
  while (true) {
    auto key = r.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) return out;
    auto value = read_one(r);
    if (!value) return json::read_fail(value.error());
    out.insert_or_assign(std::move(**key), std::move(*value));
  }
}

// A slot set to null is kept as a key without an image, which differs from a slot that is missing
// from the map. take_null has to come first, as read_image_ref expects an object.
ReadResult<std::optional<SocialImageRef>> read_optional_image(Reader& r) {
  auto null = r.take_null();
  if (!null) return json::read_fail(null.error());
  if (*null) return std::optional<SocialImageRef>();
  auto ref = read_image_ref(r);
  if (!ref) return json::read_fail(ref.error());
  return std::optional<SocialImageRef>(std::move(*ref));
}

ReadResult<MockupDocument> read_mockup(Reader& r) {
  // The enumerators number the names of the next line in the same order; the switch and the check
  // for required members both depend on it.
  enum : std::size_t { Template, Color, Design, Placement, Background, Export };
  json::Fields fields({"templateId", "colorId", "design", "placement", "background", "exportSizePx"});
  MockupDocument doc;
  auto members = json::read_members(r, "struct MockupDocument", fields, [&](std::size_t i) -> ReadResult<void> {
    switch (i) {
      case Template:
        return json::assign(r.read_string(), doc.template_id);
      case Color:
        return json::assign(r.read_string(), doc.color_id);
      // Null and an object are both accepted: null leaves the mockup without a design, an object
      // gives its relPath.
      case Design: {
        auto null = r.take_null();
        if (!null) return json::read_fail(null.error());
        if (*null) {
          doc.design_rel_path.reset();
          return {};
        }
        auto rel = read_design_ref(r);
        if (!rel) return json::read_fail(rel.error());
        doc.design_rel_path = std::move(*rel);
        return {};
      }
      case Placement:
        return json::assign(read_placement(r), doc.placement);
      case Background:
        return json::assign(read_background(r), doc.background);
      default:
        return json::assign(read_size(r), doc.export_size_px);
    }
  });
  if (!members) return json::read_fail(members.error());
  // Design is left out of the required members, so a document without "design" reads like one with
  // null. The check comes after all members were read, since their order in the text is free.
  if (auto complete = fields.require(r, {Template, Color, Placement, Background, Export}); !complete) {
    return json::read_fail(complete.error());
  }
  return doc;
}

ReadResult<SocialDocument> read_social(Reader& r) {
  // As in read_mockup, these numbers follow the order of the names below.
  enum : std::size_t { Template, Format, Texts, Images, Overrides, Export };
  json::Fields fields({"templateId", "format", "texts", "images", "colorOverrides", "exportFormat"});
  SocialDocument doc;
  auto members = json::read_members(r, "struct SocialDocument", fields, [&](std::size_t i) -> ReadResult<void> {
    switch (i) {
      case Template:
        return json::assign(r.read_string(), doc.template_id);
      case Format: {
        auto index = json::read_unit_variant(r, kFormatNames, "enum SocialFormat");
        if (!index) return json::read_fail(index.error());
        doc.format = static_cast<SocialFormat>(*index);
        return {};
      }
      case Texts:
        return json::assign(read_map<std::string>(r, [](Reader& rd) { return rd.read_string(); }), doc.texts);
      case Images:
        return json::assign(read_map<std::optional<SocialImageRef>>(r, read_optional_image), doc.images);
      case Overrides:
        return json::assign(read_map<std::string>(r, [](Reader& rd) { return rd.read_string(); }),
                            doc.color_overrides);
      default: {
        auto index = json::read_unit_variant(r, kExportNames, "enum SocialExportFormat");
        if (!index) return json::read_fail(index.error());
        doc.export_format = static_cast<SocialExportFormat>(*index);
        return {};
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  // Here every member is required, also the maps: a document without overrides still has to carry
  // an empty "colorOverrides" object.
  if (auto complete = fields.require_all(r); !complete) return json::read_fail(complete.error());
  return doc;
}

void write_point(json::Writer& w, const Point& p) { w.begin_object().member("x", p.x).member("y", p.y).end_object(); }

// std::map iterates in key order, so equal maps give the same text however they were filled.
void write_string_map(json::Writer& w, const std::map<std::string, std::string>& map) {
  w.begin_object();
  for (const auto& [k, v] : map) w.member(k, v);
  w.end_object();
}

void write_mockup(json::Writer& w, const MockupDocument& d) {
  w.begin_object();
  w.member("templateId", d.template_id);
  w.member("colorId", d.color_id);
  w.key("design");
  // A missing design is written as an explicit null, so "design" appears in each written mockup
  // although reading would do without it.
  if (d.design_rel_path) {
    w.begin_object().member("relPath", *d.design_rel_path).end_object();
  } else {
    w.null();
  }
  w.key("placement").begin_object();
  w.member("widthMm", d.placement.width_mm);
  w.member("offsetTopMm", d.placement.offset_top_mm);
  w.member("offsetCenterMm", d.placement.offset_center_mm);
  w.end_object();
  w.key("background").begin_object();
  switch (d.background.kind) {
    case MockupBackground::Kind::Transparent:
      w.member("kind", "transparent");
      break;
    case MockupBackground::Kind::Color:
      // `hex` is written for this kind alone; text left in the field under another kind does not
      // reach the file.
      w.member("kind", "color").member("hex", d.background.hex);
      break;
    case MockupBackground::Kind::Template:
      w.member("kind", "template");
      break;
  }
  w.end_object();
  w.key("exportSizePx").begin_object();
  w.member("width", d.export_size_px.width).member("height", d.export_size_px.height);
  w.end_object();
  w.end_object();
}

void write_social(json::Writer& w, const SocialDocument& d) {
  w.begin_object();
  w.member("templateId", d.template_id);
  w.member("format", social_format_text(d.format));
  w.key("texts");
  write_string_map(w, d.texts);
  w.key("images").begin_object();
  for (const auto& [slot, image] : d.images) {
    w.key(slot);
    // An empty slot is written as null, which read_optional_image turns back into a key without an
    // image.
    if (image) {
      w.begin_object().member("relPath", image->rel_path).key("focal");
      write_point(w, image->focal);
      w.end_object();
    } else {
      w.null();
    }
  }
  w.end_object();
  w.key("colorOverrides");
  write_string_map(w, d.color_overrides);
  w.member("exportFormat", kExportNames[static_cast<std::size_t>(d.export_format)]);
  w.end_object();
}

}  // namespace

std::string_view social_format_text(SocialFormat format) { return kFormatNames[static_cast<std::size_t>(format)]; }

// The shape alone decides, not the "module" member, so "data" can be read even when it stands
// before "module" in the text. Callers compare the two afterwards through data_module.
ReadResult<ProjectDocumentData> read_document_data(Reader& r) {
  const auto start = r.mark();
  // The mockup comes first, so a value that reads as one never reaches the social reader. A failed
  // try may have stopped in the middle of the value, hence the reset to `start` before anything
  // else reads it.
  if (auto mockup = read_mockup(r)) return ProjectDocumentData{std::move(*mockup)};
  r.reset(start);
  if (auto social = read_social(r)) return ProjectDocumentData{std::move(*social)};
  r.reset(start);
  // Neither shape: a syntax fault inside the value is still its own fault.
  if (auto skipped = r.skip_value(); !skipped) return json::read_fail(skipped.error());
  // Reached when the value is sound JSON but fits neither record. The errors of the two tries are
  // dropped, so the text does not say which member was at fault.
  return json::read_fail(r.error_here(std::string(kUntaggedDataText)));
}

// All three members are required. A version such as 2 still reads here, which lets the caller
// answer with its own message about the version.
ReadResult<ProjectDocument> read_project_document(Reader& r) {
  enum : std::size_t { Version, Module, Data };
  json::Fields fields({"schemaVersion", "module", "data"});
  ProjectDocument doc;
  auto members = json::read_members(r, "struct ProjectDocument", fields, [&](std::size_t i) -> ReadResult<void> {
    switch (i) {
      case Version:
        return json::assign(r.read_u8(), doc.schema_version);
      case Module:
        return json::assign(read_document_module(r), doc.module);
      default:
        return json::assign(read_document_data(r), doc.data);
    }
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(r); !complete) return json::read_fail(complete.error());
  return doc;
}

// Adds the braces around the three members; write_project_document_members leaves them to its
// caller, who must have an object open.
void write_project_document(json::Writer& w, const ProjectDocument& document) {
  w.begin_object();
  write_project_document_members(w, document);
  w.end_object();
}

void write_project_document_members(json::Writer& w, const ProjectDocument& document) {
  w.member("schemaVersion", document.schema_version);
  w.member("module", document_module_text(document.module));
  w.key("data");
  if (const auto* mockup = std::get_if<MockupDocument>(&document.data)) {
    write_mockup(w, *mockup);
  } else {
    // The variant has two alternatives, so what is not a mockup is a social document and std::get
    // finds it.
    write_social(w, std::get<SocialDocument>(document.data));
  }
}

}  // namespace veltro::projects
