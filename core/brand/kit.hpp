#pragma once

// The brand kit: the brand file with the mockup and social templates, read
// once from the assets folder and then shared read-only. Each file is parsed
// into a generic value, its file references become vxasset URLs, and only
// then is the typed record read from it. Broken templates are left out with a
// warning in the log; only the brand file itself is required.

#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "brand/brand_file.hpp"
#include "brand/mockup_template.hpp"
#include "brand/social_template.hpp"
#include "error/core_error.hpp"

namespace veltro::brand {

struct BrandKit {
  Brand brand;
  std::vector<MockupTemplate> mockup_templates;  // in folder-name order
  std::vector<SocialTemplate> social_templates;  // in folder-name order
};

using SharedBrandKit = std::shared_ptr<const BrandKit>;

// The one cached kit of a process: empty until the first successful load,
// replaced only by another load, never emptied.
class BrandKitSlot {
 public:
  SharedBrandKit get() const;
  void store(SharedBrandKit kit);

 private:
  mutable std::shared_mutex mutex_;
  SharedBrandKit kit_;
};

// shared/brand/brand.json read into a Brand. Read failure: Io; not JSON or
// not a Brand: InvalidPack "{path}: {message}".
tl::expected<Brand, SetupError> load_brand_file(const std::filesystem::path& assets_dir);
// The templates that load, in folder-name order; never fails.
std::vector<MockupTemplate> load_mockup_templates(const std::filesystem::path& assets_dir);
std::vector<SocialTemplate> load_social_templates(const std::filesystem::path& assets_dir);

// The cached kit, or a fresh load that is stored when it succeeds. No lock is
// held while files are read, so two first calls may both load; the later
// store stays. A failed load stores nothing and fails with Setup.
Result<SharedBrandKit> load_kit(const std::filesystem::path& assets_dir, BrandKitSlot& slot);

}  // namespace veltro::brand
