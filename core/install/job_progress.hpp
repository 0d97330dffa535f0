#pragma once

// The install job follows its events: the download fills the job's progress
// from 0 to 0.6, an archive extraction from 0.6 to 1, and every phase clears
// the fraction until the next progress report. The job registry limits the
// resulting "jobs:changed" broadcasts; the events themselves all pass on.

#include "install/events.hpp"
#include "jobs/registry.hpp"

namespace veltro {

// Updates `job` from `event` (see above; started, resumed, retrying, verified
// and finished change nothing, nor does progress with an unknown or zero
// total), then hands the unchanged event to `next`.
void map_install_progress(const JobHandle& job, const InstallEventSink& next, InstallEvent event);

// map_install_progress as a sink; `job` must outlive it.
InstallEventSink install_progress_sink(const JobHandle& job, InstallEventSink next);

}  // namespace veltro
