/*
 * Converts the settings document between JSON and a Settings value, and builds the default
 * Settings for a fresh start. Reading goes from parse_settings through read_settings into
 * read_record, which turns each key or array position into an index; a lambda per section maps
 * that index to a field, and nested sections run through read_record again in the same strict
 * mode. The writers emit the same members in object form, so name tables, optional flags, index
 * cases and writers have to change together. The first read error ends the whole read and is
 * passed up, and no partly filled Settings is returned.
 */
#include "settings/settings.hpp"

#include "json/optional_text.hpp"
#include "settings/record.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using namespace settings_detail::names;
using settings_detail::read_record;
using settings_detail::RecordMode;
using settings_detail::RecordShape;

// Rewraps the error of a ReadResult that carries a value as a ReadResult<void>, the type
// read_record expects from its field readers. The error itself is passed on unchanged.
json::ReadResult<void> failed(const json::ReadError& error) { return json::read_fail(error); }

// Overloads of read_into are picked by the type of the target field, so changing a field's type
// also changes how its JSON value is read. The target is assigned after the read has succeeded; a
// failed read leaves it as it was.
json::ReadResult<void> read_into(json::Reader& reader, std::string& out) {
  auto text = reader.read_string();
  if (!text) return failed(text.error());
  out = std::move(*text);
  return {};
}

// Accepts null as well as text. This covers a key that is present with the value null; a key that
// is absent never gets here and is governed by the optional flag of its section.
json::ReadResult<void> read_into(json::Reader& reader, std::optional<std::string>& out) {
  auto is_null = reader.take_null();
  if (!is_null) return failed(is_null.error());
  // The null has been consumed at this point, so returning without another read leaves the reader
  // at the next member.
  if (*is_null) {
    out.reset();
    return {};
  }
  auto text = reader.read_string();
  if (!text) return failed(text.error());
  out = std::move(*text);
  return {};
}

json::ReadResult<void> read_into(json::Reader& reader, bool& out) {
  auto value = reader.read_bool();
  if (!value) return failed(value.error());
  out = *value;
  return {};
}

json::ReadResult<void> read_into(json::Reader& reader, std::uint8_t& out) {
  auto value = reader.read_u8();
  if (!value) return failed(value.error());
  out = *value;
  return {};
}

json::ReadResult<void> read_into(json::Reader& reader, std::uint32_t& out) {
  auto value = reader.read_u32();
  if (!value) return failed(value.error());
  out = *value;
  return {};
}

// Same null handling as for optional text: null clears the field, anything else must read as a
// number. An engaged 0.0 stays distinct from no value.
json::ReadResult<void> read_into(json::Reader& reader, std::optional<double>& out) {
  auto is_null = reader.take_null();
  if (!is_null) return failed(is_null.error());
  if (*is_null) {
    out.reset();
    return {};
  }
  auto value = reader.read_f64();
  if (!value) return failed(value.error());
  out = *value;
  return {};
}

// E is deduced from the target field, so the field's enum type selects which read_settings_enum is
// used.
template <class E>
json::ReadResult<void> read_enum_into(json::Reader& reader, E& out) {
  auto value = read_settings_enum<E>(reader);
  if (!value) return failed(value.error());
  out = *value;
  return {};
}

// Replaces the whole list: an empty array gives an empty vector, while order and repeated entries
// are kept. Items collect in a local vector, so an error at the third string does not leave the
// first two in the target.
json::ReadResult<void> read_into(json::Reader& reader, std::vector<std::string>& out) {
  if (auto begun = reader.begin_array("a sequence"); !begun) return begun;
  std::vector<std::string> items;
  while (true) {
    auto more = reader.has_next();
    if (!more) return failed(more.error());
    if (!*more) break;
    auto text = reader.read_string();
    if (!text) return failed(text.error());
    items.push_back(std::move(*text));
  }
  out = std::move(items);
  return {};
}

// Reads an object with free keys, so unlike in read_record no key is unknown and a repeated one is
// no error. The entries end up sorted by key, and the order in the input is lost.
json::ReadResult<void> read_into(json::Reader& reader, std::map<std::string, std::string>& out) {
  if (auto begun = reader.begin_object("a map"); !begun) return begun;
  std::map<std::string, std::string> entries;
  while (true) {
    // Two layers to check: an empty result is a read error, an engaged result holding nullopt is
    // the end of the object. The key text itself is therefore **key.
    auto key = reader.next_key();
    if (!key) return failed(key.error());
    if (!*key) break;
    auto text = reader.read_string();
    if (!text) return failed(text.error());
    // A key given twice keeps the later value.
    entries.insert_or_assign(std::move(**key), std::move(*text));
  }
  out = std::move(entries);
  return {};
}

// --- Section readers ---------------------------------------------------------

constexpr std::string_view kUpdatesNames[] = {"frequency", "lastCheckAt"};
// Runs parallel to kUpdatesNames: the flag at an index belongs to the name at that index. Here
// lastCheckAt may be missing and then keeps its default, while a missing frequency fails the read.
constexpr bool kUpdatesOptional[] = {false, true};

json::ReadResult<UpdatesSettings> read_updates(json::Reader& reader) {
  UpdatesSettings out;
  auto done =
      read_record(reader, RecordMode::Document, {"struct UpdatesSettings", kUpdatesNames, kUpdatesOptional},
                  [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                    // Index 0 is frequency; the one other index read_record can pass is 1,
                    // lastCheckAt.
                    if (i == 0) return read_enum_into(r, out.frequency);
                    return read_into(r, out.last_check_at);
                  });
  if (!done) return json::read_fail(done.error());
  return out;
}

constexpr bool kCatalogOptional[] = {false};

// With a single member the index can only be 0, so the lambda ignores it.
json::ReadResult<CatalogSettings> read_catalog(json::Reader& reader) {
  CatalogSettings out;
  auto done =
      read_record(reader, RecordMode::Document, {"struct CatalogSettings", kCatalogNames, kCatalogOptional},
                  [&](json::Reader& r, std::size_t) { return read_into(r, out.auto_refresh); });
  if (!done) return json::read_fail(done.error());
  return out;
}

constexpr bool kDownloadOptional[] = {false, false};

json::ReadResult<DownloadSettings> read_downloads(json::Reader& reader) {
  DownloadSettings out;
  auto done = read_record(reader, RecordMode::Document,
                          {"struct DownloadSettings", kDownloadsNames, kDownloadOptional},
                          [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                            if (i == 0) return read_into(r, out.keep_cache);
                            return read_into(r, out.max_parallel);
                          });
  if (!done) return json::read_fail(done.error());
  return out;
}

// Both members are required, so a document whose linux section lacks graphicsCompat is rejected as
// a whole rather than filled with a default.
constexpr bool kLinuxOptional[] = {false, false};

json::ReadResult<LinuxSettings> read_linux(json::Reader& reader) {
  LinuxSettings out;
  auto done = read_record(reader, RecordMode::Document, {"struct LinuxSettings", kLinuxNames, kLinuxOptional},
                          [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                            if (i == 0) return read_enum_into(r, out.app_image_mode);
                            return read_into(r, out.graphics_compat);
                          });
  if (!done) return json::read_fail(done.error());
  return out;
}

constexpr bool kProfileOptional[] = {false};

json::ReadResult<ProfileSettings> read_profile(json::Reader& reader) {
  ProfileSettings out;
  auto done =
      read_record(reader, RecordMode::Document, {"struct ProfileSettings", kProfileNames, kProfileOptional},
                  [&](json::Reader& r, std::size_t) { return read_into(r, out.display_name); });
  if (!done) return json::read_fail(done.error());
  return out;
}

// The order matters to read_surround, which treats index 0 as paper and the other one as ink.
constexpr std::string_view kSurroundNames[] = {"paper", "ink"};
constexpr bool kSurroundOptional[] = {false, false};

// The single true is at index 6, calibrationPxPerMm. Inserting a name earlier in kUiNames shifts
// it, so the flag has to move along.
constexpr bool kUiOptional[] = {false, false, false, false, false, false, true, false, false};

// The case numbers are positions in kUiNames. The key "zoomPercent" is entry 3, so read_record
// passes 3 and the value lands in zoom_percent; "shortcutOverrides" is entry 8 and falls to the
// default branch. A name appended to the table without its own case would be read into
// shortcut_overrides too.
json::ReadResult<UiPreferences> read_ui(json::Reader& reader) {
  UiPreferences out;
  auto done = read_record(reader, RecordMode::Document, {"struct UiPreferences", kUiNames, kUiOptional},
                          [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                            switch (i) {
                              case 0:
                                return read_enum_into(r, out.theme);
                              case 1:
                                return read_enum_into(r, out.density);
                              case 2:
                                return read_enum_into(r, out.motion);
                              case 3:
                                return read_into(r, out.zoom_percent);
                              case 4:
                                return read_enum_into(r, out.measure_color);
                              // Surround is a record of its own with both parts required, so it is
                              // assigned as a unit after paper and ink have been read.
                              case 5: {
                                auto surround = read_surround(r);
                                if (!surround) return failed(surround.error());
                                out.surround = *surround;
                                return {};
                              }
                              case 6:
                                return read_into(r, out.calibration_px_per_mm);
                              case 7:
                                return read_into(r, out.single_key_shortcuts);
                              default:
                                return read_into(r, out.shortcut_overrides);
                            }
                          });
  if (!done) return json::read_fail(done.error());
  return out;
}

// Only updatedAt, the last entry, may be missing from the object form.
constexpr bool kOnboardingOptional[] = {false, false, false, false, true};

json::ReadResult<OnboardingState> read_onboarding(json::Reader& reader) {
  OnboardingState out;
  auto done = read_record(reader, RecordMode::Document,
                          {"struct OnboardingState", kOnboardingNames, kOnboardingOptional},
                          [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                            switch (i) {
                              case 0:
                                return read_enum_into(r, out.status);
                              case 1:
                                return read_into(r, out.step);
                              case 2:
                                return read_into(r, out.selected_programs);
                              case 3:
                                return read_into(r, out.apply_setup);
                              default:
                                return read_into(r, out.updated_at);
                            }
                          });
  if (!done) return json::read_fail(done.error());
  return out;
}

// The order also defines the array form, which needs all 11 values, with null standing in for an
// absent libraryRoot. An array that stops after 10 fails with "invalid length 10, expected struct
// Settings with 11 elements".
constexpr std::string_view kSettingsNames[] = {"schemaVersion", "updates",     "catalog",   "programsDir",
                                               "projectsDir",   "libraryRoot", "downloads", "linux",
                                               "profile",       "ui",          "onboarding"};
// The true at index 5 belongs to libraryRoot; all other top-level keys must be present in the
// object form.
constexpr bool kSettingsOptional[] = {false, false, false, false, false, true,
                                      false, false, false, false, false};

// Fits a reader that returns a section by value to the void result a field reader must give. The
// section is moved into place once it is complete.
template <class T, class F>
json::ReadResult<void> read_section(json::Reader& reader, T& out, F&& read) {
  auto value = read(reader);
  if (!value) return failed(value.error());
  out = std::move(*value);
  return {};
}

// --- Writers -------------------------------------------------------------------

template <class E>
void write_enum(json::Writer& w, std::string_view key, E value) {
  // For a written document to load again, this text must be one that read_settings_enum accepts
  // for the same enum.
  w.key(key).string(settings_enum_text(value));
}

}  // namespace

// Builds the path text without creating the folder. An empty data_dir yields the relative path
// "programs".
std::string default_programs_dir(const std::filesystem::path& data_dir) {
  return path_text(data_dir / "programs");
}

// The result is stored in the settings as projectsDir, so changing these folder names affects
// newly built defaults and not documents that already hold a path.
std::string default_projects_dir(const std::filesystem::path& documents_dir) {
  return path_text(documents_dir / "Veltro Studio" / "Projekte");
}

// Sets the two values that depend on the given folders; the rest keeps what a default-constructed
// Settings holds, library_root included.
Settings default_settings(const std::filesystem::path& data_dir, const std::filesystem::path& documents_dir) {
  Settings settings;
  settings.programs_dir = default_programs_dir(data_dir);
  settings.projects_dir = default_projects_dir(documents_dir);
  return settings;
}

json::ReadResult<Surround> read_surround(json::Reader& reader) {
  Surround out;
  auto done = read_record(
      reader, RecordMode::Document, {"struct Surround", kSurroundNames, kSurroundOptional},
      [&](json::Reader& r, std::size_t i) { return read_enum_into(r, i == 0 ? out.paper : out.ink); });
  if (!done) return json::read_fail(done.error());
  return out;
}

// Reads one settings value from the reader's current position. The cases follow kSettingsNames,
// with onboarding, index 10, in the default branch. The schema version is stored as read, without
// being compared with anything here, and the folder texts are likewise taken over unchanged.
json::ReadResult<Settings> read_settings(json::Reader& reader) {
  Settings out;
  auto done =
      read_record(reader, RecordMode::Document, {"struct Settings", kSettingsNames, kSettingsOptional},
                  [&](json::Reader& r, std::size_t i) -> json::ReadResult<void> {
                    switch (i) {
                      case 0:
                        return read_into(r, out.schema_version);
                      case 1:
                        return read_section(r, out.updates, read_updates);
                      case 2:
                        return read_section(r, out.catalog, read_catalog);
                      case 3:
                        return read_into(r, out.programs_dir);
                      case 4:
                        return read_into(r, out.projects_dir);
                      case 5:
                        return read_into(r, out.library_root);
                      case 6:
                        return read_section(r, out.downloads, read_downloads);
                      case 7:
                        return read_section(r, out.linux_settings, read_linux);
                      case 8:
                        return read_section(r, out.profile, read_profile);
                      case 9:
                        return read_section(r, out.ui, read_ui);
                      default:
                        return read_section(r, out.onboarding, read_onboarding);
                    }
                  });
  if (!done) return json::read_fail(done.error());
  return out;
}

json::ReadResult<Settings> parse_settings(std::string_view text) {
  return json::read_document(text, [](json::Reader& reader) { return read_settings(reader); });
}

// Writes just the object, so inside another object the caller must write the key first. Leaving
// out a member here, other than calibrationPxPerMm, would make read_ui reject the document for a
// missing field.
void write_ui_preferences(json::Writer& w, const UiPreferences& ui) {
  w.begin_object();
  write_enum(w, "theme", ui.theme);
  write_enum(w, "density", ui.density);
  write_enum(w, "motion", ui.motion);
  w.member("zoomPercent", ui.zoom_percent);
  write_enum(w, "measureColor", ui.measure_color);
  w.key("surround").begin_object();
  write_enum(w, "paper", ui.surround.paper);
  write_enum(w, "ink", ui.surround.ink);
  w.end_object();
  w.key("calibrationPxPerMm");
  // Both no calibration and a value that is not finite come out as null, which read_ui turns back
  // into nullopt. Such a number therefore does not survive a save and load.
  if (ui.calibration_px_per_mm) {
    w.number(*ui.calibration_px_per_mm);  // not finite: null
  } else {
    w.null();
  }
  w.member("singleKeyShortcuts", ui.single_key_shortcuts);
  w.key("shortcutOverrides").begin_object();
  // The map iterates in key order, so equal maps give the same text however they were filled.
  for (const auto& [key, value] : ui.shortcut_overrides) w.member(key, value);
  w.end_object();
  w.end_object();
}

void write_onboarding_state(json::Writer& w, const OnboardingState& onboarding) {
  w.begin_object();
  write_enum(w, "status", onboarding.status);
  w.member("step", onboarding.step);
  w.key("selectedPrograms").begin_array();
  for (const auto& program : onboarding.selected_programs) w.string(program);
  w.end_array();
  w.member("applySetup", onboarding.apply_setup);
  // Absence needs no special care on reading: updatedAt is flagged optional and its reader also
  // takes null.
  json::write_optional_member(w, "updatedAt", onboarding.updated_at);
  w.end_object();
}

// Emits the members in the order of kSettingsNames. A new required member needs its name, flag,
// read case and writer together, and documents saved before it existed would then fail to load, so
// such a member has to be optional if they must stay readable.
void write_settings(json::Writer& w, const Settings& s) {
  w.begin_object();
  w.member("schemaVersion", s.schema_version);
  w.key("updates").begin_object();
  write_enum(w, "frequency", s.updates.frequency);
  json::write_optional_member(w, "lastCheckAt", s.updates.last_check_at);
  w.end_object();
  w.key("catalog").begin_object().member("autoRefresh", s.catalog.auto_refresh).end_object();
  w.member("programsDir", s.programs_dir);
  w.member("projectsDir", s.projects_dir);
  json::write_optional_member(w, "libraryRoot", s.library_root);
  w.key("downloads").begin_object();
  w.member("keepCache", s.downloads.keep_cache);
  w.member("maxParallel", s.downloads.max_parallel);
  w.end_object();
  w.key("linux").begin_object();
  write_enum(w, "appImageMode", s.linux_settings.app_image_mode);
  w.member("graphicsCompat", s.linux_settings.graphics_compat);
  w.end_object();
  w.key("profile").begin_object().member("displayName", s.profile.display_name).end_object();
  // The key has to come directly before the call, because write_ui_preferences supplies the value
  // alone; the same holds for onboarding below.
  w.key("ui");
  write_ui_preferences(w, s.ui);
  w.key("onboarding");
  write_onboarding_state(w, s.onboarding);
  w.end_object();
}

// Differs from the compact form in the writer style alone; both go through write_settings and hold
// the same members in the same order.
std::string settings_to_pretty_json(const Settings& settings) {
  json::Writer writer(json::Style::Pretty);
  write_settings(writer, settings);
  return writer.take();
}

std::string settings_to_compact_json(const Settings& settings) {
  json::Writer writer(json::Style::Compact);
  write_settings(writer, settings);
  return writer.take();
}

// Gives a two-element array, the ui object first and the onboarding object second, with no keys to
// tell them apart, so the order is part of the format. Changes in other sections do not alter this
// text. It is not a document that parse_settings accepts.
std::string ui_and_onboarding_compact_json(const Settings& settings) {
  json::Writer writer(json::Style::Compact);
  writer.begin_array();
  write_ui_preferences(writer, settings.ui);
  write_onboarding_state(writer, settings.onboarding);
  writer.end_array();
  return writer.take();
}

}  // namespace veltro
