/*
 * Takes back one recorded setup, working from its manifest. The manifest is loaded and must be the
 * newest active one of its pack and scope; then its files and fonts are rolled back, its Blender
 * extensions are removed, the manifest is saved as undone and the backups are deleted. That order
 * matters, because each step relies on the one before having succeeded, except the extensions,
 * whose failures are only logged. Paths that other active setups claim are worked out beforehand
 * and handed to the rollback.
 */
#include "setup/undo.hpp"

#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "detect/text_path.hpp"
#include "json/writer.hpp"
#include "paths/names.hpp"
#include "setup/apply.hpp"
#include "setup/manifest_store.hpp"
#include "util/time.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// An exit code of 3 gives "Some(3)", a process without one gives "None".
std::string exit_code_text(const std::optional<std::int32_t>& code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

// Best effort: a removal that fails is logged and left out of the count, and neither stops the
// loop nor fails the undo.
std::uint32_t remove_extensions(const UndoContext& ctx, const Manifest& manifest) {
  std::uint32_t removed = 0;
  for (const auto& action : manifest.actions) {
    // exit_code is optional, and an empty optional differs from 0, so an install with no recorded
    // exit code is passed over just like a failed one.
    if (action.kind != "blenderExtensionInstall" || action.exit_code != 0 || !action.exe || !action.package) continue;
    // Without a runner no extension is removed and the count stays 0.
    if (!ctx.runner) continue;
    auto ran = ctx.runner->run_with_timeout(fs_path_from_text(*action.exe),
                                            {"--command", "extension", "remove", *action.package},
                                            kBlenderExtensionLimit);
    if (!ran) {
      spdlog::warn("Blender ließ sich zum Entfernen von {} nicht starten: {}", *action.package, ran.error().source.text());
    } else if (ran->exit_code == 0) {
      ++removed;
    } else {
      spdlog::warn("Blender hat die Erweiterung {} nicht entfernt (Exit-Code {})", *action.package,
                   exit_code_text(ran->exit_code));
    }
  }
  return removed;
}

}  // namespace

ClaimedPaths claimed_by_other_setups(const std::vector<Manifest>& manifests, const Manifest& undone) {
  ClaimedPaths claimed;
  for (const auto& m : manifests) {
    if (m.setup_id == undone.setup_id || m.status == SetupRecordStatus::Undone) continue;
    // Older setups of the same pack and scope are left out. They usually list the same files, and
    // counting them as owners would keep the undo from touching those files.
    if (m.pack_id == undone.pack_id && m.scope_id == undone.scope_id) continue;
    for (const auto& e : m.entries) {
      // A record whose target cannot be worked out from the roots claims nothing.
      if (auto target = record_target(m.roots, e.root, e.rel)) claimed.insert(std::move(*target));
    }
    for (const auto& f : m.fonts) {
      if (auto target = record_target(m.roots, f.root, f.rel)) claimed.insert(std::move(*target));
    }
  }
  return claimed;
}

tl::expected<SetupUndoResult, SetupError> undo_setup_in(const UndoContext& ctx, std::string_view setup_id) {
  auto loaded = load_manifest(ctx.setup_dir, setup_id);
  if (!loaded) return tl::unexpected(SetupError{std::move(loaded.error())});
  if (!*loaded) return tl::unexpected(SetupError{SetupError::NotFound{std::string(setup_id)}});
  Manifest manifest = std::move(**loaded);
  // Checked before the newest-setup rule, so that a second undo gets its own message.
  if (manifest.status == SetupRecordStatus::Undone) {
    return tl::unexpected(SetupError{InvalidInput{"setupId", "Diese Einrichtung ist schon zurückgenommen"}});
  }
  const auto manifests = list_manifests(ctx.setup_dir);
  const auto newest = newest_active_manifest(manifests, manifest.pack_id, manifest.scope_id);
  // With setups A and then B active in one scope, A is refused until B has been undone; after that
  // A is the newest.
  if (!newest || newest->setup_id != manifest.setup_id) {
    return tl::unexpected(
        SetupError{InvalidInput{"setupId", "Nur die jüngste Einrichtung dieses Bereichs lässt sich zurücknehmen"}});
  }

  const RollbackReport report = rollback_setup_entries(ctx.setup_dir, *ctx.fonts, manifest.roots, manifest.entries,
                                                       manifest.fonts, claimed_by_other_setups(manifests, manifest));
  // Only the first failure is passed on, even when several targets could not be restored.
  if (!report.failed.empty()) {
    // The setup stays active with its backups, so that undo can be tried
    // again once the target takes writes.
    return tl::unexpected(SetupError{report.failed.front().error});
  }
  SetupUndoResult result;
  result.setup_id = manifest.setup_id;
  // Runs only once the rollback is complete, so a failed rollback leaves the extensions installed.
  result.extensions_removed = remove_extensions(ctx, manifest);

  manifest.status = SetupRecordStatus::Undone;
  manifest.undone_at = now_rfc3339();
  if (auto written = serialize_setup_manifest(ctx.setup_dir, manifest); !written) {
    return tl::unexpected(SetupError{std::move(written.error())});
  }
  // The backups go last. Deleted before the manifest is saved, they would be missing for a setup
  // that still counts as active if that save failed.
  remove_setup_backups(ctx.setup_dir, manifest.setup_id);

  result.restored = report.restored;
  result.removed = report.removed;
  result.kept_modified = paths_for_display(report.kept, ctx.home);
  result.fonts_removed = report.fonts_removed;
  return result;
}

std::string serialize_setup_undo_result(const SetupUndoResult& result) {
  json::Writer w;
  w.begin_object();
  w.key("setupId").string(result.setup_id);
  w.key("restored").number(result.restored);
  w.key("removed").number(result.removed);
  w.key("keptModified").begin_array();
  for (const auto& kept : result.kept_modified) w.string(kept);
  w.end_array();
  w.key("fontsRemoved").number(result.fonts_removed);
  w.key("extensionsRemoved").number(result.extensions_removed);
  w.end_object();
  return w.take();
}

}  // namespace veltro
