#pragma once

// The brand kit and the project templates of the App: its assets folder, its
// kit cache and the library root of its settings.

#include <vector>

#include "app/app.hpp"
#include "brand/kit.hpp"
#include "printcheck/garment.hpp"
#include "templates/project_templates.hpp"

namespace veltro {

// The cached kit, loaded on first use; see brand::load_kit.
Result<brand::SharedBrandKit> load_brand_kit(App& app);
// The kit's garment colours in file order (the print check's lookup).
Result<std::vector<GarmentColor>> brand_garment_colours(App& app);
// The shipped templates, then those of the library root when one is set.
std::vector<templates::TemplateSummary> load_project_templates(const App& app);

}  // namespace veltro
