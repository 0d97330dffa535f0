#include "app/printcheck_ops.hpp"

#include <system_error>

#include "json/optional_text.hpp"
#include "printcheck/rules.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

json::ReadResult<PrintAnalyzeReq> read_print_analyze_req(json::Reader& reader) {
  PrintAnalyzeReq req;
  json::Fields fields({"handleId", "profileId", "garmentColorId", "technique", "plannedWidthMm"});
  auto done =
      json::read_members(reader, "struct PrintAnalyzeReq", fields, [&](std::size_t index) -> json::ReadResult<void> {
        switch (index) {
          case 0:
          case 1: {
            auto text = reader.read_string();
            if (!text) return json::read_fail(text.error());
            (index == 0 ? req.handle_id : req.profile_id) = std::move(*text);
            return {};
          }
          case 2: {
            auto id = json::read_optional_string(reader);
            if (!id) return json::read_fail(id.error());
            req.garment_color_id = std::move(*id);
            return {};
          }
          case 3: {
            auto null = reader.take_null();
            if (!null) return json::read_fail(null.error());
            if (*null) return {};
            const auto& names = CatalogNames<PrintTechnique>::values;
            auto technique = reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
            if (!technique) return json::read_fail(technique.error());
            req.technique = static_cast<PrintTechnique>(*technique);
            return {};
          }
          default: {
            auto null = reader.take_null();
            if (!null) return json::read_fail(null.error());
            if (*null) return {};
            auto width = reader.read_f64();
            if (!width) return json::read_fail(width.error());
            req.planned_width_mm = *width;
            return {};
          }
        }
      });
  if (!done) return json::read_fail(done.error());
  if (auto required = fields.require(reader, {0, 1}); !required) return json::read_fail(required.error());
  return req;
}

namespace {

CoreError not_found(EntityKind entity, std::string_view id) {
  return CoreError{CoreError::NotFound{entity, std::string(id)}};
}

// Runs `work` through the runner; a task that ends abnormally becomes the
// internal error of a failed worker.
template <class T, class F>
Result<T> on_blocking(const BlockingRunner& run, F&& work) {
  std::optional<Result<T>> out;
  auto joined = run([&] { out.emplace(work()); });
  if (!joined) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: " + joined.error()}});
  if (!out) return fail(CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: kein Ergebnis"}});
  return std::move(*out);
}

// The last component of an ordinary path, as UTF-8 with replacements.
std::string display_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return lossy_utf8(name.string());
}

}  // namespace

std::string print_image_cache_key(std::string_view handle_id, std::uint64_t size,
                                  std::filesystem::file_time_type modified) {
  // The clock's full resolution, so that every change of the time changes the key.
  return std::string(handle_id) + "|" + std::to_string(size) + "|" +
         std::to_string(modified.time_since_epoch().count());
}

Result<PrintProfile> find_print_profile(const App& app, std::string_view profile_id) {
  const std::shared_ptr<const LoadedCatalog> snapshot = app.catalog.current();
  if (snapshot && snapshot->catalog) {
    for (const PrintProfile& p : snapshot->catalog->print_profiles) {
      if (p.id == profile_id) return p;
    }
  }
  return fail(not_found(EntityKind::PrintProfile, profile_id));
}

Result<std::optional<GarmentColor>> find_garment_colour(const GarmentColours& colours,
                                                        const std::optional<std::string>& colour_id) {
  if (!colour_id) return std::optional<GarmentColor>{};
  auto kit = colours();
  if (!kit) return fail(kit.error());
  for (const GarmentColor& g : *kit) {
    if (g.id == *colour_id) return std::optional<GarmentColor>(g);
  }
  return fail(not_found(EntityKind::GarmentColor, *colour_id));
}

Result<std::shared_ptr<const LoadedImage>> load_print_image_cached(App& app, std::string_view handle_id,
                                                                   const BlockingRunner& run_blocking) {
  const auto path = lookup_file_handle(app.file_handles, handle_id);
  if (!path) return fail(not_found(EntityKind::FileHandle, handle_id));
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(*path, ec);
  if (ec) return fail(CoreError{io_error_read(*path, os_error_from(ec))});
  const auto modified = std::filesystem::last_write_time(*path, ec);
  if (ec) return fail(CoreError{io_error_read(*path, os_error_from(ec))});
  std::string key = print_image_cache_key(handle_id, size, modified);
  if (auto hit = app.print_image_cache.find(key)) return hit;

  auto loaded = on_blocking<LoadedImage>(run_blocking, [&]() -> Result<LoadedImage> {
    auto image = load_image_checked(*path, display_name(*path), kMaxImagePixels, kMaxDecodeBytes, CancellationToken{});
    if (!image) return fail(CoreError{image.error()});
    return std::move(*image);
  });
  if (!loaded) return fail(loaded.error());
  auto shared = std::make_shared<const LoadedImage>(std::move(*loaded));
  app.print_image_cache.insert(std::move(key), shared);
  return std::shared_ptr<const LoadedImage>(shared);
}

Result<PrintReport> analyze_print_file(App& app, const PrintAnalyzeReq& req, const PrintServices& services) {
  auto profile = find_print_profile(app, req.profile_id);
  if (!profile) return fail(profile.error());
  auto garment = find_garment_colour(services.garment_colours, req.garment_color_id);
  if (!garment) return fail(garment.error());
  const PrintTechnique technique =
      req.technique.value_or(profile->techniques.empty() ? PrintTechnique::Dtg : profile->techniques.front());
  if (std::find(profile->techniques.begin(), profile->techniques.end(), technique) == profile->techniques.end()) {
    return fail(invalid_input_error("technique", "Dieses Verfahren gibt es für die Fläche nicht"));
  }
  auto image = load_print_image_cached(app, req.handle_id, services.run_blocking);
  if (!image) return fail(image.error());
  AnalyzeOptions options{req.planned_width_mm, std::move(*profile), std::move(*garment), technique, true};
  const std::shared_ptr<const LoadedImage> held = *image;
  return on_blocking<PrintReport>(services.run_blocking, [&]() -> Result<PrintReport> {
    const RgbaImage* pixels = held->pixels ? &*held->pixels : nullptr;
    return analyze_print_image(held->name, pixels, held->header, options).report;
  });
}

std::vector<PrintProfile> print_profiles_snapshot(const App& app) {
  const std::shared_ptr<const LoadedCatalog> snapshot = app.catalog.current();
  if (!snapshot || !snapshot->catalog) return {};
  return snapshot->catalog->print_profiles;
}

}  // namespace veltro
