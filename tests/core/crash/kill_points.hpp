#pragma once
// Crash consistency: runs an operation in a child process and kills it with
// SIGKILL before each of its write steps in turn (every system call that can
// change a file: open, write, sync, rename, unlink, mkdir, truncate, link),
// so each run ends at a later point, as a power cut or a killed app would
// leave the disk. The child is traced, so the points are exact, not timed.

#include <cstddef>
#include <functional>

namespace veltro::test {

// Whether this machine lets a test trace its own child (Linux on x86-64).
bool kill_points_supported();

// For point 0, 1, 2, …: `prepare()` (the state before the operation), then
// the operation in a child killed before its point-th write step, then
// `after_kill(point)` in this process. Ends with the first run the operation
// finishes unkilled, after which `after_kill` is called once more with
// `finished` true. Returns the number of write steps seen.
struct KillPoint {
  std::size_t index = 0;
  bool finished = false;
};
std::size_t for_each_kill_point(const std::function<void()>& prepare, const std::function<void()>& operation,
                                const std::function<void(const KillPoint&)>& after_kill);

}  // namespace veltro::test
