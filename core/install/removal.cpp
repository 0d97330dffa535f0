/*
 * Reads the request to remove an installation and does the disk work for it: deleting the
 * installation's folder, marking setups rooted in it as undone, and removing the parent folder
 * once it is empty. The functions share no state; they work from the stored installation or the
 * paths passed in. The parent can only go once the installation's folder is gone, so
 * remove_empty_program_folder belongs after the deletion; called earlier, it leaves the filled
 * parent in place.
 */
#include "install/removal.hpp"

#include <system_error>
#include <utility>

#include "detect/text_path.hpp"
#include "paths/rel_path.hpp"
#include "platform/remove_tree.hpp"
#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kField = "installationId";

bool same_components(const fs::path& a, const fs::path& b) {
  return path_equal_components(fs_path_to_text(a), fs_path_to_text(b), kNativeFlavour);
}

}  // namespace

json::ReadResult<InstallationRemoveReq> read_installation_remove_req(json::Reader& reader) {
  InstallationRemoveReq req;
  // The order here sets the index the callback gets: 0 is the id, 1 the mode.
  json::Fields fields({"installationId", "mode"});
  auto done = json::read_members(reader, "struct InstallationRemoveReq", fields,
                                 [&](std::size_t index) -> json::ReadResult<void> {
                                   if (index == 0) {
                                     auto id = reader.read_string();
                                     if (!id) return json::read_fail(id.error());
                                     req.installation_id = std::move(*id);
                                     return {};
                                   }
                                   // The position in this list is cast straight to RemoveMode, so
                                   // both must keep one order: "deleteFiles" is 0 (DeleteFiles),
                                   // "forget" is 1 (Forget).
                                   auto mode = reader.read_variant({"deleteFiles", "forget"});
                                   if (!mode) return json::read_fail(mode.error());
                                   req.mode = static_cast<RemoveMode>(*mode);
                                   return {};
                                 });
  if (!done) return json::read_fail(done.error());
  // Without this check a request lacking "mode" would pass with the struct's default, Forget.
  if (auto complete = fields.require_all(reader); !complete) return json::read_fail(complete.error());
  return req;
}

Result<void> delete_installation_folder(const StoredInstallation& installation, const RunningProbe& running) {
  const fs::path& folder = installation.path;
  if (!installation.programs_root) {
    return fail(invalid_input_error(kField, "Programmordner der Installation unbekannt"));
  }
  const fs::path& root = *installation.programs_root;
  if (running(folder)) return fail(CoreError{CoreError::Busy{BusyInfo{BusyReason::ProgramRunning, std::nullopt}}});

  auto resolved = resolve_in_root(root, folder);
  if (!resolved) {
    // A broken path rule means the folder leads outside the root and is refused; the other
    // alternative is an I/O error met while resolving.
    if (const auto* rule = std::get_if<RelPathError>(&resolved.error().v)) {
      return fail(CoreError{path_error(IoOp::Remove, folder,
                                       "außerhalb des verwalteten Ordners: " + std::string(rel_path_error_text(*rule)))});
    }
    const auto& io = std::get<IoError>(resolved.error().v);
    const OsError* cause = io_error_cause(io);
    // The programs folder itself is gone: so is everything in it.
    if (cause != nullptr && cause->kind == OsErrorKind::NotFound) return {};
    return fail(CoreError{io});
  }

  std::error_code ec;
  // The root gets its links resolved too, so that a root reached through a link still matches in
  // the comparison below.
  const fs::path canonical_root = simplify_verbatim_path(fs::canonical(root, ec));
  if (ec) return fail(CoreError{IoError{IoOp::Metadata, root, os_error_from(ec)}});
  if (same_components(*resolved, canonical_root)) {
    return fail(CoreError{path_error(IoOp::Remove, folder, "der verwaltete Ordner selbst wird nie gelöscht")});
  }
  if (auto removed = platform::remove_tree(*resolved); !removed) return fail(CoreError{std::move(removed.error())});
  return {};
}

void mark_setups_undone_in(const fs::path& setup_dir, const fs::path& folder, const std::string& now) {
  const std::string folder_text = fs_path_to_text(folder);
  // Each manifest is a copy, changed here and then written back to setup_dir.
  for (auto manifest : list_manifests(setup_dir)) {
    if (manifest.status == SetupRecordStatus::Undone) continue;
    bool inside = false;
    for (const auto& [kind, root] : manifest.roots) {
      // One root inside the folder is enough, even if the setup has other roots elsewhere.
      if (path_is_within(folder_text, root, kNativeFlavour)) inside = true;
    }
    if (!inside) continue;
    manifest.status = SetupRecordStatus::Undone;
    manifest.undone_at = now;
    (void)serialize_setup_manifest(setup_dir, manifest);
  }
}

void remove_empty_program_folder(const StoredInstallation& installation) {
  if (!installation.programs_root || !installation.path.has_parent_path()) return;
  const fs::path parent = installation.path.parent_path();
  // With programs root P, P/tool/1.2 has the parent P/tool, which may go; P/tool has the parent P,
  // which stays.
  if (same_components(parent, *installation.programs_root)) return;
  // A real folder only (never a link), and only when empty.
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(parent, ec))) return;
  // This call is the emptiness test as well: removing a folder that still has entries fails, and
  // the error is dropped.
  fs::remove(parent, ec);
}

}  // namespace veltro
