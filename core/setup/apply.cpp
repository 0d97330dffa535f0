/*
 * Carries out a setup plan for the chosen components and answers with a record of what was done.
 * One Applier serves one call: it clears away an unfinished earlier apply, picks the operations,
 * verifies their source files, and writes a journal before the first change. Files, configs, fonts
 * and extensions then run in plan order, sharing the journal, the outcome per source and the list
 * of failures. A normal end turns these into a manifest and drops the journal; a cancellation
 * rolls back at once, and a hard error leaves the journal for a later roll-back. Separate
 * functions write events as JSON and read an extension's id from its zip.
 */
#include "setup/apply.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "setup/place.hpp"
#include "setup/recover.hpp"
#include "setup/rollback.hpp"
#include "util/fs.hpp"
#include "util/id.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
#include "verify/digest.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

using Action = FileDecision::Action;

// Empty has two meanings: the operation is no conflict, or it is one the request gave no choice
// for. Callers that must tell them apart look at the action first, as `runs` does.
std::optional<ConflictChoice> resolution_of(const PlannedOperation& op, const SetupApplyReq& req) {
  if (op.decision.action != Action::Conflict) return std::nullopt;
  auto found = req.resolutions.find(op.decision.conflict_id);
  if (found == req.resolutions.end()) return std::nullopt;
  return found->second;
}

// Decides both the announced total and what the loop in run() executes, so the step index ends
// exactly at the total. Of five selected files with one Skip and one undecided conflict, three
// run: the total is 3 and the steps are 1 to 3.
bool runs(const PlannedOperation& op, const SetupApplyReq& req) {
  if (!is_file_like(op)) return op.pending;
  switch (op.decision.action) {
    case Action::Create:
    case Action::Update: return true;
    case Action::Skip: return false;
    case Action::Conflict: {
      const auto choice = resolution_of(op, req);
      // A conflict without a choice counts as Skip, so the user's file is not overwritten by
      // default.
      return choice && *choice != ConflictChoice::Skip;
    }
  }
  return false;
}

// The payload is asked before the decision: a config write in conflict is still reported as
// WriteConfig, and only operations without a payload kind of their own show Create, Update, Skip
// or Conflict.
OperationKind step_kind(const PlannedOperation& op) {
  if (std::holds_alternative<PlannedOperation::WriteConfig>(op.payload)) return OperationKind::WriteConfig;
  if (std::holds_alternative<PlannedOperation::InstallFont>(op.payload)) return OperationKind::InstallFont;
  if (std::holds_alternative<PlannedOperation::BlenderExtension>(op.payload)) return OperationKind::BlenderExtension;
  switch (op.decision.action) {
    case Action::Create: return OperationKind::Create;
    case Action::Update: return OperationKind::Update;
    case Action::Skip: return OperationKind::Skip;
    case Action::Conflict: return OperationKind::Conflict;
  }
  return OperationKind::Create;
}

SetupOperationView make_setup_operation(const PlannedOperation& op, const std::optional<fs::path>& home) {
  SetupOperationView view;
  view.kind = step_kind(op);
  view.target = display_path(op.target, home);
  view.source_id = op.source_id;
  view.bytes = op.bytes;
  // Set apart from `kind`, because a file-like config in conflict does not show the conflict
  // there.
  if (is_file_like(op) && op.decision.action == Action::Conflict) view.conflict_id = op.decision.conflict_id;
  view.backup = saves_backup(op);
  return view;
}

// Gives "Some(1)" for exit code 1 and "None" when the process reported no code.
std::string exit_code_text(const std::optional<std::int32_t>& code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

// The chosen ids: offered ones asked for, every required one, and no
// component that a chosen fallback stands in for.
tl::expected<std::set<std::string>, SetupError> choose_components(const SetupPlan& plan, const SetupApplyReq& req) {
  std::set<std::string> offered;
  for (const auto& c : plan.components) offered.insert(c.id);
  std::set<std::string> chosen;
  for (const auto& id : req.components) {
    if (!offered.contains(id)) {
      return tl::unexpected(
          SetupError{InvalidInput{"components", fmt::format("Baustein `{}` gibt es in diesem Plan nicht", id)}});
    }
    chosen.insert(id);
  }
  // Required components are added even if the request left them out, but only when the plan offers
  // them; the pack may list more than the plan does.
  for (const auto& c : plan.pack.components) {
    if (!c.optional && offered.contains(c.id)) chosen.insert(c.id);
  }
  // Collected first and erased afterwards, so the result does not depend on the pack's order. If A
  // stands in for B, B for C, and all three are chosen, B and C both go; erasing inside the loop
  // could drop B first and so keep C. A required component is displaced in the same way.
  std::vector<std::string> displaced;
  for (const auto& c : plan.pack.components) {
    if (chosen.contains(c.id) && c.fallback_for) displaced.push_back(*c.fallback_for);
  }
  for (const auto& id : displaced) chosen.erase(id);
  return chosen;
}

// Runs over all selected operations before the journal is written, so a damaged source stops the
// apply while the target folders are still untouched. `home` only shortens the path in the
// message.
tl::expected<void, SetupError> check_sources(const SetupPlan& plan, const std::vector<const PlannedOperation*>& ops,
                                             const std::optional<fs::path>& home) {
  for (const PlannedOperation* op : ops) {
    // Stays null for operations with nothing to verify: config text, fonts, skipped files and
    // extensions that are not pending.
    const fs::path* source = nullptr;
    if (const auto* file = std::get_if<PlannedOperation::File>(&op->payload)) {
      // Conflicts are verified whatever the choice, even when the file will not be placed in the
      // end.
      if (op->decision.action != Action::Skip) source = &file->source;
    } else if (const auto* ext = std::get_if<PlannedOperation::BlenderExtension>(&op->payload)) {
      if (op->pending) source = &ext->zip_path;
    }
    if (source == nullptr) continue;
    auto hash = verify_file_sha256_hex(*source);
    if (!hash) return tl::unexpected(std::move(hash.error()));
    // Compared as text, so the plan's checksum must use the same hex letter case as
    // verify_file_sha256_hex.
    if (*hash != op->sha256) {
      return tl::unexpected(SetupError{SetupError::InvalidPack{fmt::format(
          "{}: Quelldatei {} ist beschädigt (Prüfsumme stimmt nicht)", plan.pack_id, display_path(*source, home))}});
    }
  }
  return {};
}

Manifest build_manifest(const std::string& setup_id, std::uint64_t sequence, const SetupPlan& plan,
                        const std::set<std::string>& chosen, const SetupRoots& roots, bool partial,
                        std::vector<ManifestEntry> entries, std::vector<FontEntry> fonts,
                        std::vector<ActionEntry> actions, std::vector<FailureEntry> failures,
                        const std::set<std::string>& changed) {
  Manifest m;
  m.format_version = 1;
  m.setup_id = setup_id;
  m.pack_id = plan.pack_id;
  m.program_id = plan.program_id;
  m.pack_version = plan.pack_version;
  m.scope_id = plan.scope_id;
  m.scope_kind = plan.scope.kind;
  m.roots = roots;
  m.applied_at = now_rfc3339();
  m.status = partial ? SetupRecordStatus::Partial : SetupRecordStatus::Applied;
  // Made present even if it stays empty: an empty list says that no component changed, which
  // differs from a manifest without the list.
  m.components_changed.emplace();
  // Walks the pack rather than the sets, so both lists come out in pack order instead of sorted by
  // id.
  for (const auto& c : plan.pack.components) {
    if (chosen.contains(c.id)) m.components.push_back(c.id);
    if (changed.contains(c.id)) m.components_changed->push_back(c.id);
  }
  m.entries = std::move(entries);
  m.fonts = std::move(fonts);
  m.actions = std::move(actions);
  m.failures = std::move(failures);
  m.sequence = sequence;
  return m;
}

// One apply in progress.
class Applier {
 public:
  Applier(const SetupPlan& plan, const SetupApplyReq& req, const ApplyContext& ctx, const SetupEventSink& on_event,
          const CancellationToken& cancel)
      : plan_(plan), req_(req), ctx_(ctx), on_event_(on_event), cancel_(cancel) {}

  // Good for one call only: the members filled here are not reset. Up to the journal write, a
  // failure leaves nothing of this apply behind.
  tl::expected<SetupRecord, SetupError> run() {
    // An earlier apply of this pack and scope that stopped on an error left
    // its journal. The plan was judged against the files it wrote (they look
    // unchanged), so it goes first, and the plan with it.
    auto unfinished = roll_back_unfinished_setups(ctx_.setup_dir, *ctx_.fonts, plan_.pack_id, plan_.scope_id);
    if (!unfinished) return tl::unexpected(SetupError{std::move(unfinished.error())});
    if (*unfinished > 0) {
      spdlog::warn("Plan {} verworfen: er beruhte auf einer unfertigen Einrichtung, die jetzt zurückgerollt ist",
                   plan_.plan_id);
      return tl::unexpected(SetupError{PlanExpired{plan_.plan_id}});
    }
    auto chosen = choose_components(plan_, req_);
    if (!chosen) return tl::unexpected(std::move(chosen.error()));
    chosen_ = std::move(*chosen);
    // Plan order is kept, and it matters: install_font looks up the outcome of the font's file,
    // which exists only if that file's operation came earlier. The stored pointers refer into
    // plan_.operations.
    for (const auto& op : plan_.operations) {
      if (chosen_.contains(op.component_id)) selected_.push_back(&op);
    }
    if (auto checked = check_sources(plan_, selected_, ctx_.home); !checked) return tl::unexpected(checked.error());
    std::uint32_t total = 0;
    for (const PlannedOperation* op : selected_) total += runs(*op, req_) ? 1 : 0;

    // Written with no entries yet, so that a crash at any later point finds the setup id and the
    // root folders needed for a roll-back.
    journal_.state = JournalState::Applying;
    journal_.setup_id = new_id();
    journal_.pack_id = plan_.pack_id;
    journal_.scope_id = plan_.scope_id;
    for (const auto& [kind, folder] : plan_.scope.roots) journal_.roots.emplace(kind, path_text(folder));
    if (auto written = write_journal(ctx_.setup_dir, journal_); !written) {
      return tl::unexpected(SetupError{std::move(written.error())});
    }
    apply_step_done(ctx_.hooks, ApplyStep::JournalStarted);
    emit(SetupEvent{SetupEvent::Started{ctx_.job_id, total}});

    std::uint32_t index = 0;
    for (const PlannedOperation* op : selected_) {
      // Checked between operations only: one that has begun runs to its end, and a request
      // arriving during the last one no longer has an effect.
      if (cancel_.is_cancelled()) return cancelled();
      if (!runs(*op, req_)) {
        // Noted for install_font: a font whose file was Kept is not registered, while one whose
        // file was Skipped still is.
        if (std::holds_alternative<PlannedOperation::File>(op->payload)) {
          outcomes_[op->source_id] = op->decision.action == Action::Conflict ? SourceOutcome::Kept : SourceOutcome::Skipped;
        }
        continue;
      }
      ++index;
      emit(SetupEvent{SetupEvent::Step{index, total, op->component_id, make_setup_operation(*op, ctx_.home)}});
      // Starts out as success. install_extension returns nothing, so its problems go to failures_
      // and the loop carries on.
      tl::expected<void, SetupError> done;
      if (const auto* file = std::get_if<PlannedOperation::File>(&op->payload)) {
        auto bytes = read_file(file->source);
        if (!bytes) return tl::unexpected(SetupError{io_error_read(file->source, std::move(bytes.error()))});
        done = place(*op, *bytes);
      } else if (const auto* config = std::get_if<PlannedOperation::WriteConfig>(&op->payload)) {
        done = place(*op, config->text);
      } else if (const auto* font = std::get_if<PlannedOperation::InstallFont>(&op->payload)) {
        done = install_font(*op, *font);
      } else {
        install_extension(*op, std::get<PlannedOperation::BlenderExtension>(op->payload));
      }
      // No roll-back here. The journal stays on disk, and the next apply of this pack and scope
      // rolls it back before doing anything else.
      if (!done) return tl::unexpected(std::move(done.error()));
    }
    return finish();
  }

 private:
  // An empty sink is allowed; the apply then runs without reporting.
  void emit(const SetupEvent& event) const {
    if (on_event_) on_event_(event);
  }

  // The journal is handed over by pointer: this class never adds to journal_.entries itself, yet
  // cancelled() and finish() rely on them. An error returned here ends the apply, whereas a
  // failure noted by record_file_outcome lets it go on.
  tl::expected<void, SetupError> place(const PlannedOperation& op, std::string_view content) {
    const PlaceContext place_ctx{ctx_.setup_dir, &plan_.scope.roots, &journal_, ctx_.hooks};
    auto placed = place_setup_file(place_ctx, op, content, resolution_of(op, req_));
    if (!placed) return tl::unexpected(std::move(placed.error()));
    record_file_outcome(*placed, op, outcomes_, failures_);
    // Only a file really written marks its component as changed; other outcomes leave changed_
    // alone.
    if (outcomes_[op.source_id] == SourceOutcome::Written) changed_.insert(op.component_id);
    return {};
  }

  // Registers a font whose file is already in place. Without a usable file it returns success and
  // records nothing, because there is nothing to register; a refused registration becomes a
  // failure entry, and only a journal that cannot be written ends the apply.
  tl::expected<void, SetupError> install_font(const PlannedOperation& op, const PlannedOperation::InstallFont& font) {
    if (auto outcome = outcomes_.find(font.file);
        outcome != outcomes_.end() && (outcome->second == SourceOutcome::Kept || outcome->second == SourceOutcome::Failed)) {
      return {};
    }
    // Kept beside the user's file, the pack's font is the copy: the user's
    // own file is never registered, so undo never takes it away.
    std::string rel = op.rel;
    fs::path target = op.target;
    if (resolution_of(op, req_) == ConflictChoice::KeepBoth) {
      auto root = plan_.scope.roots.find(op.root);
      if (root == plan_.scope.roots.end()) return {};
      auto beside = join_rel_path(root->second, op.decision.keep_both_rel);
      if (!beside) return {};
      rel = op.decision.keep_both_rel;
      target = std::move(*beside);
    }
    std::error_code ec;
    (void)fs::status(target, ec);
    if (ec || !fs::exists(target, ec)) return {};
    // Journaled before it is registered, like every file: a crash in between
    // only makes the roll-back forget a font that was never there.
    journal_.fonts.push_back(FontEntry{op.root, rel, font.display_name, font.display_name});
    if (auto journaled = write_journal(ctx_.setup_dir, journal_); !journaled) {
      // Keeps the journal in memory equal to the one on disk, which does not have this font.
      journal_.fonts.pop_back();
      return tl::unexpected(SetupError{std::move(journaled.error())});
    }
    apply_step_done(ctx_.hooks, ApplyStep::FontJournaled);
    auto registered = ctx_.fonts->register_user_font(target, font.display_name);
    // Three ways on. A refusal takes the font out again, and a different name, say "Foo 2" for
    // "Foo", replaces the assumed one; both need the journal written once more. If the name came
    // back unchanged, the journal on disk is already right and the second write is left out.
    if (!registered) {
      journal_.fonts.pop_back();
      failures_.push_back(FailureEntry{op.root, rel, setup_failure_message(registered.error())});
    } else if (*registered != font.display_name) {
      changed_.insert(op.component_id);
      journal_.fonts.back().registry_name = *registered;
    } else {
      changed_.insert(op.component_id);
      return {};
    }
    if (auto journaled = write_journal(ctx_.setup_dir, journal_); !journaled) {
      return tl::unexpected(SetupError{std::move(journaled.error())});
    }
    return {};
  }

  // Hands the zip to Blender's own command line. Each problem becomes a failure entry, which makes
  // the manifest Partial but does not stop the remaining operations.
  void install_extension(const PlannedOperation& op, const PlannedOperation::BlenderExtension& ext) {
    const auto& exe = plan_.scope.start_file;
    if (!exe) {
      failures_.push_back(
          FailureEntry{op.root, op.rel, "Keine Blender-Startdatei bekannt; die Erweiterung wurde nicht installiert"});
      return;
    }
    if (!ctx_.runner) {
      failures_.push_back(FailureEntry{op.root, op.rel, "Blender ließ sich nicht starten: kein Prozessstarter"});
      return;
    }
    const std::vector<std::string> args{"--command", "extension",    "install-file", "--repo",
                                        "user_default", "--enable", path_text(ext.zip_path)};
    auto ran = ctx_.runner->run_with_timeout(*exe, args, kBlenderExtensionLimit);
    if (!ran) {
      // A timeout is recognised by this exact text, so it has to stay equal to the runner's
      // message; otherwise it would be reported as a failed start. The 120 seconds named below are
      // fixed text too and do not follow kBlenderExtensionLimit.
      const bool timed_out = ran.error().source.message == "Zeitlimit überschritten";
      failures_.push_back(FailureEntry{
          op.root, op.rel,
          timed_out ? std::string("Blender hat nicht innerhalb von 120 Sekunden geantwortet")
                    : "Blender ließ sich nicht starten: " + ran.error().source.user_text()});
      if (!timed_out) spdlog::info("Blender ließ sich nicht starten: {}", ran.error().source.text());
      return;
    }
    // A missing exit code also counts as failure, since an empty optional is unequal to 0.
    if (ran->exit_code != 0) {
      failures_.push_back(FailureEntry{op.root, op.rel,
                                       fmt::format("Blender hat die Erweiterung nicht installiert (Exit-Code {})",
                                                   exit_code_text(ran->exit_code))});
    }
    if (ran->exit_code == 0) changed_.insert(op.component_id);
    // Recorded whatever the exit code, because Blender did run. If it could not be started or ran
    // out of time, only the failure entry exists.
    actions_.push_back(ActionEntry{"blenderExtensionInstall", op.sha256, ran->exit_code, path_text(*exe),
                                   read_extension_id(ext.zip_path)});
  }

  // Undoes the files and fonts the journal lists, then returns Cancelled only if every backup went
  // back.
  tl::expected<SetupRecord, SetupError> cancelled() {
    const RollbackReport report = rollback_setup_entries(ctx_.setup_dir, *ctx_.fonts, journal_.roots,
                                                         journal_.entries, journal_.fonts, std::nullopt);
    if (report.failed.empty()) {
      // The journal goes before the backups: a crash in between leaves unused backups behind, not
      // a journal naming backups that are gone.
      remove_journal(ctx_.setup_dir, journal_.setup_id);
      remove_setup_backups(ctx_.setup_dir, journal_.setup_id);
      return tl::unexpected(SetupError{Cancelled{}});
    }
    // A backup that did not go back stays, with the journal that names it:
    // the start-up roll-back tries again. The user's folders are half set up
    // until then, so this is no plain cancellation.
    const UnrestoredBackup& first = report.failed.front();
    spdlog::warn("Abgebrochene Einrichtung {} ließ sich nicht ganz zurückrollen ({} Datei(en)), Journal und "
                 "Sicherungen bleiben für den nächsten Start: {} ({})",
                 journal_.setup_id, report.failed.size(), path_text(first.target), io_error_text(first.error));
    // Only the first file is named in full; with three failures this adds ", 2 weitere Dateien
    // ebenso".
    const std::string others =
        report.failed.size() > 1 ? fmt::format(", {} weitere Dateien ebenso", report.failed.size() - 1) : "";
    return tl::unexpected(SetupError{path_error(
        IoOp::Write, first.target,
        fmt::format("nach dem Abbruch nicht aus der Sicherung zurückgeschrieben ({}){}; der nächste Start versucht es "
                    "erneut",
                    first.error.source.user_text(), others))});
  }

  tl::expected<SetupRecord, SetupError> finish() {
    SetupRecord record;
    // Nothing was written, registered, run or failed. A failure alone is enough for the other
    // branch, so that it ends up in a manifest.
    if (journal_.entries.empty() && journal_.fonts.empty() && actions_.empty() && failures_.empty()) {
      remove_journal(ctx_.setup_dir, journal_.setup_id);
      remove_setup_backups(ctx_.setup_dir, journal_.setup_id);
      if (auto latest = find_latest_manifest(ctx_.setup_dir, plan_.pack_id, plan_.scope_id)) {
        record = manifest_to_record(*latest, true, ctx_.home);
        // The answer says what this apply did: nothing.
        record.components_changed.clear();
      } else {
        // With no earlier manifest for this pack and scope, an empty one is stored, so that the
        // record has a manifest behind it. It lists the chosen components but no changed ones.
        const Manifest empty = build_manifest(journal_.setup_id, next_setup_sequence(ctx_.setup_dir), plan_, chosen_,
                                              journal_.roots, false, {}, {}, {}, {}, {});
        if (auto written = serialize_setup_manifest(ctx_.setup_dir, empty); !written) {
          return tl::unexpected(SetupError{std::move(written.error())});
        }
        record = manifest_to_record(empty, true, ctx_.home);
      }
    } else {
      const Manifest manifest =
          build_manifest(journal_.setup_id, next_setup_sequence(ctx_.setup_dir), plan_, chosen_, journal_.roots,
                         !failures_.empty(), journal_.entries, journal_.fonts, actions_, failures_, changed_);
      // Has to come before the journal is removed: in the reverse order a crash could leave
      // changed files with neither journal nor manifest. If this write fails, the journal is still
      // there for the roll-back. The backups are kept in this branch.
      if (auto written = serialize_setup_manifest(ctx_.setup_dir, manifest); !written) {
        return tl::unexpected(SetupError{std::move(written.error())});
      }
      apply_step_done(ctx_.hooks, ApplyStep::ManifestWritten);
      remove_journal(ctx_.setup_dir, journal_.setup_id);
      record = manifest_to_record(manifest, true, ctx_.home);
    }
    // Sent only on success. After an error or a cancellation the sink gets no closing event, so
    // the caller must go by the returned result.
    emit(SetupEvent{SetupEvent::Finished{record}});
    return record;
  }

  // The caller's arguments are held by reference and must outlive the Applier; apply_setup_plan
  // uses it within a single expression.
  const SetupPlan& plan_;
  const SetupApplyReq& req_;
  const ApplyContext& ctx_;
  const SetupEventSink& on_event_;
  const CancellationToken& cancel_;
  std::set<std::string> chosen_;
  std::set<std::string> changed_;  // components in which something was done
  std::vector<const PlannedOperation*> selected_;
  SetupJournal journal_;
  SourceOutcomes outcomes_;
  std::vector<ActionEntry> actions_;
  std::vector<FailureEntry> failures_;
};

}  // namespace

tl::expected<SetupRecord, SetupError> apply_setup_plan(const SetupPlan& plan, const SetupApplyReq& req,
                                                       const ApplyContext& ctx, const SetupEventSink& on_event,
                                                       const CancellationToken& cancel) {
  return Applier(plan, req, ctx, on_event, cancel).run();
}

std::string serialize_setup_event(const SetupEvent& event) {
  json::Writer w;
  w.begin_object();
  if (const auto* started = std::get_if<SetupEvent::Started>(&event.v)) {
    w.key("type").string("started").key("jobId").string(started->job_id).key("total").number(started->total);
  } else if (const auto* step = std::get_if<SetupEvent::Step>(&event.v)) {
    w.key("type").string("step").key("index").number(step->index).key("total").number(step->total);
    w.key("componentId").string(step->component_id).key("operation");
    serialize_setup_operation(w, step->operation);
  } else {
    w.key("type").string("finished").key("record");
    write_setup_record(w, std::get<SetupEvent::Finished>(event.v).record);
  }
  w.end_object();
  return w.take();
}

// Looks for the `id` line in the zip's blender_manifest.toml with a plain line scan, not a TOML
// parser. A zip that won't open, a missing, oversized or partly read entry, invalid UTF-8 and a
// missing id all give an empty result.
std::optional<std::string> read_extension_id(const fs::path& zip_path) {
  int error = 0;
  zip_t* zip = zip_open(path_text(zip_path).c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return std::nullopt;
  std::string text;
  bool read = false;
  const zip_int64_t index = zip_name_locate(zip, "blender_manifest.toml", 0);
  zip_stat_t stat;
  // The index is tested first, because zip_name_locate gives -1 for a missing entry and the cast
  // would turn that into a huge number. The size must be known and below 1 MiB (1048576 bytes), as
  // the buffer is allocated from it.
  if (index >= 0 && zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size < (1u << 20)) {
    if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)) {
      text.resize(static_cast<std::size_t>(stat.size));
      // A short read or an error (-1) differs from the expected size and discards the text.
      read = zip_fread(file, text.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
      zip_fclose(file);
    }
  }
  // Closes the archive without writing anything back; it must follow the last use of the entry.
  zip_discard(zip);
  if (!read || !is_valid_utf8(text)) return std::nullopt;
  std::string_view rest = text;
  const auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  while (!rest.empty() || !text.empty()) {
    const auto nl = rest.find('\n');
    // Without a further line feed, nl is npos and substr takes the rest, so a last line that lacks
    // one is still examined.
    const std::string_view line = rest.substr(0, nl);
    const auto eq = line.find('=');
    // The whole trimmed key must match, so `blender_id` does not count. From `id = "mesh_tools"`
    // with a trailing carriage return, trimming and removing the quotes leaves mesh_tools.
    if (eq != std::string_view::npos && trim(line.substr(0, eq)) == "id") {
      std::string_view value = trim(line.substr(eq + 1));
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      return std::string(value);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

}  // namespace veltro
