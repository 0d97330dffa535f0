#pragma once

// When the page's web process ends (killed for its memory, a crash of the web
// engine) the window is dead until a page is loaded anew. The shell reloads
// it, but a process that ends again and again in a short time would only be
// restarted into its next crash: then the shell gives up and says so.
// Window-free, so the rule is tested without a display.

#include <chrono>
#include <cstddef>
#include <deque>

namespace veltro::shell {

enum class AfterTermination {
  Reload,  // load the page anew
  GiveUp,  // too many ends in a short time: show the failure, no reload
};

class WebProcessRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many reloads within kSpan; an end after them inside the
  // span gives up.
  static constexpr std::size_t kMaxReloads = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // The web process ended at `now`.
  AfterTermination terminated(Clock::time_point now);

  // The user asked for the page again: the reloads before no longer count.
  void reset() { reloads_.clear(); }

 private:
  std::deque<Clock::time_point> reloads_;
};

}  // namespace veltro::shell
