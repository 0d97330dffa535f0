#pragma once

// The looks at the root of a library that has no folder watcher: without
// events, a share that drops is noticed only by looking.

#include <chrono>
#include <functional>

namespace veltro::library {

// On a thread of its own, calls `look` every `every` until it answers false
// (the library it looks for is no longer open). `look` must not block. False
// when no thread could be had.
bool start_root_looks(std::function<bool()> look, std::chrono::milliseconds every);

}  // namespace veltro::library
