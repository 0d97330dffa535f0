#pragma once

// What applying one pack to one scope would do: per component the planned
// file, configuration, font and extension operations, the conflicts the user
// decides, and each component's state against the target folders and the
// previous setup. Planning only reads; the plan waits in the setup plan store
// until its apply takes it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "json/writer.hpp"
#include "setup/manifest_store.hpp"
#include "setup/pack.hpp"
#include "setup/scope.hpp"

namespace veltro {

enum class ConflictReason : std::uint8_t { UserModified, ForeignFile };
enum class ComponentStatus : std::uint8_t { Current, New, Outdated, UserModified, Partial };
enum class OperationKind : std::uint8_t { Create, Update, Skip, Conflict, InstallFont, BlenderExtension, WriteConfig };

struct FileDecision {
  enum class Action : std::uint8_t { Create, Update, Skip, Conflict } action = Action::Create;
  // For a conflict:
  std::string conflict_id;     // short_hash("{root}:{rel}")
  // The pack's copy beside the target, "/"-separated: where keepBoth puts it
  // (a conflict), or where an earlier keepBoth put it (a skip over a file in
  // the way). Empty otherwise.
  std::string keep_both_rel;
  ConflictReason reason = ConflictReason::ForeignFile;
};

struct PlannedOperation {
  struct File {
    std::filesystem::path source;
    std::string src;
  };
  struct WriteConfig {
    std::string text;
  };
  struct InstallFont {
    std::string file;
    std::string display_name;
  };
  struct BlenderExtension {
    std::filesystem::path zip_path;
    std::string zip;
  };

  std::string component_id;
  std::string source_id;  // pack file id, "font:{}", "config:{}" or "extension:{}"
  std::string rel;
  std::filesystem::path target;
  std::string sha256;
  FileDecision decision;  // file and configuration operations
  std::variant<File, WriteConfig, InstallFont, BlenderExtension> payload;
  bool pending = true;  // fonts and extensions: still to do
  std::uint64_t bytes = 0;
  RootKind root = RootKind::KritaResources;
};

struct SetupOperationView {
  OperationKind kind = OperationKind::Create;
  std::string target;  // display form
  std::string source_id;
  std::uint64_t bytes = 0;
  std::optional<std::string> conflict_id;
  // Applied as planned, it saves the file it replaces first; a conflict does
  // so only when the user overwrites.
  bool backup = false;
};

struct PlanComponent {
  std::string id;
  ComponentKind kind = ComponentKind::Palette;
  std::string label;
  bool optional = false;
  bool default_selected = true;
  ComponentStatus status = ComponentStatus::Current;
  ComponentPreview preview;
  std::vector<SetupOperationView> operations;
};

struct PlanConflict {
  std::string conflict_id;
  std::string component_id;
  std::string target;
  ConflictReason reason = ConflictReason::ForeignFile;
  std::string keep_both_name;
};

struct SetupPlan {
  std::string plan_id;
  std::string pack_id;
  std::optional<std::string> program_id;
  std::string scope_id;
  std::string pack_version;
  std::string pack_label;
  std::optional<SetupRecord> previous;
  std::vector<PlanComponent> components;
  std::vector<PlanConflict> conflicts;
  bool program_running = false;
  bool restart_hint = false;
  std::string created_at;
  std::string expires_at;
  // Kept for the apply, never sent.
  SetupPack pack;
  ResolvedScope scope;
  std::vector<PlannedOperation> operations;
};

struct SetupPlanInput {
  std::optional<std::string> program_version;
  std::optional<std::filesystem::path> library_root;
  const SetupPack* pack = nullptr;
  const ResolvedScope* scope = nullptr;
  std::filesystem::path setup_dir;
  Os os = Os::Linux;
  bool program_running = false;
  std::optional<std::filesystem::path> home;  // targets are shown against it
};

tl::expected<SetupPlan, SetupError> build_setup_plan(const SetupPlanInput& input);

// The decision for one target file against the previous setup's records. A
// file in the way whose pack bytes an earlier keep-both already placed beside
// it is a skip: the pack's file is there, under the copy's name.
tl::expected<FileDecision, SetupError> plan_file_operation(const std::optional<Manifest>& previous, RootKind root,
                                                           std::string_view rel,
                                                           const std::filesystem::path& target,
                                                           std::string_view sha256, std::string_view pack_version,
                                                           const std::filesystem::path& root_dir);

// "{folder}/{stem} (Veltro {version}){ext}", numbered from 2 while taken.
std::string keep_both_name(std::string_view rel, std::string_view pack_version,
                           const std::filesystem::path& root_dir);

// A file or configuration file, placed by the file rules (the rest are
// fonts and Blender extensions).
bool is_file_like(const PlannedOperation& op);

// Whether applying the operation as planned replaces a file the previous
// setup wrote, which is saved first.
bool saves_backup(const PlannedOperation& op);

// The public part as compact JSON.
void serialize_setup_operation(json::Writer& writer, const SetupOperationView& operation);
std::string serialize_setup_plan(const SetupPlan& plan);

}  // namespace veltro
