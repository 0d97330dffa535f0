#include "commands/brand.hpp"

#include "app/brand_ops.hpp"
#include "app/mockup_check_ops.hpp"
#include "brand/brand_json.hpp"
#include "brand/mockup_json.hpp"
#include "brand/social_json.hpp"

namespace veltro::commands {

namespace {

// One part of the kit copied out on the blocking pool; the kit's handle is
// released there, and the reply is written from the copy.
template <class T, class Pick>
tl::expected<T, Rejection> copy_from_kit(App& app, shell::Runtime& runtime, Pick pick) {
  auto copied = runtime
                    .spawn_blocking([&app, pick]() -> Result<T> {
                      auto kit = load_brand_kit(app);
                      if (!kit) return fail(kit.error());
                      return pick(**kit);
                    })
                    .join();
  if (!copied) return reject(new_internal_error("Aufgabe abgebrochen: " + copied.error()));
  if (!*copied) return reject(copied->error());
  return std::move(**copied);
}

}  // namespace

Reply brand_get(App& app, shell::Runtime& runtime) {
  auto brand = copy_from_kit<brand::Brand>(app, runtime, [](const brand::BrandKit& kit) { return kit.brand; });
  if (!brand) return tl::unexpected(std::move(brand.error()));
  json::Writer w;
  brand::write_brand(w, *brand);
  return w.take();
}

Reply mockup_templates_list(App& app, shell::Runtime& runtime) {
  auto list = copy_from_kit<std::vector<brand::MockupTemplate>>(
      app, runtime, [](const brand::BrandKit& kit) { return kit.mockup_templates; });
  if (!list) return tl::unexpected(std::move(list.error()));
  json::Writer w;
  brand::write_mockup_templates(w, *list);
  return w.take();
}

Reply social_templates_list(App& app, shell::Runtime& runtime) {
  auto list = copy_from_kit<std::vector<brand::SocialTemplate>>(
      app, runtime, [](const brand::BrandKit& kit) { return kit.social_templates; });
  if (!list) return tl::unexpected(std::move(list.error()));
  json::Writer w;
  brand::write_social_templates(w, *list);
  return w.take();
}

Reply templates_list(App& app, shell::Runtime& runtime) {
  auto listed = runtime.spawn_blocking([&app] { return load_project_templates(app); }).join();
  if (!listed) return reject(new_internal_error("Aufgabe abgebrochen: " + listed.error()));
  json::Writer w;
  w.begin_array();
  for (const auto& t : *listed) templates::write_template_summary(w, t);
  w.end_array();
  return w.take();
}

Reply mockup_check(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto handle_id = read_request("mockup_check", req_json, read_mockup_check_req);
  if (!handle_id) return tl::unexpected(std::move(handle_id.error()));
  auto joined =
      runtime.spawn_blocking([&app, &handle_id] { return check_mockup_source(app, *handle_id); }).join();
  if (!joined) return reject(new_internal_error("Aufgabe abgebrochen: " + joined.error()));
  if (!*joined) return reject(joined->error());
  return road_check_json(**joined);
}

}  // namespace veltro::commands
