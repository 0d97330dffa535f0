#pragma once

// The strict reader of the catalog document. One pass over the text with the
// pull Reader, straight into the records of catalog/catalog.hpp.
//
// Rules for every record: a JSON object (arrays of field values are refused,
// as is an enumeration written as an object, except for RootKind, whose
// reader takes {"name": null} as the setup records do); keys exact and in any
// order; undeclared keys skipped with their value, also when repeated; a
// declared key twice fails "duplicate field `k`"; at the closing brace the
// first absent required key in declared order fails "missing field `k`".
// Optional members: absent or null means no value. Defaulted members: absent
// gives the default, null is refused. The first failure ends the document.
//
// Each read_* reads one value at the reader's current position.

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "json/reader.hpp"

namespace veltro {

// The whole document: only whitespace may stand around the top-level object
// (a byte-order mark fails with "expected value" at line 1 column 1).
json::ReadResult<Catalog> read_catalog(std::string_view text);

// The same, with the failure as one text: the reader's message followed by
// " at line {} column {}" when a position is known. load_catalog wraps it
// into the catalog's parse error.
tl::expected<Catalog, std::string> parse_catalog_document(std::string_view bytes);

// --- Records ---------------------------------------------------------------
json::ReadResult<Catalog> read_catalog(json::Reader& reader);
json::ReadResult<ProgramSpec> read_program_spec(json::Reader& reader);
json::ReadResult<LicenseInfo> read_license_info(json::Reader& reader);
json::ReadResult<LinkSpec> read_link_spec(json::Reader& reader);
json::ReadResult<ModelSpec> read_model_spec(json::Reader& reader);

json::ReadResult<ReleaseSpec> read_release_spec(json::Reader& reader);
json::ReadResult<ArtifactSpec> read_artifact_spec(json::Reader& reader);
// null gives no signature.
json::ReadResult<std::optional<SignatureSpec>> read_signature_spec(json::Reader& reader);
json::ReadResult<LaunchSpec> read_launch_spec(json::Reader& reader);

// null is refused for the detection hints as a whole ...
json::ReadResult<DetectSpec> read_detect_spec(json::Reader& reader);
// ... but means "no hints" for one system.
json::ReadResult<std::optional<WindowsDetect>> read_windows_detect(json::Reader& reader);
json::ReadResult<std::optional<MacDetect>> read_mac_detect(json::Reader& reader);
json::ReadResult<std::optional<LinuxDetect>> read_linux_detect(json::Reader& reader);
// null gives no setup link.
json::ReadResult<std::optional<SetupSpec>> read_setup_spec(json::Reader& reader);

json::ReadResult<PrintProfile> read_print_profile(json::Reader& reader);
json::ReadResult<PrintProduct> read_print_product(json::Reader& reader);
json::ReadResult<SizeMm> read_size_mm(json::Reader& reader);
json::ReadResult<PrintWidthPreset> read_print_width_preset(json::Reader& reader);
json::ReadResult<ProfileColorRules> read_profile_color_rules(json::Reader& reader);
json::ReadResult<AlphaRules> read_alpha_rules(json::Reader& reader);
json::ReadResult<StrokeRules> read_stroke_rules(json::Reader& reader);
json::ReadResult<ProfileSource> read_profile_source(json::Reader& reader);

// --- Enumeration values ------------------------------------------------------
// A string spelled exactly as one of the names of catalog.hpp. Another string:
// "unknown variant `x`, expected ..." (after the string); no string at all:
// "expected value".
template <class E>
json::ReadResult<E> read_catalog_enum(json::Reader& reader) {
  const auto& names = CatalogNames<E>::values;
  auto index = reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
  if (!index) return json::read_fail(index.error());
  return static_cast<E>(*index);
}

json::ReadResult<ProgramCategory> read_program_category(json::Reader& reader);
json::ReadResult<Os> read_os(json::Reader& reader);
// A root name as a string, or an object whose only key is the name with a
// null value. Numbers, arrays, booleans and null fail with a type error
// ("expected enum RootKind").
json::ReadResult<RootKind> read_root_kind(json::Reader& reader);

}  // namespace veltro
