#include "settings/patch.hpp"

#include "json/read_values.hpp"
#include "settings/record.hpp"

namespace veltro {

namespace {

using namespace settings_detail::names;
using settings_detail::read_record;
using settings_detail::RecordMode;
using settings_detail::RecordShape;

using Done = json::ReadResult<void>;

Done failed(const json::ReadError& error) { return json::read_fail(error); }

// Reads one value with `read`; null keeps the field.
template <class T, class F>
Done read_keep(json::Reader& reader, std::optional<T>& out, F&& read) {
  auto is_null = reader.take_null();
  if (!is_null) return failed(is_null.error());
  if (*is_null) {
    out.reset();
    return {};
  }
  auto value = read(reader);
  if (!value) return failed(value.error());
  out = std::move(*value);
  return {};
}

// Reads one value with `read`; null clears the field.
template <class T, class F>
Done read_clearable(json::Reader& reader, std::optional<std::optional<T>>& out, F&& read) {
  auto is_null = reader.take_null();
  if (!is_null) return failed(is_null.error());
  if (*is_null) {
    out.emplace(std::nullopt);
    return {};
  }
  auto value = read(reader);
  if (!value) return failed(value.error());
  out.emplace(std::move(*value));
  return {};
}

const auto kBool = [](json::Reader& r) { return r.read_bool(); };
const auto kU8 = [](json::Reader& r) { return r.read_u8(); };
const auto kU32 = [](json::Reader& r) { return r.read_u32(); };
const auto kF64 = [](json::Reader& r) { return r.read_f64(); };
const auto kString = [](json::Reader& r) { return r.read_string(); };

template <class E>
json::ReadResult<E> read_enum(json::Reader& reader) {
  return read_settings_enum<E>(reader);
}

json::ReadResult<std::map<std::string, std::string>> read_string_map(json::Reader& reader) {
  if (auto begun = reader.begin_object("a map"); !begun) return json::read_fail(begun.error());
  std::map<std::string, std::string> entries;
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    auto text = reader.read_string();
    if (!text) return json::read_fail(text.error());
    entries.insert_or_assign(std::move(**key), std::move(*text));
  }
  return entries;
}

// Every patch field may be missing; Patch mode does not look at this.
constexpr bool kAllOptional[] = {true, true, true, true, true, true, true, true, true};

template <class T, std::size_t N, class F>
json::ReadResult<T> read_patch_record(json::Reader& reader, std::string_view expecting,
                                      const std::string_view (&names)[N], F&& read_field) {
  T out;
  const RecordShape shape{expecting, names, std::span<const bool>(kAllOptional, N)};
  auto done = read_record(reader, RecordMode::Patch, shape,
                          [&](json::Reader& r, std::size_t i) { return read_field(r, i, out); });
  if (!done) return json::read_fail(done.error());
  return out;
}

constexpr std::string_view kUpdatesNames[] = {"frequency"};
constexpr std::string_view kPatchNames[] = {"updates", "catalog", "downloads", "linux",
                                            "profile", "ui",      "onboarding"};

json::ReadResult<UpdatesPatch> read_updates(json::Reader& reader) {
  return read_patch_record<UpdatesPatch>(reader, "struct UpdatesPatch", kUpdatesNames,
                                         [](json::Reader& r, std::size_t, UpdatesPatch& p) {
                                           return read_keep(r, p.frequency, read_enum<UpdateFrequency>);
                                         });
}

json::ReadResult<CatalogPatch> read_catalog(json::Reader& reader) {
  return read_patch_record<CatalogPatch>(
      reader, "struct CatalogPatch", kCatalogNames,
      [](json::Reader& r, std::size_t, CatalogPatch& p) { return read_keep(r, p.auto_refresh, kBool); });
}

json::ReadResult<DownloadsPatch> read_downloads(json::Reader& reader) {
  return read_patch_record<DownloadsPatch>(reader, "struct DownloadsPatch", kDownloadsNames,
                                           [](json::Reader& r, std::size_t i, DownloadsPatch& p) {
                                             if (i == 0) return read_keep(r, p.keep_cache, kBool);
                                             return read_keep(r, p.max_parallel, kU8);
                                           });
}

json::ReadResult<LinuxPatch> read_linux(json::Reader& reader) {
  return read_patch_record<LinuxPatch>(reader, "struct LinuxPatch", kLinuxNames,
                                       [](json::Reader& r, std::size_t i, LinuxPatch& p) {
                                         if (i == 0)
                                           return read_keep(r, p.app_image_mode, read_enum<AppImageMode>);
                                         return read_keep(r, p.graphics_compat, kBool);
                                       });
}

json::ReadResult<ProfilePatch> read_profile(json::Reader& reader) {
  return read_patch_record<ProfilePatch>(
      reader, "struct ProfilePatch", kProfileNames,
      [](json::Reader& r, std::size_t, ProfilePatch& p) { return read_keep(r, p.display_name, kString); });
}

json::ReadResult<UiPreferencesPatch> read_ui(json::Reader& reader) {
  return read_patch_record<UiPreferencesPatch>(
      reader, "struct UiPreferencesPatch", kUiNames,
      [](json::Reader& r, std::size_t i, UiPreferencesPatch& p) {
        switch (i) {
          case 0:
            return read_keep(r, p.theme, read_enum<Theme>);
          case 1:
            return read_keep(r, p.density, read_enum<Density>);
          case 2:
            return read_keep(r, p.motion, read_enum<Motion>);
          case 3:
            return read_keep(r, p.zoom_percent, kU32);
          case 4:
            return read_keep(r, p.measure_color, read_enum<MeasureColor>);
          case 5:
            return read_keep(r, p.surround, read_surround);
          case 6:
            return read_clearable(r, p.calibration_px_per_mm, kF64);
          case 7:
            return read_keep(r, p.single_key_shortcuts, kBool);
          default:
            return read_keep(r, p.shortcut_overrides, read_string_map);
        }
      });
}

json::ReadResult<OnboardingPatch> read_onboarding(json::Reader& reader) {
  return read_patch_record<OnboardingPatch>(reader, "struct OnboardingPatch", kOnboardingNames,
                                            [](json::Reader& r, std::size_t i, OnboardingPatch& p) {
                                              switch (i) {
                                                case 0:
                                                  return read_keep(r, p.status, read_enum<OnboardingStatus>);
                                                case 1:
                                                  return read_keep(r, p.step, kU32);
                                                case 2:
                                                  return read_keep(r, p.selected_programs, json::read_strings);
                                                case 3:
                                                  return read_keep(r, p.apply_setup, kBool);
                                                default:
                                                  return read_clearable(r, p.updated_at, kString);
                                              }
                                            });
}

template <class T>
void set_if(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}

}  // namespace

json::ReadResult<SettingsPatch> read_settings_patch(json::Reader& reader) {
  return read_patch_record<SettingsPatch>(reader, "struct SettingsPatch", kPatchNames,
                                          [](json::Reader& r, std::size_t i, SettingsPatch& p) {
                                            switch (i) {
                                              case 0:
                                                return read_keep(r, p.updates, read_updates);
                                              case 1:
                                                return read_keep(r, p.catalog, read_catalog);
                                              case 2:
                                                return read_keep(r, p.downloads, read_downloads);
                                              case 3:
                                                return read_keep(r, p.linux_patch, read_linux);
                                              case 4:
                                                return read_keep(r, p.profile, read_profile);
                                              case 5:
                                                return read_keep(r, p.ui, read_ui);
                                              default:
                                                return read_keep(r, p.onboarding, read_onboarding);
                                            }
                                          });
}

json::ReadResult<SettingsPatch> parse_settings_patch(std::string_view text) {
  return json::read_document(text, [](json::Reader& reader) { return read_settings_patch(reader); });
}

void apply_settings_patch(Settings& s, const SettingsPatch& patch) {
  if (const auto& p = patch.updates) set_if(s.updates.frequency, p->frequency);
  if (const auto& p = patch.catalog) set_if(s.catalog.auto_refresh, p->auto_refresh);
  if (const auto& p = patch.downloads) {
    set_if(s.downloads.keep_cache, p->keep_cache);
    set_if(s.downloads.max_parallel, p->max_parallel);
  }
  if (const auto& p = patch.linux_patch) {
    set_if(s.linux_settings.app_image_mode, p->app_image_mode);
    set_if(s.linux_settings.graphics_compat, p->graphics_compat);
  }
  if (const auto& p = patch.profile) set_if(s.profile.display_name, p->display_name);
  if (const auto& p = patch.ui) {
    set_if(s.ui.theme, p->theme);
    set_if(s.ui.density, p->density);
    set_if(s.ui.motion, p->motion);
    set_if(s.ui.zoom_percent, p->zoom_percent);
    set_if(s.ui.measure_color, p->measure_color);
    set_if(s.ui.surround, p->surround);
    set_if(s.ui.calibration_px_per_mm, p->calibration_px_per_mm);
    set_if(s.ui.single_key_shortcuts, p->single_key_shortcuts);
    set_if(s.ui.shortcut_overrides, p->shortcut_overrides);
  }
  if (const auto& p = patch.onboarding) {
    set_if(s.onboarding.status, p->status);
    set_if(s.onboarding.step, p->step);
    set_if(s.onboarding.selected_programs, p->selected_programs);
    set_if(s.onboarding.apply_setup, p->apply_setup);
    set_if(s.onboarding.updated_at, p->updated_at);
  }
}

}  // namespace veltro
