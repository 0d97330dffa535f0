#pragma once

// Pieces both POSIX process starters share (the detection probes and the
// detached launch). POSIX systems only.

#ifndef _WIN32

#include <spawn.h>

#include <string>
#include <vector>

namespace veltro::platform {

// Owned strings with the null-terminated char* array over them that
// posix_spawn reads as argv or envp. Not copyable: the array points into the
// strings.
class SpawnStrings {
 public:
  explicit SpawnStrings(std::vector<std::string> items);
  SpawnStrings(const SpawnStrings&) = delete;
  SpawnStrings& operator=(const SpawnStrings&) = delete;

  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> pointers_;
};

// argv for a program: its path first, then the arguments.
SpawnStrings spawn_argv(const std::string& program, const std::vector<std::string>& args);

// The child starts with no signal blocked and with the signals this
// application handles back at their defaults. Sets the attribute's flags to
// `flags` plus the two that make this take effect.
void set_default_child_signals(posix_spawnattr_t& attr, short flags);

// Closes every descriptor above 2 in the child, so it inherits only its
// standard streams, whatever this process (or a library in it) left open
// without close-on-exec. Add it after the actions that set up 0, 1 and 2.
// 0 or the error number.
int close_inherited_descriptors(posix_spawn_file_actions_t& actions);

}  // namespace veltro::platform

#endif
