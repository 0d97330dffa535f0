#include "settings/commands.hpp"

#include <cerrno>
#include <random>
#include <system_error>

#include "error/convert.hpp"
#include "paths/names.hpp"
#include "platform/platform.hpp"
#include "settings/record.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

constexpr std::string_view kProbeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kProbeRandomChars = 6;

std::string probe_name() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kProbeAlphabet.size() - 1);
  std::string name(kWriteProbePrefix);
  for (std::size_t i = 0; i < kProbeRandomChars; ++i) name.push_back(kProbeAlphabet[pick(engine)]);
  return name;
}

bool has_parent_component(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace

Settings settings_get(const SettingsStore& store, const std::optional<std::filesystem::path>& home) {
  return settings_view(store.snapshot(), home);
}

Settings settings_get(const SettingsStore& store) { return settings_get(store, platform::home_dir()); }

Result<Settings> settings_update(SettingsStore& store, const SettingsPatch& patch,
                                 const std::optional<std::filesystem::path>& home) {
  auto updated = store.modify([&](Settings& working) -> Result<void> {
    apply_settings_patch(working, patch);
    return {};
  });
  if (!updated) return fail(std::move(updated.error()));
  return settings_view(*updated, home);
}

Result<Settings> settings_update(SettingsStore& store, const SettingsPatch& patch) {
  return settings_update(store, patch, platform::home_dir());
}

json::ReadResult<SettingsChooseDirReq> read_settings_choose_dir_req(json::Reader& reader) {
  static constexpr std::string_view kNames[] = {"which"};
  static constexpr bool kOptional[] = {false};
  SettingsChooseDirReq req;
  auto done = settings_detail::read_record(reader, settings_detail::RecordMode::Document,
                                           {"struct SettingsChooseDirReq", kNames, kOptional},
                                           [&](json::Reader& r, std::size_t) -> json::ReadResult<void> {
                                             auto which = r.read_variant({"programsDir", "projectsDir"});
                                             if (!which) return json::read_fail(which.error());
                                             req.which = static_cast<SettingsDirKind>(*which);
                                             return {};
                                           });
  if (!done) return json::read_fail(done.error());
  return req;
}

json::ReadResult<SettingsChooseDirReq> parse_settings_choose_dir_req(std::string_view text) {
  return json::read_document(text, [](json::Reader& reader) { return read_settings_choose_dir_req(reader); });
}

std::string_view choose_dir_title(SettingsDirKind which) {
  return which == SettingsDirKind::ProgramsDir ? "Ordner für Programme wählen" : "Ordner für Projekte wählen";
}

tl::expected<void, IoError> probe_writable(const std::filesystem::path& dir) {
  for (std::size_t attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    const std::filesystem::path probe = dir / probe_name();
    const int fd = open_file_create_new(probe);
    if (fd < 0) {
      // A file of that name is never opened; another name is drawn.
      if (errno == EEXIST) continue;
      return tl::unexpected(io_error_write(dir, OsError::last_errno()));
    }
    // Closed first: Windows removes no open file. A failed removal leaves the
    // probe behind; the folder is still writable.
    close_fd(fd);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return {};
  }
  return tl::unexpected(
      io_error_write(dir, OsError::custom(OsErrorKind::AlreadyExists, "too many probe files exist")));
}

Result<Settings> apply_chosen_dir(SettingsStore& store, SettingsDirKind which,
                                  const std::filesystem::path& chosen,
                                  const std::optional<std::filesystem::path>& home) {
  std::error_code ec;
  const auto status = std::filesystem::status(chosen, ec);
  if (ec || !std::filesystem::is_directory(status)) return fail(invalid_input_error("path", "kein Ordner"));
  if (has_parent_component(chosen)) return fail(CoreError{RelPathError::ParentTraversal});
  // The system folders of the system we run on: the Windows list alone would
  // let /usr or /etc through on Linux.
  if (is_system_dir(chosen, host_os(), collect_system_dirs().program_files)) {
    return fail(invalid_input_error("path", "Systemordner sind nicht erlaubt"));
  }
  if (auto writable = probe_writable(chosen); !writable) return fail(CoreError{std::move(writable.error())});

  const std::string value = path_text(chosen);
  auto updated = store.modify([&](Settings& working) -> Result<void> {
    (which == SettingsDirKind::ProgramsDir ? working.programs_dir : working.projects_dir) = value;
    return {};
  });
  if (!updated) return fail(std::move(updated.error()));
  return settings_view(*updated, home);
}

Result<Settings> apply_chosen_dir(SettingsStore& store, SettingsDirKind which,
                                  const std::filesystem::path& chosen) {
  return apply_chosen_dir(store, which, chosen, platform::home_dir());
}

tl::expected<std::optional<Settings>, AppError> settings_choose_dir(SettingsStore& store,
                                                                    FolderDialog& dialog,
                                                                    SettingsDirKind which) {
  auto picked = dialog.pick_folder(choose_dir_title(which), std::nullopt);
  if (!picked) return tl::unexpected(std::move(picked.error()));
  if (!*picked) return std::optional<Settings>();
  auto view = apply_chosen_dir(store, which, **picked);
  if (!view) return tl::unexpected(to_app_error(view.error()));
  return std::optional<Settings>(std::move(*view));
}

std::string settings_choose_dir_answer_json(const std::optional<Settings>& view) {
  return view ? settings_to_compact_json(*view) : std::string("null");
}

}  // namespace veltro
