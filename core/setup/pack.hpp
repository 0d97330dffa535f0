#pragma once

// A setup pack as loaded from its pack.json: the components the user chooses
// from, the payload files with their targets and the actions beside plain
// copies. Loaded packs are plain values that never change once built.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"  // RootKind, Os
#include "error/core_error.hpp"
#include "json/reader.hpp"
#include "setup/version_range.hpp"

namespace veltro {

enum class ComponentKind : std::uint8_t {
  Palette,
  Fonts,
  Templates,
  Workspace,
  Bundle,
  AppTemplate,
  Extension,
  AssetLibrary,
  Titles,
  VideoProfiles,
  RenderPreset,
};

inline constexpr std::array<std::string_view, 11> kComponentKindNames = {
    "palette",   "fonts",        "templates", "workspace",     "bundle",      "appTemplate",
    "extension", "assetLibrary", "titles",    "videoProfiles", "renderPreset"};

inline std::string_view component_kind_name(ComponentKind kind) {
  return kComponentKindNames[static_cast<std::size_t>(kind)];
}

struct ComponentPreview {
  std::vector<std::string> colors;
  std::vector<std::string> formats;
  std::vector<std::string> fonts;
  bool operator==(const ComponentPreview&) const = default;
};

struct PackComponent {
  std::string id;
  ComponentKind kind = ComponentKind::Palette;
  std::string label;
  bool optional = false;
  std::optional<bool> default_selected;
  std::optional<std::string> fallback_for;
  std::vector<std::string> files;  // PackFile ids
  std::optional<ComponentPreview> preview;
  bool operator==(const PackComponent&) const = default;
};

struct PackFile {
  std::string id;
  std::string src;  // below the pack folder, "/"-separated
  RootKind root = RootKind::KritaResources;
  std::string rel;
  std::optional<std::vector<Os>> platforms;  // none: every system
  std::optional<std::string> program_versions;
  bool operator==(const PackFile&) const = default;
};

struct InstallFontAction {
  std::string file;  // a PackFile id of the root userFonts
  std::string display_name;
  bool operator==(const InstallFontAction&) const = default;
};

struct WriteConfigAction {
  RootKind root = RootKind::KritaResources;
  std::string rel;
  std::map<std::string, std::string> fields;  // ordered by key bytes
  bool operator==(const WriteConfigAction&) const = default;
};

struct BlenderExtensionInstallAction {
  std::string zip;
  bool operator==(const BlenderExtensionInstallAction&) const = default;
};

using PackAction = std::variant<InstallFontAction, WriteConfigAction, BlenderExtensionInstallAction>;

struct SetupPack {
  std::string id;
  std::string version;  // SemVer text as written
  std::string title;
  std::string description;
  std::optional<std::string> program_id;
  std::optional<VersionRange> program_versions;
  bool requires_program_closed = false;
  std::vector<std::string> requires_packs;
  std::vector<PackComponent> components;
  std::vector<PackFile> files;
  std::vector<PackAction> actions;
  std::map<std::string, std::string> sha256;  // src text -> digest
  std::filesystem::path dir;
  std::filesystem::path packs_dir;
};

// A pack folder that could not be loaded: its name and the error's display text.
struct PackProblem {
  std::string folder;
  std::string message;
  bool operator==(const PackProblem&) const = default;
};

struct LoadedPacks {
  std::vector<SetupPack> packs;  // load order
  std::vector<PackProblem> problems;
};

}  // namespace veltro
