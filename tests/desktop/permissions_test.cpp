/*
 * Checks the permission tables against the command table and then the decisions that follow from
 * them. Each command has an allow and a deny permission, sets group the allow ones, and
 * resolve_granted turns a capability, the sets and the permissions into a sorted list of command
 * names. command_allowed answers for a single call, from its window, its command name and whether
 * the page is local. Because sizes are compared with kCommandCount, a command missing from a set
 * shows up here.
 */
#include "permissions.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "commands/table.hpp"

namespace veltro::shell {
namespace {

TEST(Permissions, EveryCommandHasAnAllowAndADenyPermission) {
  const auto& permissions = command_permissions();
  // Two entries per command. As the loop finds both for every row, this count leaves no room for
  // an entry without a command.
  ASSERT_EQ(permissions.size(), 2 * kCommandCount);
  for (const auto& row : command_table()) {
    SCOPED_TRACE(row.name);
    const auto allow = std::find_if(permissions.begin(), permissions.end(),
                                    [&](const Permission& p) { return p.id == allow_permission_id(row.name); });
    const auto deny = std::find_if(permissions.begin(), permissions.end(),
                                   [&](const Permission& p) { return p.id == deny_permission_id(row.name); });
    // Asserted rather than expected, because the iterators are dereferenced right below.
    ASSERT_NE(allow, permissions.end());
    ASSERT_NE(deny, permissions.end());
    EXPECT_EQ(allow->allow, std::vector<std::string>{std::string(row.name)});
    EXPECT_TRUE(allow->deny.empty());
    EXPECT_TRUE(deny->allow.empty());
    EXPECT_EQ(deny->deny, std::vector<std::string>{std::string(row.name)});
  }
  // Underscores of the command name become hyphens in the id.
  EXPECT_EQ(allow_permission_id("library_set_collections"), "allow-library-set-collections");
  EXPECT_EQ(deny_permission_id("library_set_collections"), "deny-library-set-collections");
}

TEST(Permissions, FifteenSetsHoldEachAllowPermissionOnce) {
  const auto& sets = command_permission_sets();
  ASSERT_EQ(sets.size(), 15u);
  // A multiset keeps duplicates, so a permission held by two sets is counted twice instead of
  // vanishing.
  std::multiset<std::string> held;
  for (const auto& set : sets) {
    EXPECT_EQ(set.id.rfind("allow-", 0), 0u) << set.id;
    for (const auto& p : set.permissions) {
      EXPECT_EQ(p.rfind("allow-", 0), 0u) << p;  // no deny permission is granted
      held.insert(p);
    }
  }
  EXPECT_EQ(held.size(), kCommandCount);
  for (const auto& row : command_table()) EXPECT_EQ(held.count(allow_permission_id(row.name)), 1u) << row.name;

  // The set follows the defining module, not the name.
  const auto jobs = std::find_if(sets.begin(), sets.end(), [](const auto& s) { return s.id == "allow-brand"; });
  ASSERT_NE(jobs, sets.end());
  // Comparing vectors fixes the order within the set as well as its content.
  EXPECT_EQ(jobs->permissions, (std::vector<std::string>{"allow-brand-get", "allow-mockup-templates-list",
                                                         "allow-social-templates-list", "allow-mockup-check"}));
}

TEST(Permissions, TheGrantFollowsTheSets) {
  EXPECT_EQ(granted_commands().size(), kCommandCount);
  // A copy, so that the erase below does not change the table other tests read.
  auto sets = command_permission_sets();
  auto jobs = std::find_if(sets.begin(), sets.end(), [](const auto& s) { return s.id == "allow-jobs"; });
  ASSERT_NE(jobs, sets.end());
  std::erase(jobs->permissions, "allow-job-cancel");
  const auto granted = resolve_granted(main_capability(), sets, command_permissions());
  EXPECT_EQ(granted.size(), kCommandCount - 1);
  // binary_search needs sorted input, so the order of the granted names matters here.
  EXPECT_FALSE(std::binary_search(granted.begin(), granted.end(), "job_cancel"));
  EXPECT_TRUE(std::binary_search(granted.begin(), granted.end(), "jobs_active"));

  // A deny permission named directly grants nothing.
  Capability deny_only{"main", {"main"}, true, {"deny-job-cancel"}};
  EXPECT_TRUE(resolve_granted(deny_only, sets, command_permissions()).empty());
}

TEST(Permissions, OnlyTheCommandsReachTheMainWindow) {
  struct Case {
    std::string_view window;
    std::string_view command;
    bool local;
    bool allowed;
  } const cases[] = {
      {"main", "app_info", true, true},
      {"main", "bgremove_run", true, true},
      {"main", "program_launch", true, true},
      {"main", "app_info", false, false},           // a remote page
      {"settings", "app_info", true, false},        // another window calls nothing
      {"", "app_info", true, false},
      {"main", "plugin:window|minimize", true, false},  // the shell's own commands stay closed
      {"main", "plugin:dialog|open", true, false},
      {"main", "plugin:opener|open_url", true, false},
      {"main", "App_info", true, false},
  };
  // Window, command and origin must all fit: "app_info" is refused from a remote page and from
  // another window, and "App_info" shows that case matters.
  for (const auto& c : cases) {
    EXPECT_EQ(command_allowed(c.window, c.command, c.local), c.allowed) << c.window << " " << c.command;
  }
  // The third argument is left out and has to count as local, since a remote page would be
  // refused.
  for (const auto& row : command_table()) EXPECT_TRUE(command_allowed("main", row.name)) << row.name;
  EXPECT_EQ(main_capability().id, "main");
  EXPECT_EQ(main_capability().windows, std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace veltro::shell
