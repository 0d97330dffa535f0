#include "printcheck/placement_sidecar.hpp"

#include "json/writer.hpp"
#include "printcheck/export_names.hpp"
#include "printcheck/rules.hpp"
#include "util/fs.hpp"

namespace veltro {

std::filesystem::path placement_sidecar_path(const std::filesystem::path& png_path) {
  const std::string stem = file_stem_text(png_path, "export");
  return png_path.parent_path() / utf8_path(stem + ".shirtigo.json");
}

PlacementSidecar build_placement_sidecar(const PrintProfile& profile, double width_mm, double offset_top_mm,
                                         double offset_center_mm, std::uint32_t width_px, std::uint32_t height_px,
                                         PrintTechnique technique, ColorProfile color_profile, std::string file_name,
                                         std::string sha256_hex, std::string created_at) {
  PlacementSidecar s;
  s.product = profile.product.provider_product_id;
  s.processingarea_type = std::string(placement_service_word(profile.placement));
  s.processingmethod = std::string(catalog_name(technique));
  s.width_mm = round_to(width_mm, 2);
  s.offset_top_mm = offset_top_mm;
  s.offset_center_mm = offset_center_mm;
  s.file = std::move(file_name);
  s.sha256 = std::move(sha256_hex);
  s.width_px = width_px;
  s.height_px = height_px;
  s.color_profile = color_profile;
  s.created_at = std::move(created_at);
  return s;
}

std::string placement_sidecar_json(const PlacementSidecar& s) {
  std::string buffer;
  buffer.reserve(128);
  json::Writer w(json::Style::Pretty, std::move(buffer));
  w.begin_object();
  w.member("formatVersion", std::uint32_t{1});
  w.member("provider", "shirtigo");
  w.member("product", s.product);
  w.member("processingarea_type", s.processingarea_type);
  w.member("processingmethod", s.processingmethod);
  w.member("width_mm", s.width_mm);
  w.member("offset_top_mm", s.offset_top_mm);
  w.member("offset_center_mm", s.offset_center_mm);
  w.member("force_position", false);
  w.member("file", s.file);
  w.member("sha256", s.sha256);
  w.member("widthPx", s.width_px);
  w.member("heightPx", s.height_px);
  w.member("colorProfile", catalog_name(s.color_profile));
  w.member("createdBy", "Veltro Studio 0.1.0");
  w.member("createdAt", s.created_at);
  w.end_object();
  std::string out = w.take();
  out.push_back('\n');
  return out;
}

tl::expected<void, PrintError> write_placement_json(const std::filesystem::path& path,
                                                    const PlacementSidecar& sidecar) {
  auto written = write_atomic(path, placement_sidecar_json(sidecar));
  if (!written) return tl::unexpected(PrintError{std::move(written.error())});
  return {};
}

}  // namespace veltro
