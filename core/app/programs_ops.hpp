#pragma once

// The programs operations: the programs view of the App, rescan, preferred
// installation, manual installations and launching by request. Blocking; the
// command bodies run them off the window thread.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/app.hpp"
#include "error/core_error.hpp"
#include "launch/launch.hpp"
#include "programs/installation_view.hpp"
#include "programs/list.hpp"
#include "programs/requests.hpp"
#include "programs/views.hpp"

namespace veltro {

// The App's host as the platform releases are chosen for.
HostPlatform host_platform(const App& app);

// The programs list over the current catalog, the App's installations and the
// preferred installations of the state.
ProgramsList list_programs(App& app);

// The App's own installations of the state and the cached detected views.
std::vector<InstallationView> collect_installations(App& app);

// A copy of the detected-views cache.
std::vector<InstallationView> read_detected_views(const App& app);

// The scope inputs of `views` against the App's own installations.
std::vector<InstallationScopeInput> installation_scope_inputs(App& app,
                                                              const std::vector<InstallationView>& views);

// Whether a rescan tells the front end: the start-up task stays quiet.
enum class RescanNotice : std::uint8_t { Announce, Quiet };

// Runs detection, replaces the detected-views cache, sends "programs:changed"
// (rescanned) unless Quiet, and answers with a fresh programs list. An
// abnormal end of the detection work is Internal "Arbeitsthread abgebrochen:
// {}"; then the cache stays as it was and nothing is sent. The start-up task
// calls this once, quietly.
Result<ProgramsList> rescan_programs(App& app, RescanNotice notice = RescanNotice::Announce);

// The crash-recovery step of the start-up task: recover_interrupted_installs
// on the settings' programs folder when it is an existing folder and not a
// link. A failure is only logged ("Aufräumen der Installationen nach Absturz:
// {}"); the counts are not used. Blocking.
void recover_installs_after_crash(App& app);

// The default programs folder is the application's own, so a ".staging" an
// earlier version left there without its marker is taken back
// (adopt_staging_area); in a folder the user chose, nothing happens.
tl::expected<void, InstallError> adopt_staging_in_own_programs_dir(const App& app,
                                                                   const std::filesystem::path& programs_root);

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
