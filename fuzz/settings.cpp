// settings.json: any text either loads or is set aside for the defaults; what
// loads passes the rules, and saving it reads back as the same settings.

#include "fuzz_support.hpp"
#include "paths/app_paths.hpp"
#include "settings/settings.hpp"
#include "settings/store.hpp"

using namespace veltro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  if (auto parsed = parse_settings(text)) {
    const bool valid = validate_settings(*parsed).has_value();
    auto again = parse_settings(settings_to_pretty_json(*parsed));
    // This check aborts on failure, so the next line can dereference the second parse without
    // testing it again.
    fuzz::check(again.has_value(), "saved settings do not read back");
    fuzz::check(*again == *parsed, "saved settings read back changed");
    // The compact form is compared with the first parse, not with the pretty copy, so each writer
    // is tested on its own.
    auto compact = parse_settings(settings_to_compact_json(*parsed));
    fuzz::check(compact.has_value() && *compact == *parsed, "compact settings read back changed");
    (void)valid;
  }

  const auto dir = fuzz::scratch().fresh("settings");
  // The folders set here all lie in this input's scratch folder, which keeps the loader away from
  // the user's real settings.
  AppPaths paths;
  paths.data_dir = dir / "data";
  paths.config_dir = dir / "config";
  paths.cache_dir = dir / "cache";
  paths.logs_dir = dir / "logs";
  paths.documents_dir = dir / "documents";
  paths.home_dir = dir;
  paths.resource_dir = dir / "resources";
  fuzz::Scratch::write(paths.config_dir / "settings.json", text);
  const LoadedSettings loaded = load_settings(paths);
  // This must hold for refused text as well: whatever the loader settled on, the snapshot of its
  // store has to pass validation.
  fuzz::check(validate_settings(loaded.store.snapshot()).has_value(), "loaded settings break the rules");
  return 0;
}
