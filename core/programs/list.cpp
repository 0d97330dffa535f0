/*
 * Joins the catalog with the installation views into one entry per catalog program, then writes
 * the result as JSON. For each program list_programs picks the release to show, collects and sorts
 * the matching installations, and only then derives the update flag and the preferred
 * installation, because both depend on the earlier steps. The writing half reads the finished
 * structures and decides nothing itself. The inputs are passed in and no state is kept between
 * calls.
 */
#include "programs/list.hpp"

#include <algorithm>

#include "catalog/view_fields.hpp"
#include "detect/program_version.hpp"
#include "json/optional_text.hpp"
#include "programs/views.hpp"

namespace veltro {

namespace {

// Tries the normal selection for this machine first and falls back to a release that is shown for
// information only. The last field of the result tells the two apart.
std::optional<LatestRelease> latest_for(const std::vector<ProgramSpec>& programs, const ProgramSpec& program,
                                        HostPlatform platform) {
  // Without a version or channel, select_release prefers Lts over Stable, so Lts 4.2.3 is shown
  // even when Stable 4.3.0 exists.
  if (auto choice = select_release(programs, program.id, std::nullopt, std::nullopt, platform)) {
    return LatestRelease{choice->release.version, choice->release.channel, choice->release.released_at,
                         choice->artifact.size, true};
  }
  // Nothing for this machine: show the newest release of any platform.
  const ReleaseSpec* best = nullptr;
  // Kept in step with `best`, so each release is compared by parsed version and not by text.
  std::optional<ProgramVersion> best_version;
  // Here channels other than Preview compete on version alone. Unparsable versions are skipped,
  // and the strict comparison keeps the first of two equal versions. A program with nothing but
  // previews ends up without a latest release.
  for (const auto& release : program.releases) {
    if (release.channel == ReleaseChannel::Preview) continue;
    auto parsed = parse_program_version(release.version);
    if (!parsed) continue;
    if (!best_version || *parsed > *best_version) {
      best = &release;
      best_version = std::move(*parsed);
    }
  }
  if (best == nullptr) return std::nullopt;
  return LatestRelease{best->version, best->channel, best->released_at, 0, false};
}

}  // namespace

// Kinds compare by their enum value, so reordering InstallSource changes what the user sees. The
// sort is stable: two entries of the same kind and ownership keep the order they came in.
void sort_installations_for_display(std::vector<InstallationView>& views) {
  std::stable_sort(views.begin(), views.end(), [](const InstallationView& a, const InstallationView& b) {
    if (a.managed_by_veltro != b.managed_by_veltro) return a.managed_by_veltro;
    return a.kind < b.kind;
  });
}

std::optional<std::string> resolve_preferred(const std::optional<std::string>& stored,
                                             const std::vector<InstallationView>& installations) {
  // A stored choice wins even if that installation is not launchable now. An id that is no longer
  // in the list is not an error; it falls through to the automatic choice.
  if (stored) {
    for (const auto& view : installations) {
      if (view.id == *stored) return view.id;
    }
  }
  // Takes the first match in list order, so the caller has to sort beforehand for the
  // application's own installations to be favoured.
  for (const auto& view : installations) {
    if (view.launchable) return view.id;
  }
  return std::nullopt;
}

ProgramsList list_programs(const Catalog& catalog, const std::vector<InstallationView>& views,
                           const std::map<std::string, std::string>& preferred, HostPlatform platform,
                           CatalogStatus status) {
  // Setup scopes and pack status are joined by the App's programs view,
  // which knows the loaded packs; here every program's setup stays null.
  ProgramsList list;
  for (const auto& program : catalog.programs) {
    ProgramView view;
    view.id = program.id;
    view.name = program.name;
    view.vendor = program.vendor;
    view.category = program.category;
    view.description = program.description;
    view.license = program.license;
    view.latest = latest_for(catalog.programs, program, platform);
    const bool available = view.latest && view.latest->available_for_this_platform;
    // Views whose program id is not in the catalog match no entry and therefore do not appear in
    // the list.
    for (const auto& installation : views) {
      if (installation.program_id == program.id) view.installations.push_back(installation);
    }
    sort_installations_for_display(view.installations);
    // Only managed installations with a known version can raise the flag, and one outdated copy is
    // enough: a managed 4.2.1 against a latest 4.2.3 sets it, a detected system 4.2.1 does not. A
    // latest release for another platform is ruled out by `available`, as it could not be
    // installed here.
    if (available) {
      auto latest = parse_program_version(view.latest->version);
      for (const auto& installation : view.installations) {
        if (!installation.managed_by_veltro || !installation.version || !latest) continue;
        auto have = parse_program_version(*installation.version);
        if (have && *have < *latest) view.update_available = true;
      }
    }
    std::optional<std::string> stored;
    if (auto it = preferred.find(program.id); it != preferred.end()) stored = it->second;
    // Must come after the sort above, since the fallback depends on the order.
    view.preferred_installation_id = resolve_preferred(stored, view.installations);
    view.supported_on_this_platform = available;
    list.programs.push_back(std::move(view));
  }
  for (const auto& link : catalog.links) {
    list.links.push_back(LinkView{link.id, link.name, link.description, link.note});
  }
  list.catalog = std::move(status);
  return list;
}

void write_program_view(json::Writer& w, const ProgramView& view) {
  w.begin_object();
  w.member("id", view.id);
  w.member("name", view.name);
  w.member("vendor", view.vendor);
  w.member("category", catalog_name(view.category));
  w.member("description", view.description);
  serialize_license_field(w, view.license);
  w.member("supportedOnThisPlatform", view.supported_on_this_platform);
  w.key("latest");
  if (view.latest) {
    w.begin_object();
    w.member("version", view.latest->version);
    serialize_channel_field(w, view.latest->channel);
    json::write_optional_member(w, "releasedAt", view.latest->released_at);
    w.member("downloadSize", view.latest->download_size);
    w.member("availableForThisPlatform", view.latest->available_for_this_platform);
    w.end_object();
  } else {
    w.null();
  }
  serialize_installations_field(w, "installations", view.installations);
  json::write_optional_member(w, "preferredInstallationId", view.preferred_installation_id);
  w.member("updateAvailable", view.update_available);
  w.key("setup");
  if (view.setup_json) {
    // Inserted as it stands, so the string must already be exactly one complete JSON value;
    // anything else would break the surrounding document.
    w.raw(*view.setup_json);
  } else {
    w.null();
  }
  w.end_object();
}

std::string program_view_json(const ProgramView& view) {
  json::Writer w;
  write_program_view(w, view);
  return w.take();
}

std::string programs_list_json(const ProgramsList& list) {
  json::Writer w;
  w.begin_object();
  w.key("programs").begin_array();
  for (const auto& program : list.programs) write_program_view(w, program);
  w.end_array();
  w.key("links").begin_array();
  for (const auto& link : list.links) {
    w.begin_object();
    w.member("id", link.id);
    w.member("name", link.name);
    w.member("description", link.description);
    json::write_optional_member(w, "note", link.note);
    w.end_object();
  }
  w.end_array();
  w.key("catalog");
  write_catalog_status(w, list.catalog);
  w.end_object();
  return w.take();
}

}  // namespace veltro
