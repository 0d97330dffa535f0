#pragma once

// The setup operations that change the user's folders: applying a previewed
// plan as a job, undoing the newest setup of a scope, the history of a scope,
// and the roll-back of setups a crash interrupted. The file work runs on the
// blocking pool through `blocking`.

#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "jobs/blocking.hpp"
#include "setup/apply.hpp"
#include "setup/requests.hpp"
#include "setup/undo.hpp"

namespace veltro {

// Takes the plan out of the store (for good, whatever follows), runs it as a
// cancellable job keyed "setup:{pack}:{scope}", records the new setup in the
// state and announces it. Progress goes to `on_event` and the job.
Result<SetupRecord> apply_setup(App& app, const SetupApplyReq& req, SetupEventSink on_event,
                                const BlockingSubmit& blocking, const ApplyHooks* hooks = nullptr);

// Undoes the setup `setup_id` when it is the newest active one of its scope.
Result<SetupUndoResult> undo_setup(App& app, std::string_view setup_id, const BlockingSubmit& blocking);

// Every setup of the pack's scope, newest first. Blocking (reads the manifests).
Result<std::vector<SetupRecord>> setup_history(const App& app, std::string_view pack_id, std::string_view scope_id);

// The setup half of the start-up crash recovery; logs what it did.
void recover_setups_after_crash(App& app);

}  // namespace veltro
