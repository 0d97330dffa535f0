/*
 * Checks how the JSON requests for a print export and for a preview overlay are read into typed
 * structs, and which forms are refused. The export tests start from one complete set of options
 * and change it by adding a key before or after it, relying on the rule that the last of several
 * equal keys counts. A wrong value added at the end therefore replaces a good one and is the
 * reason for the refusal.
 */
#include "printcheck/export_request.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

// The options the front end sends, with `options_extra` spliced in (a
// repeated key there wins, as the last value counts).
std::string request_with(const std::string& options_body, const std::string& outer_extra = "") {
  // The parts are joined as plain text, so the caller supplies the commas: outer_extra has to
  // start with one, while the options body may neither start nor end with one.
  return R"({"handleId":"h1","profileId":"p1")" + outer_extra + R"(,"options":{)" + options_body + "}}";
}

// Holds every required option, with destination as the last key. A test below cuts the text at
// that key, so one added after it would be lost there as well.
const std::string kOptions =
    R"("mode":"trimmed","plannedWidthMm":280,"offsetTopMm":50.5,"offsetCenterMm":-12.5,"allowUpscale":false,)"
    R"("colorProfile":"adobeRgb","fixes":{"cleanGhostPixels":true,"semiTransparency":"keep",)"
    R"("nearBlackToPureBlack":false},"writePlacementJson":true,"destination":{"kind":"dialog"})";

json::ReadResult<PrintExportReq> read(const std::string& text) {
  return json::read_document(text, read_print_export_req);
}

TEST(PrintExportRequest, ReadsTheFrontEndsRequest) {
  auto req = read(request_with(kOptions, R"(,"garmentColorId":"black","technique":"dtf")"));
  ASSERT_TRUE(req) << req.error().text();
  EXPECT_EQ(req->handle_id, "h1");
  EXPECT_EQ(req->profile_id, "p1");
  EXPECT_EQ(req->garment_color_id, "black");
  EXPECT_EQ(req->technique, PrintTechnique::Dtf);
  const PrintExportOptions& o = req->options;
  EXPECT_EQ(o.mode, ExportArea::Trimmed);
  EXPECT_DOUBLE_EQ(o.planned_width_mm, 280.0);
  EXPECT_DOUBLE_EQ(o.offset_top_mm, 50.5);
  EXPECT_DOUBLE_EQ(o.offset_center_mm, -12.5);
  EXPECT_FALSE(o.allow_upscale);
  EXPECT_EQ(o.color_profile, ColorProfile::AdobeRgb);
  // The braces list cleanGhostPixels, semiTransparency and nearBlackToPureBlack in that order. The
  // first and last differ, so swapping them would be noticed.
  EXPECT_EQ(o.fixes, (ExportFixes{true, SemiTransparencyFix::Keep, false}));
  EXPECT_TRUE(o.write_placement_json);
  EXPECT_EQ(o.destination.kind, DestinationKind::Dialog);
}

TEST(PrintExportRequest, OptionalKeysAndLastValues) {
  struct Case {
    std::string name, text;
    // An absent or null id gives nullopt, while an empty text is kept as an empty text; the two
    // have to stay distinct.
    std::optional<std::string> garment;
    std::optional<PrintTechnique> technique;
    ExportArea mode;
    PrintDestination destination;
  };
  // With mode fullArea put in front, the trimmed of kOptions comes later and wins; put behind,
  // fullArea wins. An unknown key has to be skipped with its whole nested value so that the keys
  // after it are still read. In the project row the id comes before the kind, so the reader cannot
  // count on knowing the kind first. For a library the id is ignored, even as a number, and stays
  // empty.
  const std::vector<Case> cases = {
      {"absent optionals", request_with(kOptions), std::nullopt, std::nullopt, ExportArea::Trimmed, {}},
      {"null optionals", request_with(kOptions, R"(,"garmentColorId":null,"technique":null)"), std::nullopt,
       std::nullopt, ExportArea::Trimmed, {}},
      {"empty garment id passes", request_with(kOptions, R"(,"garmentColorId":"")"), "", std::nullopt,
       ExportArea::Trimmed, {}},
      {"repeated mode, last wins", request_with(R"("mode":"fullArea",)" + kOptions), std::nullopt, std::nullopt,
       ExportArea::Trimmed, {}},
      {"repeated mode the other way", request_with(kOptions + R"(,"mode":"fullArea")"), std::nullopt, std::nullopt,
       ExportArea::FullArea, {}},
      {"unknown key holding an object", request_with(R"("note":{"a":[1,{"b":null}]},)" + kOptions), std::nullopt,
       std::nullopt, ExportArea::Trimmed, {}},
      {"project, kind last", request_with(kOptions + R"(,"destination":{"projectId":"p9","kind":"project"})"),
       std::nullopt, std::nullopt, ExportArea::Trimmed, {DestinationKind::Project, "p9"}},
      {"library ignores a project id",
       request_with(kOptions + R"(,"destination":{"kind":"library","projectId":7})"), std::nullopt, std::nullopt,
       ExportArea::Trimmed, {DestinationKind::Library, ""}},
      {"beside source", request_with(kOptions + R"(,"destination":{"kind":"besideSource"})"), std::nullopt,
       std::nullopt, ExportArea::Trimmed, {DestinationKind::BesideSource, ""}},
  };
  for (const Case& c : cases) {
    auto req = read(c.text);
    ASSERT_TRUE(req) << c.name << ": " << req.error().text();
    EXPECT_EQ(req->garment_color_id, c.garment) << c.name;
    EXPECT_EQ(req->technique, c.technique) << c.name;
    EXPECT_EQ(req->options.mode, c.mode) << c.name;
    EXPECT_EQ(req->options.destination, c.destination) << c.name;
  }
}

TEST(PrintExportRequest, RefusesWrongForms) {
  // Null is refused for a required option, though it passes for garment and technique. A repeated
  // fixes object has to be complete in itself: it does not take nearBlackToPureBlack from the
  // earlier one. Names are matched by exact case, so sRGB, DTF and Dialog all fail. A number does
  // not pass for a boolean, nor a text for a number. The last three rows break the outer object
  // while their options, where present, are valid.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"width as text", request_with(kOptions + R"(,"plannedWidthMm":"280")")},
      {"upscale as number", request_with(kOptions + R"(,"allowUpscale":1)")},
      {"placement json as text", request_with(kOptions + R"(,"writePlacementJson":"yes")")},
      {"profile in capitals", request_with(kOptions + R"(,"colorProfile":"sRGB")")},
      {"technique in capitals", request_with(kOptions, R"(,"technique":"DTF")")},
      {"null option", request_with(kOptions + R"(,"offsetTopMm":null)")},
      {"unknown fix", request_with(kOptions + R"(,"fixes":{"cleanGhostPixels":true,"semiTransparency":"blur","nearBlackToPureBlack":false})")},
      {"fixes without near black", request_with(kOptions + R"(,"fixes":{"cleanGhostPixels":true,"semiTransparency":"keep"})")},
      {"project without id", request_with(kOptions + R"(,"destination":{"kind":"project"})")},
      {"project id not text", request_with(kOptions + R"(,"destination":{"kind":"project","projectId":3})")},
      {"kind in capitals", request_with(kOptions + R"(,"destination":{"kind":"Dialog"})")},
      {"destination without kind", request_with(kOptions + R"(,"destination":{})")},
      {"destination not an object", request_with(kOptions + R"(,"destination":"dialog")")},
      {"no handle", R"({"profileId":"p1","options":{)" + kOptions + "}}"},
      {"null handle", R"({"handleId":null,"profileId":"p1","options":{)" + kOptions + "}}"},
      {"no options", R"({"handleId":"h","profileId":"p1"})"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(read(text)) << name;
  // Without destination.
  std::string no_destination = kOptions.substr(0, kOptions.find(R"(,"destination")"));
  // Appending cannot remove a key, so the text is cut before the destination. What is left is
  // still valid JSON, and the missing key alone causes the refusal.
  EXPECT_FALSE(read(request_with(no_destination)));
}

TEST(PrintOverlayRequest, ReadsKindsAndRefusesOthers) {
  const std::vector<std::pair<std::string, OverlayKind>> kinds = {
      {"semiTransparent", OverlayKind::SemiTransparent}, {"ghostPixels", OverlayKind::GhostPixels},
      {"bounds", OverlayKind::Bounds},                   {"thinLines", OverlayKind::ThinLines},
      {"alphaOnly", OverlayKind::AlphaOnly}};
  for (const auto& [name, kind] : kinds) {
    // The overlay comes first and an unknown key x last, so neither the order of keys nor an extra
    // one may matter.
    auto req = json::read_document(R"({"overlay":")" + name + R"(","profileId":"p","handleId":"h","x":1})",
                                   read_print_overlay_req);
    ASSERT_TRUE(req) << name;
    EXPECT_EQ(req->overlay, kind);
    EXPECT_EQ(req->handle_id, "h");
  }
  // Three ways to fail: a name that is no overlay kind, a null in its place, and a valid kind
  // without the profile id.
  for (const std::string text : {R"({"handleId":"h","profileId":"p","overlay":"edges"})",
                                 R"({"handleId":"h","profileId":"p","overlay":null})",
                                 R"({"handleId":"h","overlay":"bounds"})"}) {
    EXPECT_FALSE(json::read_document(text, read_print_overlay_req)) << text;
  }
}

}  // namespace
}  // namespace veltro
