#pragma once

// The setup operations behind the setup commands and the programs view: find
// a loaded pack, resolve its scopes against the App's installations and
// environment, compute pack states, preview a plan into the setup plan store,
// and keep applied setups in the state.

#include <memory>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "programs/installation_view.hpp"
#include "setup/manifest_store.hpp"
#include "setup/plan.hpp"
#include "setup/scopes.hpp"

namespace veltro {

// The packs loaded at start; the reference keeps them alive.
std::shared_ptr<const LoadedPacks> installed_packs(const App& app);

// The first loaded pack with exactly this id, or NotFound with the entity
// setupScope (the front end treats an unknown pack like an unknown scope).
Result<SetupPack> find_setup_pack(const App& app, std::string_view pack_id);

// The folders the scope rules are built from.
ScopeEnv setup_scope_env(const App& app);

struct PackScopes {
  std::vector<ResolvedScope> scopes;
  // The installations of the pack's program (all of them for a pack without one).
  std::vector<InstallationView> installations;
};

PackScopes setup_scopes_for_pack(App& app, const SetupPack& pack);
// The same over installations the caller already holds.
PackScopes setup_scopes_for_pack(App& app, const SetupPack& pack, const std::vector<InstallationView>& all);

std::vector<PackStatus> list_pack_statuses(App& app);
Result<PackStatus> pack_status_for(App& app, std::string_view pack_id);

// Builds the plan of one pack for one of its scopes and stores it whole in the
// setup plan store; gives the plan (its public part is what the front end sees).
Result<SetupPlan> preview_setup(App& app, std::string_view pack_id, std::string_view scope_id);

// Keeps one summary per setup id in state.json; a failed save leaves the state
// as it was and is not reported.
void record_setup_in_state(App& app, const SetupRecord& record);

}  // namespace veltro
