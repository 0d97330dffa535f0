#pragma once

// Points inside an apply where a test stops it, as a crash would (the hook
// throws). Production passes no hooks.

#include <cstdint>
#include <functional>

namespace veltro {

enum class ApplyStep : std::uint8_t {
  JournalStarted,  // the empty journal is on disk, nothing else changed
  BackupWritten,   // the old target is saved, its entry not journaled yet
  EntryJournaled,  // the journal names the file, the target not written yet
  TargetWritten,   // the target holds the new bytes
  FontJournaled,   // a registered font is in the journal
  ManifestWritten  // the manifest is on disk, the journal not removed yet
};

struct ApplyHooks {
  std::function<void(ApplyStep)> after_step;
};

inline void apply_step_done(const ApplyHooks* hooks, ApplyStep step) {
  if (hooks && hooks->after_step) hooks->after_step(step);
}

}  // namespace veltro
