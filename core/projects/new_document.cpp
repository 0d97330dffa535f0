/*
 * Fills a fresh SocialDocument or MockupDocument from template data passed in by the caller and
 * wraps it in a ProjectDocument with the matching module. Both functions work in memory only, and
 * members they do not set keep their default values.
 */
#include "projects/new_document.hpp"

namespace veltro::projects {

ProjectDocument new_social_document(std::string template_id, SocialFormat format,
                                    const std::vector<SocialLayerSlot>& layers) {
  SocialDocument doc;
  doc.template_id = std::move(template_id);
  doc.format = format;
  for (const auto& layer : layers) {
    if (layer.kind == SocialLayerSlot::Kind::Text) doc.texts.insert_or_assign(layer.slot, layer.default_text);
    // Layers of kind Other match neither test and leave no entry in the document.
    if (layer.kind == SocialLayerSlot::Kind::Image) doc.images.insert_or_assign(layer.slot, std::nullopt);
  }
  doc.export_format = SocialExportFormat::Png;
  return ProjectDocument{1, DocumentModule::Social, std::move(doc)};
}

ProjectDocument new_mockup_document(std::string template_id,
                                    const std::vector<std::vector<std::string>>& variant_color_ids, double width_mm,
                                    Size export_size) {
  MockupDocument doc;
  doc.template_id = std::move(template_id);
  // Variants without colours are passed over: {{}, {"red", "blue"}, {"green"}} gives "red".
  for (const auto& ids : variant_color_ids) {
    if (!ids.empty()) {
      doc.color_id = ids.front();
      break;
    }
  }
  doc.placement = MockupPlacement{width_mm, 0, 0};
  doc.background = MockupBackground{MockupBackground::Kind::Template, ""};
  doc.export_size_px = export_size;
  return ProjectDocument{1, DocumentModule::Mockup, std::move(doc)};
}

}  // namespace veltro::projects
