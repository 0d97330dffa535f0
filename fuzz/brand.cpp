// Brand and template files of the assets folder: brand.json, mockup and
// social templates, and project templates (built-in or from the library).
// Byte 0 picks the file; the loaders skip what they cannot use.

#include "brand/kit.hpp"
#include "fuzz_support.hpp"
#include "templates/project_templates.hpp"

using namespace veltro;
using namespace veltro::brand;
using namespace veltro::templates;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  const auto assets = fuzz::scratch().fresh("brand");
  switch (data[0] % 4) {
    case 0:
      fuzz::Scratch::write(assets / "shared" / "brand" / "brand.json", text);
      (void)load_brand_file(assets);
      break;
    case 1:
      fuzz::Scratch::write(assets / "mockups" / "tshirt-front" / "template.json", text);
      (void)load_mockup_templates(assets);
      break;
    case 2:
      fuzz::Scratch::write(assets / "social" / "post-square" / "template.json", text);
      (void)load_social_templates(assets);
      break;
    default: {
      const auto dir = assets / "projects" / "flyer";
      fuzz::Scratch::write(dir / "template.json", text);
      fuzz::Scratch::write(dir / "files" / "a.txt", "a\n");
      fuzz::Scratch::write(dir / "preview.png", "png");
      (void)parse_raw_template(dir, "flyer", TemplateSource::Library);
      (void)load_project_templates(assets, std::nullopt);
      break;
    }
  }
  return 0;
}
