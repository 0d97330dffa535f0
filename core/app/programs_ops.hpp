#pragma once

// The programs operations: rescan, preferred installation, manual
// installations and launching by request. Blocking; the command bodies run
// them off the window thread.

#include <filesystem>
#include <string_view>

#include "app/app.hpp"
#include "launch/launch.hpp"
#include "programs/installation_view.hpp"
#include "programs/list.hpp"
#include "programs/requests.hpp"

namespace veltro {

// Runs detection, replaces the detected-views cache, sends "programs:changed"
// (rescanned) and answers with a fresh programs list. An abnormal end of the
// detection work is Internal "Arbeitsthread abgebrochen: {}"; then the cache
// stays as it was and nothing is sent. The start-up task calls this once.
Result<ProgramsList> rescan_programs(App& app);

// Checks the pair against the programs view, stores it in state.json, sends
// "programs:changed" (preferredChanged) and answers with the program's view.
Result<ProgramView> set_preferred_installation(App& app, std::string_view program_id,
                                               std::string_view installation_id);

// Recognises the chosen file and stores it as a manual installation (one
// record per id, the newest last). Sends nothing.
Result<InstallationView> record_manual_installation(App& app, std::string_view program_id,
                                                    const std::filesystem::path& chosen);

// record_manual_installation, then a rescan (whose list is dropped).
Result<InstallationView> add_manual_installation(App& app, std::string_view program_id,
                                                 const std::filesystem::path& chosen);

// Chooses the installation (given, preferred, or first launchable), resolves
// the file handles and starts it. A LaunchError names the program.
Result<LaunchRecord> launch_program(App& app, const LaunchReq& req);

}  // namespace veltro
