#pragma once

// The programs view: every catalog program with its current release for this
// machine, its installations in display order, the preferred installation and
// the update flag, plus the catalog's links and status. Rebuilt on every call;
// stores nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.hpp"
#include "catalog/store.hpp"
#include "programs/installation_view.hpp"
#include "programs/views.hpp"

namespace veltro {

struct LatestRelease {
  std::string version;
  ReleaseChannel channel = ReleaseChannel::Stable;
  std::optional<std::string> released_at;
  std::uint64_t download_size = 0;  // 0 without a release for this machine
  bool available_for_this_platform = false;
};

struct ProgramView {
  std::string id;
  std::string name;
  std::string vendor;
  ProgramCategory category = ProgramCategory::Other;
  std::string description;
  LicenseInfo license;
  bool supported_on_this_platform = false;
  std::optional<LatestRelease> latest;
  std::vector<InstallationView> installations;
  std::optional<std::string> preferred_installation_id;
  bool update_available = false;
  // The setup pack's status as written by its own serializer (compact JSON).
  // Null when the program has no setup link or its pack is not loaded.
  std::optional<std::string> setup_json;
};

struct LinkView {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> note;
};

struct ProgramsList {
  std::vector<ProgramView> programs;
  std::vector<LinkView> links;
  CatalogStatus catalog;
};

// The list over explicit inputs: every installation view (the application's
// own and the detected ones), the stored preferred installation per program
// id and the status of the catalog the list shows.
ProgramsList list_programs(const Catalog& catalog, const std::vector<InstallationView>& views,
                           const std::map<std::string, std::string>& preferred, HostPlatform platform,
                           CatalogStatus status);

// Display order: the application's own installations first, then by kind.
void sort_installations_for_display(std::vector<InstallationView>& views);

// The preferred id if it names one of `installations`, else the first
// launchable one, else none.
std::optional<std::string> resolve_preferred(const std::optional<std::string>& stored,
                                             const std::vector<InstallationView>& installations);

void write_program_view(json::Writer& writer, const ProgramView& view);
std::string program_view_json(const ProgramView& view);
std::string programs_list_json(const ProgramsList& list);

}  // namespace veltro
