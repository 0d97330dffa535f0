/*
 * Carries out one planned operation on disk in a fixed order: settle the target from the action
 * and the conflict choice, back up what will be replaced, record the entry in the journal, then
 * write the content. A write that fails takes its entry out of the journal again, so the journal
 * names only files that were written or were about to be. Problems with one target come back
 * inside a Placement, which record_file_outcome turns into an outcome and a failure entry; an
 * error in the expected itself means the journal could not be saved. The hooks are told after each
 * completed step.
 */
#include "setup/place.hpp"

#include <system_error>
#include <utility>

#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

using Action = FileDecision::Action;

Placement failed(IoError error) { return Placement{Placement::Kind::Failed, std::move(error)}; }

// Something of any kind under that name, a dangling link included.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

// Shared by the check before the write and by the write that finds the name taken, so both report
// the same thing.
IoError appeared_meanwhile(const fs::path& target) {
  return path_error(IoOp::Write, target, "an dieser Stelle liegt inzwischen eine andere Datei");
}

}  // namespace

std::string setup_failure_message(const OsError& error) {
  return (error.kind == OsErrorKind::PermissionDenied ? "permission: " : "io: ") + error.text();
}

tl::expected<BackupRef, IoError> backup_existing_target(const fs::path& setup_dir, std::string_view setup_id,
                                                        RootKind root, std::string_view rel, const fs::path& target) {
  // The reference keeps this relative path, not the joined one, so it can be resolved against the
  // setup folder later.
  const std::string backup = backup_rel(setup_id, root, rel);
  auto path = join_rel_path(setup_dir, backup);
  if (!path) return tl::unexpected(path_error(IoOp::Write, setup_dir, std::string(rel_path_error_text(path.error()))));
  auto bytes = read_file(target);
  if (!bytes) return tl::unexpected(io_error_read(target, std::move(bytes.error())));
  if (auto written = write_atomic(*path, *bytes); !written) return tl::unexpected(std::move(written.error()));
  // Hashes the bytes that were read and written, not the target again, so the hash describes the
  // backup even if the target changes in between.
  return BackupRef{backup, sha256_hex(*bytes)};
}

// `rel` is passed apart from `op` because a keep-both copy lies under another name than op.rel.
// The hash is that of the pack's content, not of the replaced file: the next plan compares it with
// the disk to tell an untouched file from an edited one.
ManifestEntry make_manifest_entry(const PlannedOperation& op, std::uint64_t bytes, EntryOp entry_op, std::string rel,
                                  std::optional<BackupRef> backup) {
  ManifestEntry entry;
  entry.component = op.component_id;
  entry.root = op.root;
  entry.rel = std::move(rel);
  entry.op = entry_op;
  entry.sha256 = op.sha256;
  entry.bytes = bytes;
  entry.backup = std::move(backup);
  return entry;
}

tl::expected<Placement, SetupError> place_setup_file(const PlaceContext& ctx, const PlannedOperation& op,
                                                     std::string_view content, std::optional<ConflictChoice> choice) {
  const Action action = op.decision.action;
  if (action == Action::Skip) return Placement{};
  // A conflict without a choice is left alone, just like an explicit skip, so the user's file is
  // never replaced by default.
  if (action == Action::Conflict && (!choice || *choice == ConflictChoice::Skip)) return Placement{};

  EntryOp entry_op = EntryOp::Create;
  fs::path target = op.target;
  std::string rel = op.rel;
  if (action == Action::Update) {
    entry_op = EntryOp::Update;
  } else if (action == Action::Conflict && *choice == ConflictChoice::Overwrite) {
    entry_op = EntryOp::Overwrite;
    std::error_code ec;
    // A folder has no content that could be saved as one backup file, so it is refused before the
    // backup is tried.
    if (fs::is_directory(target, ec)) {
      return failed(path_error(IoOp::Write, target, "an dieser Stelle liegt ein Ordner"));
    }
  } else if (action == Action::Conflict) {
    entry_op = EntryOp::KeepBoth;
    auto root = ctx.roots->find(op.root);
    if (root == ctx.roots->end()) return failed(path_error(IoOp::Write, target, "Wurzel fehlt"));
    auto joined = join_rel_path(root->second, op.decision.keep_both_rel);
    if (!joined) return failed(path_error(IoOp::Write, target, std::string(rel_path_error_text(joined.error()))));
    target = std::move(*joined);
    // Has to change together with the target, or the journal would name the user's file instead of
    // the copy.
    rel = op.decision.keep_both_rel;
  }

  const bool new_file = entry_op == EntryOp::Create || entry_op == EntryOp::KeepBoth;
  std::optional<BackupRef> backup;
  if (new_file) {
    // The plan judged the target up to the plan store's lifetime ago; a file
    // that appeared since is the user's and must not be replaced unsaved.
    if (entry_exists(target)) return failed(appeared_meanwhile(target));
  } else {
    // op.rel still names the target here, since only keep-both changes it. When the backup fails,
    // nothing has been journaled or written yet and the old file stays as it was.
    auto saved = backup_existing_target(ctx.setup_dir, ctx.journal->setup_id, op.root, op.rel, target);
    if (!saved) return failed(std::move(saved.error()));
    backup = std::move(*saved);
    apply_step_done(ctx.hooks, ApplyStep::BackupWritten);
  }

  // The journal first: a crash after the write must find the file recorded.
  ctx.journal->entries.push_back(make_manifest_entry(op, content.size(), entry_op, rel, std::move(backup)));
  if (auto journaled = write_journal(ctx.setup_dir, *ctx.journal); !journaled) {
    // Nothing was written, so the entry in memory goes as well and the list again matches what was
    // placed.
    ctx.journal->entries.pop_back();
    return tl::unexpected(SetupError{std::move(journaled.error())});
  }
  apply_step_done(ctx.hooks, ApplyStep::EntryJournaled);

  // The earlier check leaves a gap in which a file can still appear; the variant for new files
  // reports that as AlreadyExists instead of replacing it.
  auto written = new_file ? write_atomic_new(target, content) : write_atomic(target, content);
  if (!written) {
    // The entry would otherwise claim a file this setup did not write, perhaps one the user has
    // just put there. The shortened journal must reach the disk too, and failing at that ends the
    // apply.
    ctx.journal->entries.pop_back();
    if (auto journaled = write_journal(ctx.setup_dir, *ctx.journal); !journaled) {
      return tl::unexpected(SetupError{std::move(journaled.error())});
    }
    if (new_file && written.error().source.kind == OsErrorKind::AlreadyExists) return failed(appeared_meanwhile(target));
    return failed(std::move(written.error()));
  }
  apply_step_done(ctx.hooks, ApplyStep::TargetWritten);
  return Placement{Placement::Kind::Written, std::nullopt};
}

void record_file_outcome(const Placement& placement, const PlannedOperation& op, SourceOutcomes& outcomes,
                         std::vector<FailureEntry>& failures) {
  switch (placement.kind) {
    case Placement::Kind::Skipped:
      // A skip that comes from a conflict means the user's file stayed, hence Kept; a skip the
      // plan had already decided is plain Skipped.
      outcomes[op.source_id] =
          op.decision.action == Action::Conflict ? SourceOutcome::Kept : SourceOutcome::Skipped;
      return;
    case Placement::Kind::Failed:
      outcomes[op.source_id] = SourceOutcome::Failed;
      // Relies on `failure` being set for every Failed placement, which failed() sees to. The
      // entry names op.rel even when the keep-both copy was the one that failed.
      failures.push_back(FailureEntry{op.root, op.rel, setup_failure_message(placement.failure->source)});
      return;
    case Placement::Kind::Written: outcomes[op.source_id] = SourceOutcome::Written; return;
  }
}

}  // namespace veltro
