#pragma once

// The program catalog as read from its signed JSON document: plain values,
// members in the document's declared order, owned by value. A Catalog is
// built whole by the reader (catalog/reader.hpp), checked by the validation
// and then only looked at; nothing refers back to the document text.
//
// Member names are the document keys in snake_case ("releaseNotesUrl" ->
// release_notes_url). Enumerations keep the declared order of their names;
// catalog_name() gives the one spelling used for reading and writing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/enums.hpp"  // Os

namespace veltro {

// --- Enumerations ----------------------------------------------------------

enum class ProgramCategory : std::uint8_t { Raster, Vector, ThreeD, Video, Audio, Upscale, Other };

enum class ReleaseChannel : std::uint8_t { Stable, Lts, Preview };

enum class ArtifactArch : std::uint8_t { X86_64, Aarch64, Universal };

// Numeric order 0..7 follows the document's list.
enum class ArtifactKind : std::uint8_t { Zip, SevenZ, TarXz, TarGz, Dmg, AppImage, Sfx7z, ExeInstaller };

enum class InstallerType : std::uint8_t { Nsis, Inno };

enum class ChecksumOrigin : std::uint8_t { Upstream, VeltroPinned };

enum class SignatureType : std::uint8_t { Pgp, Minisign };

enum class FileArgsMode : std::uint8_t { Append, None };

enum class ConfigVersionDir : std::uint8_t { None, MajorMinor };

// The ten setup target roots. Shared with setup packs and manifests; the
// catalog's setup link names them in `SetupSpec::roots`.
enum class RootKind : std::uint8_t {
  KritaResources,
  InkscapeProfile,
  BlenderConfig,
  BlenderScripts,
  BlenderExtensions,
  BlenderExtensionConfig,
  KdenliveData,
  KdenliveLocalData,
  UserFonts,
  ProjectTemplates,
};

enum class PrintProvider : std::uint8_t { Shirtigo };

enum class PrintProductKind : std::uint8_t { Tee, Hoodie };

enum class PrintPlacement : std::uint8_t { Front, Back, SleeveLeft, SleeveRight, BackInside };

// Shared with the print check (the technique a request names).
enum class PrintTechnique : std::uint8_t { Dtg, Dtf };

enum class UploadFormat : std::uint8_t { Png, Jpeg };

// Shared with the print check (the colour profile of an export).
enum class ColorProfile : std::uint8_t { AdobeRgb, Srgb };

// Ascending: the order ranks the severities. Shared with the print check.
enum class RuleSeverity : std::uint8_t { Info, Warning, Error };

// The document spellings of each enumeration, in declared order.
template <class E>
struct CatalogNames;

#define VELTRO_CATALOG_NAMES(E, N, ...)                                    \
  template <>                                                              \
  struct CatalogNames<E> {                                                 \
    static constexpr std::size_t size = N;                                 \
    static constexpr std::array<std::string_view, N> values = __VA_ARGS__; \
  };

VELTRO_CATALOG_NAMES(Os, 3, {"windows", "macos", "linux"})
VELTRO_CATALOG_NAMES(ProgramCategory, 7, {"raster", "vector", "3d", "video", "audio", "upscale", "other"})
VELTRO_CATALOG_NAMES(ReleaseChannel, 3, {"stable", "lts", "preview"})
VELTRO_CATALOG_NAMES(ArtifactArch, 3, {"x86_64", "aarch64", "universal"})
VELTRO_CATALOG_NAMES(ArtifactKind, 8,
                     {"zip", "7z", "tarXz", "tarGz", "dmg", "appImage", "sfx7z", "exeInstaller"})
VELTRO_CATALOG_NAMES(InstallerType, 2, {"nsis", "inno"})
VELTRO_CATALOG_NAMES(ChecksumOrigin, 2, {"upstream", "veltroPinned"})
VELTRO_CATALOG_NAMES(SignatureType, 2, {"pgp", "minisign"})
VELTRO_CATALOG_NAMES(FileArgsMode, 2, {"append", "none"})
VELTRO_CATALOG_NAMES(ConfigVersionDir, 2, {"none", "majorMinor"})
VELTRO_CATALOG_NAMES(RootKind, 10,
                     {"kritaResources", "inkscapeProfile", "blenderConfig", "blenderScripts",
                      "blenderExtensions", "blenderExtensionConfig", "kdenliveData", "kdenliveLocalData",
                      "userFonts", "projectTemplates"})
VELTRO_CATALOG_NAMES(PrintProvider, 1, {"shirtigo"})
VELTRO_CATALOG_NAMES(PrintProductKind, 2, {"tee", "hoodie"})
VELTRO_CATALOG_NAMES(PrintPlacement, 5, {"front", "back", "sleeveLeft", "sleeveRight", "backInside"})
VELTRO_CATALOG_NAMES(PrintTechnique, 2, {"dtg", "dtf"})
VELTRO_CATALOG_NAMES(UploadFormat, 2, {"png", "jpeg"})
VELTRO_CATALOG_NAMES(ColorProfile, 2, {"adobeRgb", "srgb"})
VELTRO_CATALOG_NAMES(RuleSeverity, 3, {"info", "warning", "error"})

#undef VELTRO_CATALOG_NAMES

// The document spelling of a value ("3d", "tarXz", "veltroPinned", ...).
template <class E>
constexpr std::string_view catalog_name(E value) {
  return CatalogNames<E>::values[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive lookup of a document spelling.
template <class E>
constexpr std::optional<E> catalog_value(std::string_view name) {
  const auto& values = CatalogNames<E>::values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

// --- Programs, links and models ---------------------------------------------

struct LicenseInfo {
  std::string spdx;  // SPDX identifier or expression
  std::string name;
  std::string url;
  bool operator==(const LicenseInfo&) const = default;
};

struct LinkSpec {
  std::string id;
  std::string name;
  std::string url;  // never handed to the front end; opened by id
  std::string description;
  std::optional<std::string> note;
  bool operator==(const LinkSpec&) const = default;
};

struct ModelSpec {
  std::string id;
  std::string name;
  LicenseInfo license;
  std::string url;
  std::uint64_t size = 0;
  std::string sha256;
  std::string purpose;
  bool operator==(const ModelSpec&) const = default;
};

// --- Releases and artifacts ---------------------------------------------------

struct SignatureSpec {
  SignatureType type = SignatureType::Pgp;
  bool enforce = true;  // false: a failed check only warns
  std::string url;
  std::vector<std::string> public_keys;   // full key texts
  std::vector<std::string> fingerprints;  // OpenPGP primary-key fingerprints
  bool operator==(const SignatureSpec&) const = default;
};

struct LaunchSpec {
  std::string exe;
  std::optional<std::string> exe_glob;
  std::vector<std::string> args;
  FileArgsMode file_args = FileArgsMode::Append;
  std::optional<std::string> portable_marker;
  bool operator==(const LaunchSpec&) const = default;
};

struct ArtifactSpec {
  Os os = Os::Windows;
  ArtifactArch arch = ArtifactArch::X86_64;
  ArtifactKind kind = ArtifactKind::Zip;
  std::optional<InstallerType> installer_type;
  std::string url;
  std::string file_name;
  std::uint64_t size = 0;
  std::string sha256;
  std::string checksum_source;
  ChecksumOrigin checksum_origin = ChecksumOrigin::Upstream;
  std::optional<SignatureSpec> signature;
  std::uint32_t strip_components = 0;
  std::uint64_t unpacked_size_max = 0;
  std::optional<std::string> mac_app_name;
  LaunchSpec launch;
  bool operator==(const ArtifactSpec&) const = default;
};

struct ReleaseSpec {
  std::string version;
  ReleaseChannel channel = ReleaseChannel::Stable;
  std::optional<std::string> released_at;
  std::vector<ArtifactSpec> artifacts;
  bool operator==(const ReleaseSpec&) const = default;
};

// --- Detection and setup hints ----------------------------------------------

struct WindowsDetect {
  std::vector<std::string> uninstall_display_name_prefixes;
  std::vector<std::string> exe_names;
  std::vector<std::string> known_paths;  // "{ProgramFiles}" / "{LocalAppData}" templates
  std::optional<std::uint64_t> steam_app_id;
  std::optional<std::string> ms_store_package_family;
  bool operator==(const WindowsDetect&) const = default;
};

struct MacDetect {
  std::vector<std::string> bundle_ids;
  std::vector<std::string> app_names;
  bool operator==(const MacDetect&) const = default;
};

struct LinuxDetect {
  std::vector<std::string> flatpak_ids;
  std::vector<std::string> snap_names;
  std::vector<std::string> bin_names;
  std::vector<std::string> app_image_globs;
  bool version_probe = false;
  bool operator==(const LinuxDetect&) const = default;
};

// Absent hints for a system: the program is never detected there.
struct DetectSpec {
  std::optional<WindowsDetect> windows;
  std::optional<MacDetect> macos;
  std::optional<LinuxDetect> linux;
  bool operator==(const DetectSpec&) const = default;
};

struct SetupSpec {
  std::string pack_id;
  std::string version_range;  // ">=4.2, <6"
  std::vector<RootKind> roots;
  ConfigVersionDir config_version_dir = ConfigVersionDir::None;
  bool operator==(const SetupSpec&) const = default;
};

struct ProgramSpec {
  std::string id;
  std::string name;
  std::string vendor;
  ProgramCategory category = ProgramCategory::Other;
  std::string description;
  std::string homepage;
  std::optional<std::string> release_notes_url;
  LicenseInfo license;
  DetectSpec detect;
  std::optional<SetupSpec> setup;
  std::vector<ReleaseSpec> releases;
  bool operator==(const ProgramSpec&) const = default;
};

// --- Print profiles -----------------------------------------------------------

struct PrintProduct {
  PrintProductKind id = PrintProductKind::Tee;
  std::string provider_product_id;
  std::string label;
  bool operator==(const PrintProduct&) const = default;
};

struct SizeMm {
  double width = 0.0;
  double height = 0.0;
  bool operator==(const SizeMm&) const = default;
};

struct PrintWidthPreset {
  std::string id;
  std::string label;
  double width_mm = 0.0;
  std::optional<double> max_width_mm;
  bool operator==(const PrintWidthPreset&) const = default;
};

struct ProfileColorRules {
  ColorProfile export_profile = ColorProfile::AdobeRgb;
  std::vector<ColorProfile> accepted_profiles;
  bool operator==(const ProfileColorRules&) const = default;
};

// Alpha values 0 (transparent) to 255 (opaque).
struct AlphaRules {
  std::uint8_t semi_min = 0;
  std::uint8_t semi_max = 0;
  std::uint8_t ghost_max = 0;
  std::uint32_t edge_radius_px = 0;
  double warn_share = 0.0;
  double error_share = 0.0;
  RuleSeverity severity_on_light_garment = RuleSeverity::Info;
  RuleSeverity severity_for_dtf = RuleSeverity::Info;
  bool operator==(const AlphaRules&) const = default;
};

struct StrokeRules {
  std::uint32_t warn_below_px = 0;
  std::uint32_t critical_below_px = 0;
  bool operator==(const StrokeRules&) const = default;
};

struct ProfileSource {
  std::vector<std::string> urls;
  std::optional<std::string> checked_at;
  bool operator==(const ProfileSource&) const = default;
};

struct PrintProfile {
  std::string id;
  PrintProvider provider = PrintProvider::Shirtigo;
  PrintProduct product;
  PrintPlacement placement = PrintPlacement::Front;
  std::vector<PrintTechnique> techniques;
  std::string title;
  SizeMm print_area_mm;
  std::optional<SizeMm> safe_area_mm;
  std::optional<double> top_margin_hint_mm;
  std::vector<PrintWidthPreset> width_presets;
  double default_width_mm = 0.0;
  std::uint32_t target_dpi = 0;
  std::uint32_t error_below_dpi = 0;
  std::uint32_t min_px_per_side = 0;
  std::uint32_t max_px_per_side = 0;
  std::uint64_t warn_file_bytes = 0;
  std::uint64_t max_file_bytes = 0;
  std::vector<UploadFormat> accepted_upload_formats;
  ProfileColorRules color;
  AlphaRules alpha;
  StrokeRules strokes;
  ProfileSource source;
  bool assumption = false;
  bool operator==(const PrintProfile&) const = default;
};

// --- The document -------------------------------------------------------------

struct Catalog {
  std::uint32_t schema_version = 0;
  std::uint64_t sequence = 0;
  std::string generated_at;  // RFC 3339, checked by the validation
  std::string expires_at;
  std::string min_app_version;
  std::vector<ProgramSpec> programs;
  std::vector<LinkSpec> links;
  std::vector<PrintProfile> print_profiles;
  std::vector<ModelSpec> models;  // absent in the document: empty
  bool operator==(const Catalog&) const = default;
};

}  // namespace veltro
