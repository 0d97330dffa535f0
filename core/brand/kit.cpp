/*
 * Builds the brand kit from the assets folder and keeps it in a slot that threads can share.
 * load_kit answers from the slot when it can; otherwise it reads the brand file, then both
 * template kinds, and stores the result. Every JSON file takes the same path: generic value,
 * references rewritten in place, typed record. A failure in the brand file ends the load, while a
 * failure in a template costs just that template.
 */
#include "brand/kit.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

#include "brand/asset_dirs.hpp"
#include "brand/asset_refs.hpp"
#include "json/writer.hpp"
#include "util/text.hpp"

namespace veltro::brand {

namespace fs = std::filesystem;

namespace {

// The second stage: the rewritten value read by the record's own reader. The
// reader sees the value's compact text, whose positions mean nothing to the
// author of the file, so only the message is kept.
template <class F>
auto read_typed(const nlohmann::json& value, F&& read) -> tl::expected<
    typename decltype(read(std::declval<json::Reader&>()))::value_type, std::string> {
  // Goes back through text because the typed readers work on a json::Reader, not on a generic
  // value.
  const std::string text = json::dump(value);
  auto record = json::read_document(text, read);
  if (!record) return tl::unexpected(record.error().message);
  return std::move(*record);
}

SetupError invalid_pack(std::string text) { return SetupError{SetupError::InvalidPack{std::move(text)}}; }

// One template folder of either kind; warns and gives none when it fails.
template <class T, class Rewrite, class Read>
std::optional<T> load_template(const TemplateDir& dir, std::string_view kind, std::string_view label,
                               Rewrite&& rewrite, Read&& read) {
  auto value = read_json_value(dir.path / "template.json");
  if (!value) {
    spdlog::warn("{}-Vorlage {} übersprungen: {}", label, dir.name, setup_error_text(value.error()));
    return std::nullopt;
  }
  // For kind "mockups" and a folder named "tee-front" the prefix is "mockups/tee-front".
  const std::string prefix = std::string(kind) + "/" + dir.name;
  // Changes the value in place, so it has to run before read_typed, which copies the paths into
  // the record as they then stand.
  rewrite(*value, prefix);
  auto record = read_typed(*value, read);
  if (!record) {
    spdlog::warn("{}-Vorlage {} übersprungen: {}", label, dir.name,
                 setup_error_text(invalid_pack(std::move(record.error()))));
    return std::nullopt;
  }
  // A record that parsed well is still dropped when its id differs from the folder name, so a
  // loaded template's id can be relied on to name its folder.
  if (record->id != dir.name) {
    spdlog::warn("{}-Vorlage {}: id `{}` passt nicht zum Ordner", label, dir.name, record->id);
    return std::nullopt;
  }
  return std::move(*record);
}

template <class T, class Rewrite, class Read>
std::vector<T> load_templates(const fs::path& assets_dir, std::string_view kind, std::string_view label,
                              Rewrite&& rewrite, Read&& read) {
  std::vector<T> out;
  for (const TemplateDir& dir : list_template_dirs(assets_dir, kind)) {
    // rewrite and read are passed on without std::forward because the same two callables serve
    // every folder in the loop.
    if (auto loaded = load_template<T>(dir, kind, label, rewrite, read)) out.push_back(std::move(*loaded));
  }
  return out;
}

}  // namespace

SharedBrandKit BrandKitSlot::get() const {
  // Readers share the lock and hold it just while the pointer is copied. The copy keeps its kit
  // alive even if store replaces the slot's pointer afterwards.
  std::shared_lock lock(mutex_);
  return kit_;
}

void BrandKitSlot::store(SharedBrandKit kit) {
  std::unique_lock lock(mutex_);
  kit_ = std::move(kit);
}

tl::expected<Brand, SetupError> load_brand_file(const fs::path& assets_dir) {
  const fs::path path = assets_dir / "shared" / "brand" / "brand.json";
  auto value = read_json_value(path);
  if (!value) return tl::unexpected(std::move(value.error()));
  rewrite_brand_refs(*value);
  auto brand = read_typed(*value, read_brand);
  // read_typed returns a bare message, so the path is put in front here to tell which file is
  // meant.
  if (!brand) return tl::unexpected(invalid_pack(path_text(path) + ": " + brand.error()));
  return std::move(*brand);
}

std::vector<MockupTemplate> load_mockup_templates(const fs::path& assets_dir) {
  return load_templates<MockupTemplate>(assets_dir, "mockups", "Mockup", rewrite_mockup_refs, read_mockup_template);
}

std::vector<SocialTemplate> load_social_templates(const fs::path& assets_dir) {
  return load_templates<SocialTemplate>(assets_dir, "social", "Social", rewrite_social_refs, read_social_template);
}

Result<SharedBrandKit> load_kit(const fs::path& assets_dir, BrandKitSlot& slot) {
  if (SharedBrandKit cached = slot.get()) return cached;
  auto brand = load_brand_file(assets_dir);
  // Returns before the template folders are touched, since a kit cannot exist without its brand.
  if (!brand) return tl::unexpected(CoreError{std::move(brand.error())});
  auto kit = std::make_shared<const BrandKit>(
      BrandKit{std::move(*brand), load_mockup_templates(assets_dir), load_social_templates(assets_dir)});
  slot.store(kit);
  // Hands back the kit built here rather than asking the slot again, so two callers that loaded at
  // the same time may hold different kit objects.
  return kit;
}

}  // namespace veltro::brand
