#pragma once

// The core operations behind the settings commands. Each answers with the
// settings view (folders shortened for display); the command layer writes it
// with settings_to_compact_json and turns failures into AppError.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "settings/patch.hpp"
#include "settings/settings.hpp"
#include "settings/store.hpp"

namespace veltro {

// settings_get: the view of a snapshot. Never fails.
Settings settings_get(const SettingsStore& store);
Settings settings_get(const SettingsStore& store, const std::optional<std::filesystem::path>& home);

// settings_update: one transaction under the write lock (copy, apply,
// validate, save, swap). A rejected patch changes nothing, in memory or on
// disk. The file is rewritten also when nothing changed.
Result<Settings> settings_update(SettingsStore& store, const SettingsPatch& patch);
Result<Settings> settings_update(SettingsStore& store, const SettingsPatch& patch,
                                 const std::optional<std::filesystem::path>& home);

// --- Choosing the programs and projects folders ------------------------------

enum class SettingsDirKind : std::uint8_t { ProgramsDir, ProjectsDir };

struct SettingsChooseDirReq {
  SettingsDirKind which = SettingsDirKind::ProgramsDir;
  bool operator==(const SettingsChooseDirReq&) const = default;
};

// {"which": "programsDir" | "projectsDir"} or ["programsDir"]; unknown keys skipped.
json::ReadResult<SettingsChooseDirReq> read_settings_choose_dir_req(json::Reader& reader);
json::ReadResult<SettingsChooseDirReq> parse_settings_choose_dir_req(std::string_view text);

// "Ordner für Programme wählen" / "Ordner für Projekte wählen".
std::string_view choose_dir_title(SettingsDirKind which);

// The probe file name is this prefix plus six random [A-Za-z0-9].
inline constexpr std::string_view kWriteProbePrefix = ".veltro-write-test-";

// The system's folder picker. The GTK dialog implements it in the shell;
// tests use a fake.
class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // The chosen folder exactly as the dialog gives it, nothing when the user
  // closed it without a choice, or the dialog's own failure.
  virtual tl::expected<std::optional<std::filesystem::path>, AppError> pick_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) = 0;
};

// The checks and the change for a chosen folder, in this order: an existing
// folder (links followed) else "kein Ordner"; no ".." component; not a system
// folder of the running system; a probe file can be created (IoError write
// with the folder otherwise). Then the setting is changed like every writer
// does. No lock is held during the checks.
Result<Settings> apply_chosen_dir(SettingsStore& store, SettingsDirKind which,
                                  const std::filesystem::path& chosen);
Result<Settings> apply_chosen_dir(SettingsStore& store, SettingsDirKind which,
                                  const std::filesystem::path& chosen,
                                  const std::optional<std::filesystem::path>& home);

// settings_choose_dir: opens the dialog with the title of `which` (no start
// folder), answers nothing when the user chose nothing, else runs
// apply_chosen_dir. Failures come back as the command error.
tl::expected<std::optional<Settings>, AppError> settings_choose_dir(SettingsStore& store,
                                                                    FolderDialog& dialog,
                                                                    SettingsDirKind which);

// The answer of settings_choose_dir: the compact view, or null when the
// user chose nothing.
std::string settings_choose_dir_answer_json(const std::optional<Settings>& view);

// True when the folder accepts a new file (the probe is created and removed).
tl::expected<void, IoError> probe_writable(const std::filesystem::path& dir);

}  // namespace veltro
