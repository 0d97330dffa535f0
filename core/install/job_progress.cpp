#include "install/job_progress.hpp"

#include <utility>

#include "util/overloaded.hpp"

namespace veltro {

namespace {

// The share of the job's progress the download fills; extraction fills the rest.
constexpr double kDownloadShare = 0.6;

void update_job(const JobHandle& job, const InstallEvent& event) {
  std::visit(
      Overloaded{
          [&](const InstallEvent::Phase& e) {
            update_job_progress(job, std::nullopt, install_phase_json(e.phase));
          },
          [&](const InstallEvent::DownloadProgress& e) {
            if (e.total_bytes == 0) return;
            const double done = static_cast<double>(e.downloaded_bytes) / static_cast<double>(e.total_bytes);
            update_job_progress(job, done * kDownloadShare, install_phase_json(InstallPhase::Download));
          },
          [&](const InstallEvent::ExtractProgress& e) {
            if (!e.entries_total || *e.entries_total == 0) return;
            const double done = static_cast<double>(e.entries_done) / static_cast<double>(*e.entries_total);
            update_job_progress(job, kDownloadShare + done * (1.0 - kDownloadShare),
                                install_phase_json(InstallPhase::Extract));
          },
          [](const auto&) {},
      },
      event.v);
}

}  // namespace

void map_install_progress(const JobHandle& job, const InstallEventSink& next, InstallEvent event) {
  update_job(job, event);
  if (next) next(std::move(event));
}

InstallEventSink install_progress_sink(const JobHandle& job, InstallEventSink next) {
  return [&job, next = std::move(next)](InstallEvent event) {
    map_install_progress(job, next, std::move(event));
  };
}

}  // namespace veltro
