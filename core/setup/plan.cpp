/*
 * Works out what a pack would change in a scope by comparing the pack's files with the target
 * folders and the latest manifest, without writing anything. Files are planned first, then the
 * actions, because a font action builds on the operation of its file. Each file or configuration
 * text gets its decision from plan_file_operation, while fonts and extensions only carry a pending
 * flag. The finished operations are then grouped by component into the views, states and conflicts
 * the user sees, and the full list stays in the plan for the apply. Serialization writes only the
 * public part.
 */
#include "setup/plan.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "json/optional_text.hpp"
#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "setup/pack_load.hpp"
#include "setup/pack_rules.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/id.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

// These three tables are indexed by the enum's numeric value, so their order and length must
// follow the enums in the header. A new enumerator without a name here would read past the end.
constexpr std::string_view kConflictReasonNames[] = {"userModified", "foreignFile"};
constexpr std::string_view kComponentStatusNames[] = {"current", "new", "outdated", "userModified", "partial"};
constexpr std::string_view kOperationKindNames[] = {"create",      "update",           "skip",       "conflict",
                                                    "installFont", "blenderExtension", "writeConfig"};

// Wraps the error so that it converts to any expected with a SetupError, whatever its value type.
tl::unexpected<SetupError> fail_setup(SetupError error) { return tl::unexpected(std::move(error)); }

// Manifest entries are compared by exact text, so both separators have to become one form:
// "brushes\ink.kpp" and "brushes/ink.kpp" must name the same file.
std::string slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// A dangling link counts as taken, because the link itself occupies the name.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A file that cannot be read ends the planning with its path in the error, since no decision can
// be made without the hash.
tl::expected<std::string, SetupError> hash_file(const fs::path& path) {
  auto digest = sha256_file_hex(path);
  if (!digest) return fail_setup(SetupError{io_error_read(path, digest.error())});
  return std::move(*digest);
}

tl::expected<std::uint64_t, SetupError> source_size(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return fail_setup(SetupError{io_error_read(path, os_error_from(ec))});
  return static_cast<std::uint64_t>(size);
}

bool file_kept(const PackFile& file, const SetupPlanInput& in) {
  // No platform list means every platform, whereas a list that is present but empty matches none
  // and drops the file.
  if (file.platforms && std::find(file.platforms->begin(), file.platforms->end(), in.os) == file.platforms->end()) {
    return false;
  }
  // The version can only rule a file out when both sides are known. A missing program version, or
  // a range or version that does not parse, keeps the file.
  if (!file.program_versions || !in.program_version) return true;
  auto range = parse_version_range(*file.program_versions);
  auto version = parse_program_version(*in.program_version);
  if (!range || !version) return true;
  return version_in_range(*range, *version);
}

// The configuration text: the fields as a pretty JSON object in key order.
std::optional<std::string> config_text(const WriteConfigAction& action, const std::optional<fs::path>& library_root) {
  // Trailing slashes go so that a value such as "{libraryRoot}/brushes" gets exactly one:
  // "C:\Assets\" becomes "C:/Assets" and then "C:/Assets/brushes". A root of "/" becomes empty,
  // which still gives "/brushes".
  std::string root_text;
  if (library_root) {
    root_text = slashes(path_text(*library_root));
    while (!root_text.empty() && root_text.back() == '/') root_text.pop_back();
  }
  json::Writer w(json::Style::Pretty);
  w.begin_object();
  for (const auto& [key, value] : action.fields) {
    std::string text = value;
    if (text.find("{libraryRoot}") != std::string::npos) {
      // One field that needs the missing library root voids the whole text, and the caller then
      // plans no configuration file. Fields without the placeholder do not need a root.
      if (!library_root) return std::nullopt;
      std::string replaced;
      std::size_t from = 0;
      // Searches the original value and copies into a second string, so an inserted root is never
      // searched itself. For "{libraryRoot}/brushes" the match is at 0, the root is appended,
      // `from` becomes 13, and the rest "/brushes" is added after the loop.
      for (auto at = text.find("{libraryRoot}"); at != std::string::npos; at = text.find("{libraryRoot}", from)) {
        replaced.append(text, from, at - from);
        replaced += root_text;
        from = at + std::string_view("{libraryRoot}").size();
      }
      replaced.append(text, from, std::string::npos);
      text = std::move(replaced);
    }
    w.member(key, text);
  }
  w.end_object();
  std::string out = w.take();
  out.push_back('\n');
  return out;
}

// The first component that lists the file gets it, even if a later one lists it too. The pointer
// leads into the pack and is valid only as long as the pack is; null means no component wants the
// file.
const PackComponent* owner_of(const SetupPack& pack, std::string_view file_id) {
  for (const auto& c : pack.components) {
    if (std::find(c.files.begin(), c.files.end(), file_id) != c.files.end()) return &c;
  }
  return nullptr;
}

// Configuration and extension actions name no component of their own, so they are booked on the
// first one of kind Extension. Without one, build_setup_plan leaves both out.
const PackComponent* extension_component(const SetupPack& pack) {
  for (const auto& c : pack.components) {
    if (c.kind == ComponentKind::Extension) return &c;
  }
  return nullptr;
}

std::string last_component(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

// Sums up a component by what its operations would do. One conflict outweighs everything else.
// Three skips give Current, three skips and an update Outdated, three creates New, and two creates
// with one skip Partial, because part of the component is already in place.
ComponentStatus component_status(const std::vector<const PlannedOperation*>& ops, bool has_previous) {
  int creates = 0, updates = 0, skips = 0, conflicts = 0;
  for (const auto* op : ops) {
    if (is_file_like(*op)) {
      switch (op->decision.action) {
        case FileDecision::Action::Create: ++creates; break;
        case FileDecision::Action::Update: ++updates; break;
        case FileDecision::Action::Skip: ++skips; break;
        case FileDecision::Action::Conflict: ++conflicts; break;
      }
    } else if (op->pending && has_previous) {
      ++updates;
    }
  }
  if (conflicts > 0) return ComponentStatus::UserModified;
  if (creates == 0) return updates > 0 ? ComponentStatus::Outdated : ComponentStatus::Current;
  return updates > 0 || skips > 0 ? ComponentStatus::Partial : ComponentStatus::New;
}

// The kind shown to the user. A configuration file appears as WriteConfig whether it is new or
// updated, but keeps Skip and Conflict. Fonts and extensions with nothing left to do give no value
// and so no line in the view, though they remain in the plan's operations.
std::optional<OperationKind> visible_kind(const PlannedOperation& op) {
  if (is_file_like(op)) {
    const bool config = std::holds_alternative<PlannedOperation::WriteConfig>(op.payload);
    switch (op.decision.action) {
      case FileDecision::Action::Create: return config ? OperationKind::WriteConfig : OperationKind::Create;
      case FileDecision::Action::Update: return config ? OperationKind::WriteConfig : OperationKind::Update;
      case FileDecision::Action::Skip: return OperationKind::Skip;
      case FileDecision::Action::Conflict: return OperationKind::Conflict;
    }
  }
  if (!op.pending) return std::nullopt;
  return std::holds_alternative<PlannedOperation::InstallFont>(op.payload) ? OperationKind::InstallFont
                                                                           : OperationKind::BlenderExtension;
}

// A keep-both name in its parts: "{folder}{stem} (Veltro {version}[, n]){ext}".
struct KeepBothParts {
  std::string folder;
  std::string stem;
  std::string ext;
};

// Splits at the last slash and the last dot, so the suffix lands before the extension:
// "brushes/ink.kpp" gives "brushes/", "ink" and ".kpp", and "a.tar.gz" gives the stem "a.tar". A
// dot at the start of the name begins no extension, so ".profile" is all stem.
KeepBothParts keep_both_parts(std::string_view rel) {
  const auto slash = rel.rfind('/');
  KeepBothParts out;
  out.folder = std::string(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash + 1));
  const std::string name(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  out.stem = has_ext ? name.substr(0, dot) : name;
  out.ext = has_ext ? name.substr(dot) : std::string();
  return out;
}

// The first try carries no number: version 1.2 gives "ink (Veltro 1.2).kpp" for n = 1 and "ink
// (Veltro 1.2, 2).kpp" for n = 2. Copies from earlier setups are found again by these names, so
// changing the pattern would make them unrecognizable.
std::string keep_both_candidate(const KeepBothParts& parts, std::string_view pack_version, std::uint64_t n) {
  std::string suffix = " (Veltro " + std::string(pack_version);
  if (n > 1) suffix += ", " + std::to_string(n);
  suffix += ")";
  return parts.folder + parts.stem + suffix + parts.ext;
}

// Beside `rel`: the first free keep-both name, as keep_both_name gives it;
// or, when a name before it already holds exactly these bytes from an
// earlier keep-both, that name: then the pack's file is in place there and
// no copy is due.
struct KeepBothSlot {
  std::string rel;
  bool placed = false;
};

KeepBothSlot keep_both_slot(std::string_view rel, std::string_view sha256, std::string_view pack_version,
                            const fs::path& root_dir) {
  const KeepBothParts parts = keep_both_parts(rel);
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = keep_both_candidate(parts, pack_version, n);
    auto joined = join_rel_path(root_dir, candidate);
    // The first free name ends the search. A name that cannot be joined to the root is returned as
    // well, as counting on would not help; place_setup_file joins it again and reports the error
    // there.
    if (!joined || !exists_no_follow(*joined)) return {std::move(candidate), false};
    std::error_code ec;
    // Only a regular file can be the earlier copy. A folder or a link under that name just
    // occupies it, and the next number is tried.
    if (fs::symlink_status(*joined, ec).type() != fs::file_type::regular) continue;
    auto digest = sha256_file_hex(*joined);
    // A name that holds other bytes, or that cannot be read, is passed over. If "ink (Veltro
    // 1.2).kpp" was edited and "ink (Veltro 1.2, 2).kpp" still has the pack's bytes, the second is
    // the answer.
    if (digest && *digest == sha256) return {std::move(candidate), true};
  }
}

}  // namespace

// Looks at names only and never at content, unlike keep_both_slot, so a copy that already holds
// the pack's bytes still counts as taken.
std::string keep_both_name(std::string_view rel, std::string_view pack_version, const fs::path& root_dir) {
  const KeepBothParts parts = keep_both_parts(rel);
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = keep_both_candidate(parts, pack_version, n);
    auto joined = join_rel_path(root_dir, candidate);
    if (!joined || !exists_no_follow(*joined)) return candidate;
  }
}

// The tests run from cheap to specific: nothing there is a create, a folder is a conflict, equal
// bytes are a skip, and only then is the previous setup asked. With hash A recorded and B in the
// pack, a file that still has A is an update, one with C is a user-modified conflict, and one
// without a record is foreign.
tl::expected<FileDecision, SetupError> plan_file_operation(const std::optional<Manifest>& previous, RootKind root,
                                                           std::string_view rel, const fs::path& target,
                                                           std::string_view sha256, std::string_view pack_version,
                                                           const fs::path& root_dir) {
  auto conflict = [&](ConflictReason reason) {
    FileDecision d;
    KeepBothSlot slot = keep_both_slot(rel, sha256, pack_version, root_dir);
    d.keep_both_rel = std::move(slot.rel);
    // This skip keeps the copy's name, which tells it apart from a skip where the target itself
    // has the pack's bytes. The font planning depends on that difference.
    if (slot.placed) {
      d.action = FileDecision::Action::Skip;
      return d;
    }
    d.action = FileDecision::Action::Conflict;
    // Built from root and path alone, so planning the same target again yields the same id, and
    // equal paths under different roots stay apart.
    d.conflict_id = short_hash(std::string(root_kind_name(root)) + ":" + std::string(rel));
    d.reason = reason;
    return d;
  };
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (ec || status.type() == fs::file_type::not_found) return FileDecision{};
  // Has to come before the hashing, which needs a file. The previous setup's records are not
  // consulted for a folder.
  if (status.type() == fs::file_type::directory) return conflict(ConflictReason::ForeignFile);
  auto digest = hash_file(target);
  if (!digest) return tl::unexpected(std::move(digest.error()));
  // Equal bytes need no record: the file may come from an earlier setup or from the user, and
  // either way there is nothing to write. The reason is only a filler here, as it is for the
  // update below.
  if (*digest == sha256) return FileDecision{FileDecision::Action::Skip, {}, {}, ConflictReason::ForeignFile};
  if (previous) {
    for (const auto& entry : previous->entries) {
      // The first entry for this root and path decides, and later ones are not looked at.
      if (entry.root != root || entry.rel != rel) continue;
      if (entry.sha256 == *digest) return FileDecision{FileDecision::Action::Update, {}, {}, ConflictReason::ForeignFile};
      return conflict(ConflictReason::UserModified);
    }
  }
  return conflict(ConflictReason::ForeignFile);
}

// The pointers to the pack and the scope must be set. Any error returned here gives up the whole
// plan, while a bare `continue` in the loops leaves out just that file or action.
tl::expected<SetupPlan, SetupError> build_setup_plan(const SetupPlanInput& in) {
  const SetupPack& pack = *in.pack;
  const ResolvedScope& scope = *in.scope;
  if (scope.unsupported) return fail_setup(SetupError{SetupError::Unsupported{pack.id, *scope.unsupported}});

  const auto previous = find_latest_manifest(in.setup_dir, pack.id, scope.scope_id);
  std::vector<PlannedOperation> ops;

  for (const PackFile& file : pack.files) {
    if (!file_kept(file, in)) continue;
    const PackComponent* owner = owner_of(pack, file.id);
    if (owner == nullptr) continue;
    auto root = scope.roots.find(file.root);
    // Unlike a configuration action, whose missing root merely drops it, a pack file without its
    // root fails the plan.
    if (root == scope.roots.end()) {
      return fail_setup(pack_error(pack.id, "Wurzel " + std::string(root_kind_name(file.root)) +
                                                " gibt es für diese Installation nicht"));
    }
    auto source = resolve_pack_source(pack.dir, pack.packs_dir, file.src);
    if (!source) return fail_setup(pack_error(pack.id, "Quelle `" + file.src + "` ungültig"));
    std::string sha;
    // A declared hash is taken as it stands and spares reading the whole source; the size is still
    // read from the disk, so a source that is not there fails the plan in both cases.
    if (auto declared = pack.sha256.find(file.src); declared != pack.sha256.end()) {
      sha = declared->second;
    } else {
      auto digest = hash_file(*source);
      if (!digest) return tl::unexpected(std::move(digest.error()));
      sha = std::move(*digest);
    }
    auto bytes = source_size(*source);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    auto target = join_rel_path(root->second, file.rel);
    if (!target) return fail_setup(SetupError{target.error()});
    const std::string rel = slashes(file.rel);
    // Decided before the target and the hash are moved into the operation, since both are passed
    // here by reference.
    auto decision = plan_file_operation(previous, file.root, rel, *target, sha, pack.version, root->second);
    if (!decision) return tl::unexpected(std::move(decision.error()));

    PlannedOperation op;
    op.component_id = owner->id;
    op.source_id = file.id;
    op.rel = rel;
    op.target = std::move(*target);
    op.sha256 = std::move(sha);
    op.decision = std::move(*decision);
    op.payload = PlannedOperation::File{std::move(*source), file.src};
    op.bytes = *bytes;
    op.root = file.root;
    ops.push_back(std::move(op));
  }

  const PackComponent* extension = extension_component(pack);
  for (const PackAction& action : pack.actions) {
    if (const auto* font = std::get_if<InstallFontAction>(&action)) {
      // Finds the operation planned for the font's file above. A file dropped for its platform or
      // version, or for lack of an owner, has none, and its font is dropped with it.
      auto file_op = std::find_if(ops.begin(), ops.end(), [&](const PlannedOperation& o) {
        return std::holds_alternative<PlannedOperation::File>(o.payload) && o.source_id == font->file;
      });
      if (file_op == ops.end()) continue;
      // The font is the pack's file where it lies: skipped over a file in
      // the way, that is the copy an earlier keep-both put beside it.
      std::string rel = file_op->rel;
      fs::path target = file_op->target;
      // Both conditions are needed: a skip without a copy's name means the target itself is the
      // pack's file, and a conflict has a name too, but its copy does not exist yet. The root
      // lookup below cannot miss, because the file was planned from that same map.
      if (file_op->decision.action == FileDecision::Action::Skip && !file_op->decision.keep_both_rel.empty()) {
        auto beside = join_rel_path(scope.roots.at(file_op->root), file_op->decision.keep_both_rel);
        if (!beside) return fail_setup(SetupError{beside.error()});
        rel = file_op->decision.keep_both_rel;
        target = std::move(*beside);
      }
      const bool already = previous && std::any_of(previous->fonts.begin(), previous->fonts.end(), [&](const FontEntry& f) {
                             return f.root == file_op->root && f.rel == rel;
                           });
      // A font file found in place is the setup's only when the previous
      // setup wrote it there; the user's own copy with the same bytes is no
      // font of ours to register, so undo never takes it away.
      const bool written = previous && std::any_of(previous->entries.begin(), previous->entries.end(),
                                                   [&](const ManifestEntry& e) {
                                                     return e.root == file_op->root && e.rel == rel;
                                                   });
      PlannedOperation op;
      op.component_id = file_op->component_id;
      op.source_id = "font:" + font->file;
      op.rel = std::move(rel);
      op.target = std::move(target);
      op.sha256 = file_op->sha256;
      op.decision = file_op->decision;
      // A file about to be written always has its font pending. A file already in place is pending
      // only if the previous setup wrote it but has no font record for it, as after a registration
      // that was never recorded.
      op.pending = file_op->decision.action == FileDecision::Action::Skip ? written && !already : true;
      op.bytes = file_op->bytes;
      op.root = file_op->root;
      op.payload = PlannedOperation::InstallFont{font->file, font->display_name};
      // May move the vector's storage, after which `file_op` must not be used; everything taken
      // from it is copied into `op` before.
      ops.push_back(std::move(op));
    } else if (const auto* config = std::get_if<WriteConfigAction>(&action)) {
      auto root = scope.roots.find(config->root);
      // An action without its root in this scope, or without a component to book it on, is not an
      // error; the rest of the pack is still planned.
      if (root == scope.roots.end() || extension == nullptr) continue;
      auto text = config_text(*config, in.library_root);
      if (!text) continue;
      auto target = join_rel_path(root->second, config->rel);
      if (!target) return fail_setup(SetupError{target.error()});
      const std::string rel = slashes(config->rel);
      // The text is generated here, so its hash and size come from the finished string. A changed
      // library root therefore changes the hash and makes an otherwise unchanged configuration
      // file due again.
      const std::string sha = sha256_hex(*text);
      auto decision = plan_file_operation(previous, config->root, rel, *target, sha, pack.version, root->second);
      if (!decision) return tl::unexpected(std::move(decision.error()));
      PlannedOperation op;
      op.component_id = extension->id;
      op.source_id = "config:" + rel;
      op.rel = rel;
      op.target = std::move(*target);
      op.sha256 = sha;
      op.decision = std::move(*decision);
      op.bytes = text->size();
      op.root = config->root;
      op.payload = PlannedOperation::WriteConfig{std::move(*text)};
      ops.push_back(std::move(op));
    } else {
      // Whatever is neither a font nor a configuration must be this kind, or std::get throws. A
      // new kind of action needs its own branch above.
      const auto& ext = std::get<BlenderExtensionInstallAction>(action);
      if (scope.install_source == InstallSource::Flatpak || extension == nullptr) continue;
      auto zip = resolve_pack_source(pack.dir, pack.packs_dir, ext.zip);
      if (!zip) continue;
      std::string sha;
      if (auto declared = pack.sha256.find(ext.zip); declared != pack.sha256.end()) {
        sha = declared->second;
      } else {
        auto digest = hash_file(*zip);
        if (!digest) return tl::unexpected(std::move(digest.error()));
        sha = std::move(*digest);
      }
      auto bytes = source_size(*zip);
      if (!bytes) return tl::unexpected(std::move(bytes.error()));
      // Only a recorded run with exit code 0 and the same archive hash counts as installed. A
      // failed run, one without an exit code, or a changed archive leaves the operation pending.
      const bool installed =
          previous && std::any_of(previous->actions.begin(), previous->actions.end(), [&](const ActionEntry& a) {
            return a.kind == "blenderExtensionInstall" && a.sha256 == sha && a.exit_code && *a.exit_code == 0;
          });
      PlannedOperation op;
      op.component_id = extension->id;
      op.source_id = "extension:" + ext.zip;
      op.rel = ext.zip;
      auto folder = scope.roots.find(RootKind::BlenderExtensions);
      // Without that root the target stays empty, and the view then shows an empty string instead
      // of a path.
      if (folder != scope.roots.end()) op.target = folder->second;
      op.sha256 = std::move(sha);
      op.pending = !installed;
      op.bytes = *bytes;
      op.root = RootKind::BlenderExtensions;
      op.payload = PlannedOperation::BlenderExtension{std::move(*zip), ext.zip};
      ops.push_back(std::move(op));
    }
  }

  SetupPlan plan;
  plan.plan_id = new_id();
  plan.pack_id = pack.id;
  plan.program_id = scope.program_id;
  plan.scope_id = scope.scope_id;
  plan.pack_version = pack.version;
  plan.pack_label = pack.title;
  if (previous) plan.previous = manifest_to_record(*previous, true, in.home);
  // Taken once, so that creation and expiry are counted from the same moment.
  const auto now = utc_now();
  plan.created_at = format_rfc3339(now);
  plan.expires_at = expires_at_rfc3339(now);
  plan.program_running = in.program_running;
  plan.restart_hint = in.program_running;

  for (const PackComponent& c : pack.components) {
    // Holds pointers into `ops`, so nothing may be added to `ops` from here on, and it may be
    // moved into the plan only after this loop.
    std::vector<const PlannedOperation*> mine;
    for (const auto& op : ops) {
      if (op.component_id == c.id) mine.push_back(&op);
    }
    // A component with nothing planned, for instance because all its files are for another
    // platform, does not appear in the plan at all.
    if (mine.empty()) continue;
    PlanComponent pc;
    pc.id = c.id;
    pc.kind = c.kind;
    pc.label = c.label;
    pc.optional = c.optional;
    // An explicit setting in the pack wins; otherwise a component is preselected exactly when it
    // is not optional.
    pc.default_selected = c.default_selected.value_or(!c.optional);
    pc.status = component_status(mine, previous.has_value());
    if (c.preview) pc.preview = *c.preview;
    for (const auto* op : mine) {
      auto kind = visible_kind(*op);
      if (!kind) continue;
      SetupOperationView view{*kind, op->target.empty() ? std::string() : display_path(op->target, in.home),
                              op->source_id, op->bytes, std::nullopt, saves_backup(*op)};
      if (*kind == OperationKind::Conflict) {
        // The same id goes into the view and the conflict list and ties the two together. The list
        // gets only the file name of the copy, as it lies in the target's own folder.
        view.conflict_id = op->decision.conflict_id;
        plan.conflicts.push_back(PlanConflict{op->decision.conflict_id, c.id, view.target, op->decision.reason,
                                              last_component(op->decision.keep_both_rel)});
      }
      pc.operations.push_back(std::move(view));
    }
    plan.components.push_back(std::move(pc));
  }

  // Copies, because the input only points to the pack and the scope, while the plan has to outlive
  // the call.
  plan.pack = pack;
  plan.scope = scope;
  plan.operations = std::move(ops);
  return plan;
}

bool is_file_like(const PlannedOperation& op) {
  return std::holds_alternative<PlannedOperation::File>(op.payload) ||
         std::holds_alternative<PlannedOperation::WriteConfig>(op.payload);
}

bool saves_backup(const PlannedOperation& op) {
  // The test for the kind matters: a font operation carries a copy of its file's decision, so an
  // updated font file would otherwise announce a second backup.
  return is_file_like(op) && op.decision.action == FileDecision::Action::Update;
}

void serialize_setup_operation(json::Writer& w, const SetupOperationView& op) {
  w.begin_object();
  w.member("kind", kOperationKindNames[static_cast<std::size_t>(op.kind)]);
  w.member("target", op.target);
  w.member("sourceId", op.source_id);
  w.member("bytes", op.bytes);
  json::write_optional_member(w, "conflictId", op.conflict_id);
  w.member("backup", op.backup);
  w.end_object();
}

// Leaves out the pack, the scope and the raw operations, which hold local paths and are needed
// only by the apply.
std::string serialize_setup_plan(const SetupPlan& plan) {
  auto strings = [](json::Writer& w, std::string_view key, const std::vector<std::string>& values) {
    w.key(key).begin_array();
    for (const auto& v : values) w.string(v);
    w.end_array();
  };
  json::Writer w;
  w.begin_object();
  w.member("planId", plan.plan_id);
  w.member("packId", plan.pack_id);
  json::write_optional_member(w, "programId", plan.program_id);
  w.member("scopeId", plan.scope_id);
  w.member("packVersion", plan.pack_version);
  w.member("packLabel", plan.pack_label);
  // The key is written in any case, with null when this scope has no earlier setup of the pack.
  w.key("previous");
  if (plan.previous) {
    write_setup_record(w, *plan.previous);
  } else {
    w.null();
  }
  w.key("components").begin_array();
  for (const auto& c : plan.components) {
    w.begin_object();
    w.member("id", c.id);
    w.member("kind", component_kind_name(c.kind));
    w.member("label", c.label);
    w.member("optional", c.optional);
    w.member("defaultSelected", c.default_selected);
    w.member("status", kComponentStatusNames[static_cast<std::size_t>(c.status)]);
    w.key("preview").begin_object();
    strings(w, "colors", c.preview.colors);
    strings(w, "fonts", c.preview.fonts);
    strings(w, "formats", c.preview.formats);
    w.end_object();
    w.key("operations").begin_array();
    for (const auto& op : c.operations) serialize_setup_operation(w, op);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("conflicts").begin_array();
  for (const auto& c : plan.conflicts) {
    w.begin_object();
    w.member("conflictId", c.conflict_id);
    w.member("componentId", c.component_id);
    w.member("target", c.target);
    w.member("reason", kConflictReasonNames[static_cast<std::size_t>(c.reason)]);
    w.member("keepBothName", c.keep_both_name);
    w.end_object();
  }
  w.end_array();
  w.member("programRunning", plan.program_running);
  w.member("restartHint", plan.restart_hint);
  w.member("createdAt", plan.created_at);
  w.member("expiresAt", plan.expires_at);
  w.end_object();
  return w.take();
}

}  // namespace veltro
