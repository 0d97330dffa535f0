/*
 * Turns a table of command names into permissions, sets and one capability, then flattens that
 * capability into a sorted name list that command_allowed() searches. Data flows one way: areas()
 * feeds the permission and set lists, main_capability() names the sets, and granted_commands()
 * resolves all of these. Each stage is a function-local static built on first use, so callers need
 * no set-up order and later calls only read.
 */
#include "permissions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

namespace veltro::shell {
namespace {

// The views point at string literals in the table, so they stay valid for the whole run.
struct Area {
  std::string_view name;
  std::vector<std::string_view> commands;
};

// One set per command area; a command sits in the area of the module that
// defines it, whatever its name starts with.
const std::array<Area, 15>& areas() {
  // The array size has to match the rows. A missing row would still compile as an empty Area and
  // yield a set called "allow-" without permissions.
  static const std::array<Area, 15> table{{
      {"app", {"app_info", "app_open_external", "app_reveal", "app_close", "diagnostics_export"}},
      {"bgremove", {"bgremove_status", "bgremove_model_preview", "bgremove_model_install", "bgremove_run",
                    "bgremove_save", "bgremove_check"}},
      {"brand", {"brand_get", "mockup_templates_list", "social_templates_list", "mockup_check"}},
      {"catalog", {"catalog_status", "catalog_refresh"}},
      {"files", {"file_pick", "export_save_image", "samples_list"}},
      {"install", {"install_preview", "install_start", "installation_remove"}},
      {"jobs", {"jobs_active", "jobs_recent", "job_cancel"}},
      {"launch", {"program_launch"}},
      {"library",
       {"library_status", "library_choose_root", "library_use_root", "library_scan", "library_query", "library_get",
        "library_update_meta", "library_bulk_meta", "library_import", "library_entry_handle",
        "library_set_collections", "library_thumbnails_clear", "library_pack_export", "library_pack_inspect",
        "library_pack_import"}},
      {"printcheck", {"print_profiles_list", "printcheck_analyze", "printcheck_export", "printcheck_overlay", "printcheck_plan"}},
      {"programs", {"programs_list", "programs_rescan", "program_set_preferred", "program_add_manual"}},
      {"projects",
       {"templates_list", "projects_list", "project_create", "project_new_file", "project_open_file",
        "project_open_last", "project_file_handle", "project_set_collection", "project_forget",
        "project_read_document", "project_write_document", "project_add_asset"}},
      {"settings", {"settings_get", "settings_update", "settings_choose_dir", "network_info"}},
      {"setup", {"setup_packs_list", "setup_status", "setup_preview", "setup_apply", "setup_undo", "setup_history"}},
      {"updater", {"app_update_check", "app_update_install", "app_update_status"}},
  }};
  return table;
}

// Turns "job_cancel" into "job-cancel". The mapping cannot be reversed, so two names that differ
// only in "_" and "-" would share one id.
std::string kebab(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace

// The allow lists of the permissions reached are the granted commands; deny
// permissions are never granted, so nothing is subtracted.
std::vector<std::string> resolve_granted(const Capability& capability, const std::vector<PermissionSet>& set_list,
                                         const std::vector<Permission>& permission_list) {
  // Both maps borrow ids and addresses from the caller's lists and live only for this call. On a
  // duplicate id, emplace keeps the first entry.
  std::map<std::string_view, const Permission*> permissions;
  for (const auto& p : permission_list) permissions.emplace(p.id, &p);
  std::map<std::string_view, const PermissionSet*> sets;
  for (const auto& s : set_list) sets.emplace(s.id, &s);

  std::vector<std::string> granted;
  // An id without a matching permission adds nothing and raises no error, so a misspelt id shows
  // up only as a refused command.
  auto grant = [&](std::string_view permission_id) {
    if (auto it = permissions.find(permission_id); it != permissions.end()) {
      for (const auto& command : it->second->allow) granted.push_back(command);
    }
  };
  // Sets are looked up first, so a set hides a permission with the same id. The ids inside a set
  // are looked up as permissions only; sets do not nest.
  for (const auto& id : capability.permissions) {
    if (auto it = sets.find(id); it != sets.end()) {
      for (const auto& permission_id : it->second->permissions) grant(permission_id);
    } else {
      grant(id);
    }
  }
  // Sorting puts duplicates side by side for unique() and gives the order that the binary search
  // in command_allowed() relies on.
  std::sort(granted.begin(), granted.end());
  granted.erase(std::unique(granted.begin(), granted.end()), granted.end());
  return granted;
}

std::string allow_permission_id(std::string_view command) { return "allow-" + kebab(command); }
std::string deny_permission_id(std::string_view command) { return "deny-" + kebab(command); }

const std::vector<Permission>& command_permissions() {
  static const std::vector<Permission> list = [] {
    std::vector<Permission> out;
    for (const auto& area : areas()) {
      for (const auto command : area.commands) {
        out.push_back(Permission{allow_permission_id(command), {std::string(command)}, {}});
        // The allow list is empty here, so resolving this permission would add no command.
        out.push_back(Permission{deny_permission_id(command), {}, {std::string(command)}});
      }
    }
    return out;
  }();
  return list;
}

const std::vector<PermissionSet>& command_permission_sets() {
  static const std::vector<PermissionSet> list = [] {
    std::vector<PermissionSet> out;
    for (const auto& area : areas()) {
      PermissionSet set{"allow-" + std::string(area.name), {}};
      // These ids must come from the same helper as the ids in command_permissions(), or resolving
      // finds no match. Area "jobs" gives "allow-jobs" with "allow-jobs-active",
      // "allow-jobs-recent" and "allow-job-cancel".
      for (const auto command : area.commands) set.permissions.push_back(allow_permission_id(command));
      out.push_back(std::move(set));
    }
    return out;
  }();
  return list;
}

const Capability& main_capability() {
  static const Capability capability = [] {
    Capability c{"main", {std::string(kMainWindowLabel)}, true, {}};
    // Taking every set means that a command added to the table is granted to the main window
    // without a further step.
    for (const auto& set : command_permission_sets()) c.permissions.push_back(set.id);
    return c;
  }();
  return capability;
}

const std::vector<std::string>& granted_commands() {
  static const std::vector<std::string> granted =
      resolve_granted(main_capability(), command_permission_sets(), command_permissions());
  return granted;
}

bool command_allowed(std::string_view window_label, std::string_view name, bool local_content) {
  const Capability& capability = main_capability();
  if (capability.local && !local_content) return false;
  // Window patterns are plain labels here; none of ours uses a wildcard.
  if (std::find(capability.windows.begin(), capability.windows.end(), window_label) == capability.windows.end()) {
    return false;
  }
  const auto& granted = granted_commands();
  // The comparator views both sides as string_view, which matches the order of the earlier sort
  // and avoids building a string per call. An unknown or empty name gives false.
  return std::binary_search(granted.begin(), granted.end(), name,
                            [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

}  // namespace veltro::shell
