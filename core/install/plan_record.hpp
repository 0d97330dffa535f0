#pragma once

// An install plan: what the user is shown and consents to before anything is
// downloaded, and the record the install-plan store keeps beside it for the
// pipeline. Built by the install preview; nothing of it is persisted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/catalog.hpp"
#include "programs/installation_view.hpp"
#include "settings/settings.hpp"

namespace veltro {

struct PlanSource {
  std::string label;  // what the dialog shows as the source
  std::string host;   // of the download URL; empty when it has none
  std::string url;    // as written in the catalog
  bool mirror_redirects = false;
  bool operator==(const PlanSource&) const = default;
};

// The catalog's public keys stay out of the plan view.
struct PlanSignature {
  SignatureType type = SignatureType::Pgp;
  bool enforced = true;
  std::string url;
  std::vector<std::string> signer_fingerprints;
  bool operator==(const PlanSignature&) const = default;
};

struct PlanArtifact {
  ArtifactKind kind = ArtifactKind::Zip;
  std::string file_name;
  std::uint64_t size = 0;
  std::string sha256;
  std::string checksum_source;
  ChecksumOrigin checksum_origin = ChecksumOrigin::Upstream;
  std::optional<PlanSignature> signature;
  bool operator==(const PlanArtifact&) const = default;
};

struct PlanTarget {
  std::string dir;  // display form
  std::uint64_t required_bytes = 0;
  std::uint64_t available_bytes = 0;
  bool portable = true;
  bool needs_admin = false;
  bool operator==(const PlanTarget&) const = default;
};

struct PlanNote {
  struct MacosNotarizationCheck {
    bool operator==(const MacosNotarizationCheck&) const = default;
  };
  // Part of the union the front end knows; plans never carry it.
  struct MacosNotNotarized {
    bool operator==(const MacosNotNotarized&) const = default;
  };
  // An Intel Mac had to take an older release than the newest.
  struct IntelMacOldRelease {
    std::string version;
    bool operator==(const IntelMacOldRelease&) const = default;
  };
  struct LinuxFuseMissing {
    FuseFallback fallback = FuseFallback::ExtractAndRun;
    bool operator==(const LinuxFuseMissing&) const = default;
  };
  struct WindowsSmartScreenNotExpected {
    bool operator==(const WindowsSmartScreenNotExpected&) const = default;
  };
  struct LargeDownload {
    std::uint64_t bytes = 0;
    bool operator==(const LargeDownload&) const = default;
  };
  struct CatalogExpired {
    bool operator==(const CatalogExpired&) const = default;
  };
  struct ResumeAvailable {
    std::uint64_t bytes_done = 0;
    bool operator==(const ResumeAvailable&) const = default;
  };
  // A folder of the target's name is there and is no installation the state
  // records: the install will not replace it.
  struct TargetFolderExists {
    std::string dir;  // display form
    bool operator==(const TargetFolderExists&) const = default;
  };
  std::variant<MacosNotarizationCheck, MacosNotNotarized, IntelMacOldRelease, LinuxFuseMissing,
               WindowsSmartScreenNotExpected, LargeDownload, CatalogExpired, ResumeAvailable, TargetFolderExists>
      v;
  bool operator==(const PlanNote&) const = default;
};

struct InstallPlan {
  std::string plan_id;
  std::string program_id;
  std::string program_name;
  std::string version;  // the chosen release's, as the catalog writes it
  ReleaseChannel channel = ReleaseChannel::Stable;  // the chosen release's
  PlanSource source;
  PlanArtifact artifact;
  LicenseInfo license;
  PlanTarget target;
  std::optional<InstallationView> replaces;
  std::vector<InstallationView> existing;
  std::vector<PlanNote> notes;
  std::string created_at;
  std::string expires_at;
  bool operator==(const InstallPlan&) const = default;
};

// What the install-plan store keeps for one plan; never sent to the front end.
struct InstallPlanRecord {
  InstallPlan plan;
  std::string program_id;
  std::string version;
  std::string installation_id;  // "veltro:{programId}:{version}"
  ArtifactSpec artifact;        // the whole catalog entry, keys and launch included
  std::filesystem::path target_dir;
  // The target folder is an installation the state recorded at plan time:
  // the swap may set it aside. Any other folder there is never moved.
  bool target_recorded = false;
  std::filesystem::path programs_root;
  std::uint64_t catalog_sequence = 0;
  AppImageMode app_image_mode = AppImageMode::Auto;
  bool operator==(const InstallPlanRecord&) const = default;
};

}  // namespace veltro
