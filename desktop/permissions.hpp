#pragma once

// Which window may call which command. The page of the window "main", with
// the application's own content, may call the 71 commands and nothing else;
// any other window may call nothing. The data is compiled in: one allow and
// one deny permission per command, one permission set per command area, and
// the one capability "main" that grants all sets.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

struct Permission {
  std::string id;                    // "allow-job-cancel", "deny-job-cancel"
  std::vector<std::string> allow;    // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string id;  // "allow-" + area
  std::vector<std::string> permissions;  // permission ids, in order
};

struct Capability {
  std::string id;                    // "main"
  std::vector<std::string> windows;  // window label patterns
  bool local = true;                 // applies to the application's own content only
  std::vector<std::string> permissions;  // set or permission ids
};

// The program's manifest: 142 permissions (allow and deny of every command),
// 15 sets, no default set.
const std::vector<Permission>& command_permissions();
const std::vector<PermissionSet>& command_permission_sets();
const Capability& main_capability();

// "allow-" / "deny-" + the name with "_" turned into "-".
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// The command names a capability grants through the given sets and
// permissions (entries name a set or a single permission), sorted, once each.
std::vector<std::string> resolve_granted(const Capability& capability, const std::vector<PermissionSet>& sets,
                                         const std::vector<Permission>& permissions);

// What the compiled-in capability "main" grants.
const std::vector<std::string>& granted_commands();

// True when the window `window_label` may call `name`: the name is granted and
// the label is "main"; `local_content` false (a remote page) never passes.
bool command_allowed(std::string_view window_label, std::string_view name, bool local_content = true);

}  // namespace veltro::shell
