/*
 * Keeps a sliding record of reload times: entries at least kSpan old drop off the front, and a
 * refusal records nothing.
 */
#include "gtk/web_process_restarts.hpp"

namespace veltro::shell {

AfterTermination WebProcessRestarts::terminated(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= kSpan) reloads_.pop_front();
  if (reloads_.size() >= kMaxReloads) return AfterTermination::GiveUp;
  reloads_.push_back(now);
  return AfterTermination::Reload;
}

}  // namespace veltro::shell
