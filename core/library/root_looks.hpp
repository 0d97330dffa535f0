#pragma once

// The looks at the root of a library that has no folder watcher: without
// events, a share that drops is noticed only by looking. The looking thread
// belongs to the open library that holds it (OpenLibrary::looks) and ends
// with it: when the library closes or is replaced, and at the latest when its
// owner goes at quit, before the runtime its looks queue on.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace veltro::library {

class RootLooks {
 public:
  // Calls `look` on a thread of its own every `every` until this goes. `look` must not block and must
  // hold nothing that owns this (the App): what it needs of its owner it queues elsewhere. None when no
  // thread could be had.
  static std::unique_ptr<RootLooks> start(std::function<void()> look, std::chrono::milliseconds every);

  // Wakes the thread and waits for it: a look under way ends first, none begins after. From the looking
  // thread itself (against the contract above) it only lets the thread go.
  ~RootLooks();
  RootLooks(const RootLooks&) = delete;
  RootLooks& operator=(const RootLooks&) = delete;

 private:
  RootLooks() = default;

  struct Stop;
  std::shared_ptr<Stop> stop_;
  std::thread thread_;
};

}  // namespace veltro::library
