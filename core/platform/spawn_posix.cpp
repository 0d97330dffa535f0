/*
 * Prepares what posix_spawn needs: argument arrays, signal attributes and the closing of inherited
 * descriptors. The functions only fill in objects the caller owns; none of them starts a process.
 */
#ifndef _WIN32

#include "platform/spawn_posix.hpp"

#include <signal.h>

#include <utility>

namespace veltro::platform {

SpawnStrings::SpawnStrings(std::vector<std::string> items) : items_(std::move(items)) {
  pointers_.reserve(items_.size() + 1);
  // The pointers are taken only after the strings have reached items_, because a short string may
  // keep its characters inside the object itself.
  for (auto& item : items_) pointers_.push_back(item.data());
  pointers_.push_back(nullptr);
}

SpawnStrings spawn_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> items{program};
  items.insert(items.end(), args.begin(), args.end());
  return SpawnStrings(std::move(items));
}

void set_default_child_signals(posix_spawnattr_t& attr, short flags) {
  sigset_t mask;
  sigemptyset(&mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so they have to be reset by name.
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Setting the flags replaces earlier ones, so the caller's flags must come in through `flags`.
  posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

int close_inherited_descriptors(posix_spawn_file_actions_t& actions) {
  return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

}  // namespace veltro::platform

#endif
