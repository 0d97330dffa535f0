/*
 * Binds the kit and template loaders to the App's assets folder, kit cache and settings, so
 * callers pass nothing but the App.
 */
#include "app/brand_ops.hpp"

#include "settings/store.hpp"
#include "detect/text_path.hpp"

namespace veltro {

Result<brand::SharedBrandKit> load_brand_kit(App& app) { return brand::load_kit(app.assets_dir, app.brand_kit); }

Result<std::vector<GarmentColor>> brand_garment_colours(App& app) {
  auto kit = load_brand_kit(app);
  if (!kit) return fail(kit.error());
  return (*kit)->brand.garment_colors;
}

std::vector<templates::TemplateSummary> load_project_templates(const App& app) {
  const auto root = settings_snapshot(app.settings).library_root;
  // Stays empty when the settings name no library root, and is passed on that way.
  std::optional<std::filesystem::path> library_root;
  if (root) library_root = fs_path_from_text(*root);
  return templates::load_project_templates(app.assets_dir, library_root);
}

}  // namespace veltro
