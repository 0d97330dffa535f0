#pragma once

// One installation as the front end sees it, made by the application itself,
// found on the system or added by hand, with what is wrong with it. The
// programs view, install planning and setup planning all read these records.

#include <cstdint>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/enums.hpp"
#include "json/writer.hpp"

namespace veltro {

// Declaration order is the display order of the programs view.
enum class InstallSource : std::uint8_t { Veltro, System, Flatpak, Snap, MsStore, Steam, Manual };

std::string_view install_source_json(InstallSource source);

enum class FuseFallback : std::uint8_t { ExtractAndRun, Extracted };

struct InstallationProblem {
  struct ExecutableMissing {
    bool operator==(const ExecutableMissing&) const = default;
  };
  struct FuseMissing {
    FuseFallback fallback = FuseFallback::ExtractAndRun;
    bool operator==(const FuseMissing&) const = default;
  };
  struct NotNotarized {
    bool operator==(const NotNotarized&) const = default;
  };
  struct VersionUnknown {
    bool operator==(const VersionUnknown&) const = default;
  };
  struct SetupNotSupported {
    SetupUnsupportedReason reason = SetupUnsupportedReason::NoPack;
    bool operator==(const SetupNotSupported&) const = default;
  };
  struct StaleCatalogVersion {
    std::string latest;
    bool operator==(const StaleCatalogVersion&) const = default;
  };
  struct EndOfSupportSoon {
    std::string until;
    bool operator==(const EndOfSupportSoon&) const = default;
  };
  std::variant<ExecutableMissing, FuseMissing, NotNotarized, VersionUnknown, SetupNotSupported,
               StaleCatalogVersion, EndOfSupportSoon>
      v;
  bool operator==(const InstallationProblem&) const = default;
};

struct InstallationVerified {
  std::string sha256;
  std::uint64_t catalog_sequence = 0;
  bool signature_checked = false;
  bool operator==(const InstallationVerified&) const = default;
};

struct InstallationView {
  std::string id;
  std::string program_id;
  std::optional<std::string> version;
  InstallSource kind = InstallSource::System;
  bool managed_by_veltro = false;
  std::string location;  // display form of a path, or a flatpak application id
  bool launchable = false;
  std::vector<InstallationProblem> problems;
  std::optional<std::string> installed_at;
  std::string detected_at;
  std::optional<InstallationVerified> verified;
  std::optional<std::string> setup_scope_id;
  bool operator==(const InstallationView&) const = default;
};

// The front end keys its texts on these forms. Every key is written, in this
// order; an absent value is null.
//
// {"id","programId","version","kind","managedByVeltro","location","launchable",
//  "problems","installedAt","detectedAt","verified","setupScopeId"}.
void serialize_installation_view(json::Writer& writer, const InstallationView& view);
// The same as compact text.
std::string installation_view_json(const InstallationView& view);

// `key` and an array of views (the plan's "existing", the programs view's
// "installations").
void serialize_installations_field(json::Writer& writer, std::string_view key,
                                   const std::vector<InstallationView>& views);

// An array of {"kind", then the variant's one payload key, if any}.
void serialize_installation_problems(json::Writer& writer, const std::vector<InstallationProblem>& problems);

// "verified": null or {"sha256","catalogSequence","signatureChecked"}.
void serialize_verified_field(json::Writer& writer, const std::optional<InstallationVerified>& verified);

// "extractAndRun" / "extracted".
void serialize_fuse_fallback(json::Writer& writer, FuseFallback fallback);

// "noPack" / "programVersion" / "installKind" / "platform".
void serialize_setup_unsupported_reason(json::Writer& writer, SetupUnsupportedReason reason);

bool has_setup_not_supported(const InstallationView& view);

// The views of the latest rescan, in memory only, behind their own lock. A
// rescan replaces the whole list; readers copy it.
class DetectedViewsCache {
 public:
  std::vector<InstallationView> copy() const {
    std::shared_lock lock(mutex_);
    return views_;
  }
  void replace(std::vector<InstallationView> views) {
    std::vector<InstallationView> old;
    {
      std::unique_lock lock(mutex_);
      old.swap(views_);
      views_ = std::move(views);
    }
    // `old` is released here, outside the lock.
  }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<InstallationView> views_;
};

}  // namespace veltro
