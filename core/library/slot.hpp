#pragma once

// The one place an open library lives: a read-write lock around it, and the
// bookkeeping that keeps its rescans to one at a time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "library/library_watch.hpp"
#include "library/root_looks.hpp"
#include "library/state.hpp"

namespace veltro::library {

// What an open library owns: its watch, or without one the looks at its
// root. Both threads end when this goes (the library closed or replaced, its
// App gone), and neither holds the App, so this never outlives its owner.
struct OpenLibrary {
  Library library;
  std::unique_ptr<LibraryWatch> watch;  // none when the folder is not watched
  std::unique_ptr<RootLooks> looks;     // set while there is no watch
};

// Refreshes run one at a time. A caller that arrives while one runs waits for
// a run that starts after its arrival; all who waited meanwhile share it.
class RefreshFlight {
 public:
  void run(const std::function<void()>& refresh);
  // From inside a run: the result was not usable, run once more.
  void request_again();
  // Requests made so far (each run and each request_again is one).
  std::uint64_t requests() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::uint64_t requested_ = 0;
  std::uint64_t completed_ = 0;
  bool running_ = false;
};

struct LibrarySlot {
  // Readers only read the library; writers may change or replace it. No
  // scan runs under it.
  mutable std::shared_mutex lock;
  std::optional<OpenLibrary> open;
  RefreshFlight refreshes;
  // Held for the whole change of root, so the settings, the state and the
  // open library always name the root of the same call.
  std::mutex root_change;
};

}  // namespace veltro::library
