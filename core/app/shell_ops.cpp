/*
 * Turns a reveal request into a path and shows that path in the system's file manager. The reader
 * parses the tagged JSON into a target, the target is resolved against state, projects, library,
 * file handles or fixed folders, and the result is opened or selected through the opener. Lookup
 * failures travel as CoreError and are converted at the end. Failures of the opener become
 * internal errors whose correlation id is also written to the log.
 */
#include "app/shell_ops.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

#include "app/library_read_ops.hpp"
#include "app/programs_ops.hpp"
#include "app/project_ops.hpp"
#include "detect/env.hpp"
#include "detect/text_path.hpp"
#include "error/convert.hpp"
#include "json/tagged_texts.hpp"
#include "projects/visible_path.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

CoreError not_configured() { return CoreError{LibraryError{LibraryError::NotConfigured{}}}; }

// An empty home path means none is known; callers get nullopt instead of an empty path to build
// on.
std::optional<fs::path> home_of(const App& app) {
  if (app.paths.home_dir.empty()) return std::nullopt;
  return app.paths.home_dir;
}

// Stored installations come first as they hold a real path. Only an id not found there costs
// collecting the installations, whose location is text and must be expanded.
Result<fs::path> installation_path(App& app, const std::string& id) {
  // The return type is spelled out because the lambda returns both a path and nullopt. The path is
  // copied, so it outlives the read.
  auto stored = app.state.read([&](const PersistedState& state) -> std::optional<fs::path> {
    for (const auto& installation : state.installations) {
      if (installation.id == id) return installation.path;
    }
    return std::nullopt;
  });
  if (stored) return *stored;
  for (const auto& view : collect_installations(app)) {
    if (view.id != id) continue;
    // Locations that are no path (a flatpak id) or a "~" without a home
    // folder name nothing to show.
    const fs::path expanded = expand_home(view.location, home_of(app));
    // The id has matched by now, so looking further is pointless; leaving the loop ends in
    // NotFound.
    if (expanded.empty() || !expanded.is_absolute()) break;
    return expanded;
  }
  return fail(not_found_error(EntityKind::Installation, id));
}

Result<fs::path> project_folder(App& app, const std::string& project_id) {
  auto project = find_project(app, project_id);
  if (!project) return fail(std::move(project.error()));
  // A remembered project whose folder is gone: say so, rather than let the
  // file manager fail without a reason the page can name.
  if (project->summary.missing) return fail(not_found_error(EntityKind::Project, project_id));
  return project->folder;
}

}  // namespace

json::ReadResult<RevealReq> read_reveal_req(json::Reader& reader) {
  // The one member the request needs; the require_all call at the end turns its absence into an
  // error.
  json::Fields fields{"target"};
  RevealReq req;
  auto members = json::read_members(reader, "struct RevealReq", fields, [&](std::size_t) -> json::ReadResult<void> {
    // These values index the list of member names given to read_tagged_texts, so both must keep
    // the same order: EntryId is 3 and "entryId" is the fourth name.
    enum Member : std::size_t { InstallationId, ProjectId, RelPath, EntryId, HandleId, PackId };
    auto texts = json::read_tagged_texts(
        reader, "internally tagged enum RevealTarget",
        {"installation", "project", "projectFile", "libraryEntry", "libraryRoot", "fileHandle", "logs",
         "printProfiles", "setupBackups"},
        {"installationId", "projectId", "relPath", "entryId", "handleId", "packId"});
    if (!texts) return json::read_fail(texts.error());
    // Fetches one member of the target by its index; each case asks only for those its kind needs.
    auto take = [&](std::size_t member, std::string_view name) {
      return json::take_tagged_text(reader, *texts, member, name);
    };
    // The kind is the position in the list of tags above: "fileHandle" is the sixth, hence case 5.
    // Inserting a tag in the middle shifts the cases after it.
    switch (texts->kind) {
      case 0: {
        auto id = take(InstallationId, "installationId");
        if (!id) return json::read_fail(id.error());
        req.target.v = RevealTarget::Installation{std::move(*id)};
        return {};
      }
      case 1: {
        auto id = take(ProjectId, "projectId");
        if (!id) return json::read_fail(id.error());
        req.target.v = RevealTarget::Project{std::move(*id)};
        return {};
      }
      case 2: {
        // The project id is taken first, so when both members are bad its error is the one
        // reported.
        auto id = take(ProjectId, "projectId");
        if (!id) return json::read_fail(id.error());
        auto rel = take(RelPath, "relPath");
        if (!rel) return json::read_fail(rel.error());
        req.target.v = RevealTarget::ProjectFile{std::move(*id), std::move(*rel)};
        return {};
      }
      case 3: {
        auto id = take(EntryId, "entryId");
        if (!id) return json::read_fail(id.error());
        req.target.v = RevealTarget::LibraryEntry{std::move(*id)};
        return {};
      }
      // Kinds without an id, like this one, take no member and just set the alternative.
      case 4: req.target.v = RevealTarget::LibraryRoot{}; return {};
      case 5: {
        auto id = take(HandleId, "handleId");
        if (!id) return json::read_fail(id.error());
        req.target.v = RevealTarget::FileHandle{std::move(*id)};
        return {};
      }
      case 6: req.target.v = RevealTarget::Logs{}; return {};
      case 7: req.target.v = RevealTarget::PrintProfiles{}; return {};
      // Stands for index 8, "setupBackups". A tag added to the list without its own case would
      // land here and be asked for a packId.
      default: {
        auto id = take(PackId, "packId");
        if (!id) return json::read_fail(id.error());
        req.target.v = RevealTarget::SetupBackups{std::move(*id)};
        return {};
      }
    }
  });
  if (!members) return json::read_fail(members.error());
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

CoreError not_found_error(EntityKind entity, std::string id) { return CoreError{CoreError::NotFound{entity, std::move(id)}}; }

Result<fs::path> ensure_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error code decides, not the return value: create_directories also returns false when the
  // folder already exists, which is fine here.
  if (ec) return fail(CoreError{IoError{IoOp::CreateDir, folder, os_error_from(ec)}});
  return folder;
}

Result<fs::path> reveal_target_path(App& app, const RevealTarget& target) {
  using T = RevealTarget;
  if (const auto* t = std::get_if<T::Installation>(&target.v)) return installation_path(app, t->installation_id);
  if (const auto* t = std::get_if<T::Project>(&target.v)) return project_folder(app, t->project_id);
  if (const auto* t = std::get_if<T::ProjectFile>(&target.v)) {
    auto folder = project_folder(app, t->project_id);
    if (!folder) return folder;
    // The relative path goes through the resolver instead of being appended to the folder, so a
    // path it refuses ends here with its error.
    auto file = projects::resolve_visible_path(*folder, t->rel_path);
    if (!file) return fail(CoreError{std::move(file.error())});
    return std::move(*file);
  }
  if (const auto* t = std::get_if<T::LibraryEntry>(&target.v)) return resolve_entry_path(app, t->entry_id);
  if (std::holds_alternative<T::LibraryRoot>(target.v)) {
    // The root is optional in the settings; without one the answer is NotConfigured and not an
    // empty path.
    const auto root = app.settings.snapshot().library_root;
    if (!root) return fail(not_configured());
    return fs_path_from_text(*root);
  }
  if (const auto* t = std::get_if<T::FileHandle>(&target.v)) {
    auto path = lookup_file_handle(app.file_handles, t->handle_id);
    if (!path) return fail(not_found_error(EntityKind::FileHandle, t->handle_id));
    return std::move(*path);
  }
  if (std::holds_alternative<T::Logs>(target.v)) return ensure_folder(app.paths.logs_dir);
  if (std::holds_alternative<T::PrintProfiles>(target.v)) return ensure_folder(app.paths.data_dir / "catalog");
  // The last alternative, taken without a test. A new target kind needs its own branch above, or
  // std::get throws here.
  const auto& backups = std::get<T::SetupBackups>(target.v);
  bool installed = false;
  // The pack id serves only as a check that the pack is loaded; the folder shown is the same for
  // each pack.
  for (const auto& pack : app.setup_packs->packs) installed = installed || pack.id == backups.pack_id;
  if (!installed) return fail(not_found_error(EntityKind::SetupPack, backups.pack_id));
  return ensure_folder(app.setup_dir / "backups");
}

tl::expected<void, AppError> show_in_file_manager(const fs::path& path, SystemOpener& opener) {
  std::error_code ec;
  // With the error code this does not throw. A missing or unreadable path counts as no folder and
  // goes to reveal_item, whose failure is handled below.
  const bool folder = fs::is_directory(path, ec);
  auto shown = folder ? opener.open_folder(path) : opener.reveal_item(path);
  if (!shown) {
    // The system's own words stay in the log; the page says what failed.
    AppError error = new_internal_error("Im Dateimanager nicht gezeigt: " + shown.error());
    // Relies on new_internal_error filling the Internal alternative; std::get would throw
    // otherwise.
    const auto& internal = std::get<AppError::Internal>(error.v);
    spdlog::warn("{} correlation_id={}", internal.message, internal.correlation_id);
    return tl::unexpected(std::move(error));
  }
  return {};
}

tl::expected<void, AppError> reveal(App& app, const RevealReq& req, SystemOpener& opener) {
  auto path = reveal_target_path(app, req.target);
  if (!path) return tl::unexpected(to_app_error(path.error()));
  return show_in_file_manager(*path, opener);
}

}  // namespace veltro
