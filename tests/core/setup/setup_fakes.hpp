/*
 * Lets setup tests run apply_setup_plan without touching real fonts or starting a process. A test
 * adds components and operations through PlanFixture, calls apply, and then reads the recorded
 * font and process calls, the serialized events and the files below one temp folder. The fakes are
 * shared with the ApplyContext, so a test can set errors or answers on them before applying and
 * inspect them afterwards. Operations reach the plan in the order they are added.
 */
#pragma once

// Stand-ins for the font registry and Blender, and a hand-made plan over
// temp folders, for the apply, undo and roll-back tests.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../file_text.hpp"
#include "../temp_dir.hpp"
#include "detect/env.hpp"
#include "setup/apply.hpp"
#include "setup/fonts.hpp"
#include "setup/fonts_win.hpp"
#include "util/hash.hpp"

namespace veltro::test {
// Own names for the linker: other suites have fakes of the same names.
inline namespace setup_fakes {

// Keeps a changed flag like a real registry would need, so tests can tell a useful broadcast from
// a superfluous one.
class FakeFonts final : public FontRegistry {
 public:
  std::vector<std::string> calls;  // "register {path}", "unregister {path}", "broadcast"
  // While set, every registration fails before it is recorded, so calls holds successful
  // registrations only and no broadcast becomes due.
  std::optional<OsError> register_error;

  // Hands the given name back as the registered one, so a test can predict what the caller
  // receives.
  tl::expected<std::string, OsError> register_user_font(const std::filesystem::path& font,
                                                        std::string_view name) override {
    if (register_error) return tl::unexpected(*register_error);
    calls.push_back("register " + font.string());
    changed_ = true;
    return std::string(name);
  }
  // Succeeds for any path, also one that was never registered; the recorded name is ignored.
  tl::expected<void, OsError> unregister_user_font(const std::filesystem::path& font,
                                                   const std::optional<std::string>&) override {
    calls.push_back("unregister " + font.string());
    changed_ = true;
    return {};
  }
  // Recorded only if something changed since the last broadcast: two registrations followed by two
  // broadcasts leave three entries, not four.
  void broadcast_font_change() override {
    if (changed_) calls.push_back("broadcast");
    changed_ = false;
  }

 private:
  bool changed_ = false;
};

// The Windows registry and GDI calls of the font registration, recorded.
class FakeFontCalls final : public win::FontSystemCalls {
 public:
  // Entries read "set name=path", "delete name", "add path", "remove path" and "WM_FONTCHANGE", in
  // call order.
  std::vector<std::string> calls;
  std::optional<OsError> open_error;   // the key cannot be opened
  bool value_missing = false;          // the value was deleted by hand
  // Result of add_font_resource; GDI reports failure as 0, so a test sets 0 to play a font that
  // could not be loaded.
  int fonts_added = 1;

  tl::expected<void, OsError> set_font_value(std::string_view name, const std::filesystem::path& font) override {
    if (open_error) return tl::unexpected(*open_error);
    calls.push_back("set " + std::string(name) + "=" + font.string());
    return {};
  }
  // open_error takes precedence over value_missing, since a value can only be missing from a key
  // that opened. Neither failure is recorded.
  tl::expected<void, OsError> delete_font_value(std::string_view name) override {
    if (open_error) return tl::unexpected(*open_error);
    // Windows error 2 is what the registry reports when the value to delete does not exist.
    if (value_missing) return tl::unexpected(OsError::from_windows(2, "Das System kann die Datei nicht finden."));
    calls.push_back("delete " + std::string(name));
    return {};
  }
  // Recorded even when fonts_added is 0: the attempt was made.
  int add_font_resource(const std::filesystem::path& font) override {
    calls.push_back("add " + font.string());
    return fonts_added;
  }
  void remove_font_resource(const std::filesystem::path& font) override { calls.push_back("remove " + font.string()); }
  void send_font_change() override { calls.push_back("WM_FONTCHANGE"); }
};

// One recorded process start; the timeout is not kept.
struct RunCall {
  std::filesystem::path program;
  std::vector<std::string> args;
};

class BlenderRunner final : public ProcessRunner {
 public:
  // Replace this to fake output, an error or side effects of the process. It runs with the mutex
  // held, so it must not call calls() or run_with_timeout itself.
  std::function<tl::expected<ProcessOutput, IoError>(const RunCall&)> answer = [](const RunCall&) {
    return tl::expected<ProcessOutput, IoError>(ProcessOutput{0, "", ""});
  };

  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds) const override {
    std::lock_guard lock(mutex_);
    // Stored before answering, so a call that is answered with an error still shows up. The lock
    // also keeps the reference to the last element valid during the answer.
    calls_.push_back({program, args});
    return answer(calls_.back());
  }
  // Returns a copy, which stays unchanged if another run is recorded later.
  std::vector<RunCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Mutable because run_with_timeout is const in the interface and still has to record.
  mutable std::mutex mutex_;
  mutable std::vector<RunCall> calls_;
};

// Replaces an existing file. Binary mode keeps the bytes equal to the text that is hashed for the
// plan, with no newline conversion on Windows, and the temporary stream is closed before the
// function returns.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A plan of the pack "brand" (version 1.0.0) for the scope "s1", with a
// kritaResources root and a userFonts root below a temp folder. Operations are
// added by the tests (at most 64); sources live in the pack folder.
class PlanFixture {
 public:
  // Pack id, version and scope id are stored twice, in the plan and in its pack or scope; a test
  // that changes one copy has to change the other to keep them in step.
  PlanFixture() {
    plan.plan_id = "plan-1";
    plan.pack_id = "brand";
    plan.pack_version = "1.0.0";
    plan.program_id = "krita";
    plan.scope_id = "s1";
    plan.pack.id = "brand";
    plan.pack.version = "1.0.0";
    plan.pack.title = "Marke";
    plan.scope.scope_id = "s1";
    plan.scope.roots = {{RootKind::KritaResources, root()}, {RootKind::UserFonts, fonts_root()}};
    fonts = std::make_shared<FakeFonts>();
    runner = std::make_shared<BlenderRunner>();
    // The tests hold on to operations they added; no reallocation moves them.
    plan.operations.reserve(64);
  }

  // Targets, setup data and pack sources are siblings below the temp folder, so none contains
  // another. These functions only build paths; nothing is created.
  std::filesystem::path root() const { return dir.path() / "krita"; }
  std::filesystem::path fonts_root() const { return dir.path() / "fonts" / "veltro"; }
  std::filesystem::path setup_dir() const { return dir.path() / "setup"; }
  std::filesystem::path pack_dir() const { return dir.path() / "pack"; }

  // Adds the matching entries to the pack and to the plan. The flags go only into the pack's
  // entry, and the functions below do not check that their component was added.
  void component(const std::string& id, bool optional = false, std::optional<std::string> fallback_for = {}) {
    PackComponent c;
    c.id = id;
    c.optional = optional;
    c.fallback_for = std::move(fallback_for);
    plan.pack.components.push_back(c);
    PlanComponent p;
    p.id = id;
    plan.components.push_back(p);
  }

  // A pack file for `rel` in `root_kind`; `action` as planned.
  PlannedOperation& file(const std::string& component_id, const std::string& rel, const std::string& content,
                         FileDecision::Action action = FileDecision::Action::Create,
                         RootKind root_kind = RootKind::KritaResources) {
    // Only the source is written to disk. The target is left alone, so a test that needs an
    // existing file there has to put it itself.
    const std::filesystem::path source = pack_dir() / "files" / rel;
    put_file(source, content);
    PlannedOperation op;
    op.component_id = component_id;
    op.source_id = "file:" + rel;
    op.rel = rel;
    op.root = root_kind;
    op.target = plan.scope.roots.at(root_kind) / rel;
    op.sha256 = sha256_hex(content);
    op.bytes = content.size();
    op.decision.action = action;
    // For rel "a.txt" the conflict id is "c-a.txt" and the second name "a.txt (Veltro 1.0.0)".
    if (action == FileDecision::Action::Conflict) {
      op.decision.conflict_id = "c-" + rel;
      op.decision.keep_both_rel = rel + " (Veltro 1.0.0)";
    }
    op.payload = PlannedOperation::File{source, "files/" + rel};
    plan.operations.push_back(op);
    return plan.operations.back();
  }

  // Has no source file: the text travels in the payload, and digest and size are taken from it.
  // The decision keeps its default.
  PlannedOperation& config(const std::string& component_id, const std::string& rel, const std::string& text) {
    PlannedOperation op;
    op.component_id = component_id;
    op.source_id = "config:" + rel;
    op.rel = rel;
    op.root = RootKind::KritaResources;
    op.target = root() / rel;
    op.sha256 = sha256_hex(text);
    op.bytes = text.size();
    op.payload = PlannedOperation::WriteConfig{text};
    plan.operations.push_back(op);
    return plan.operations.back();
  }

  // The registration of the font file written by file(component, rel, ..., UserFonts).
  PlannedOperation& font(const std::string& component_id, const std::string& rel, const std::string& name) {
    // Requires an earlier operation with the same rel, because the result is dereferenced
    // unchecked. It is copied, so the push_back below cannot disturb it.
    const PlannedOperation file_op = *std::find_if(plan.operations.begin(), plan.operations.end(),
                                                   [&](const PlannedOperation& o) { return o.rel == rel; });
    PlannedOperation op = file_op;
    op.component_id = component_id;
    // Starting from the copy, target, root and digest match the file's. For rel "a.ttf" the source
    // id becomes "font:file:a.ttf", while the payload refers to "file:a.ttf".
    op.source_id = "font:" + file_op.source_id;
    op.payload = PlannedOperation::InstallFont{file_op.source_id, name};
    plan.operations.push_back(op);
    return plan.operations.back();
  }

  PlannedOperation& extension(const std::string& component_id, const std::filesystem::path& zip) {
    PlannedOperation op;
    op.component_id = component_id;
    op.source_id = "extension:brand.zip";
    op.rel = "brand.zip";
    op.root = RootKind::KritaResources;
    op.target = root() / "brand.zip";
    // The zip must already exist and be readable, since its digest is taken here without a check.
    // Rel and target are "brand.zip" whatever the zip is called.
    op.sha256 = *sha256_file_hex(zip);
    op.payload = PlannedOperation::BlenderExtension{zip, "brand.zip"};
    plan.operations.push_back(op);
    return plan.operations.back();
  }

  // Holds a pointer to the fixture's hooks, so it must not outlive the fixture; hooks set after
  // this call are still seen.
  ApplyContext context() const {
    ApplyContext ctx;
    ctx.setup_dir = setup_dir();
    ctx.runner = runner;
    ctx.fonts = fonts;
    ctx.job_id = "job-1";
    ctx.hooks = &hooks;
    return ctx;
  }

  // Clears only the events. Recorded font and process calls add up over several applies, and
  // cancel is not reset.
  tl::expected<SetupRecord, SetupError> apply(const SetupApplyReq& req = {}) {
    events.clear();
    const ApplyContext ctx = context();
    return apply_setup_plan(plan, req, ctx, [this](const SetupEvent& e) {
      // Stored before on_event runs, so the list already contains the event the callback is
      // reacting to.
      events.push_back(serialize_setup_event(e));
      if (on_event) on_event(e);
    }, cancel);
  }

  std::vector<std::string> names(const std::string& sub) const {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that was never created counts as empty, and the error_code overload keeps exists
    // from throwing.
    if (!std::filesystem::exists(setup_dir() / sub, ec)) return out;
    for (const auto& n : names_in(setup_dir() / sub)) out.push_back(n);
    return out;
  }

  // Declared first, so it is destroyed last, after the members that may refer to files in it.
  TempDir dir;
  SetupPlan plan;
  std::shared_ptr<FakeFonts> fonts;
  std::shared_ptr<BlenderRunner> runner;
  ApplyHooks hooks;
  CancellationToken cancel;
  std::function<void(const SetupEvent&)> on_event;
  std::vector<std::string> events;
};

}  // namespace setup_fakes
}  // namespace veltro::test
