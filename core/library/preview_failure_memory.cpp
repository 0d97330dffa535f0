/*
 * A short linear list guarded by one mutex: remembering, forgetting and finding share the same
 * search by version, which stays cheap at the list's small capacity.
 */
#include "library/preview_failure_memory.hpp"

#include <algorithm>

namespace veltro::library {

namespace {

template <class Failures>
auto position(Failures& failures, std::string_view version) {
  return std::find_if(failures.begin(), failures.end(), [&](const auto& f) { return f.first == version; });
}

}  // namespace

void PreviewFailureMemory::remember(std::string version, PreviewError error) {
  const std::lock_guard guard(mutex_);
  // A version that fails again is taken out first, so it is held once and moves to the back,
  // farthest from being dropped.
  if (auto it = position(failures_, version); it != failures_.end()) failures_.erase(it);
  failures_.emplace_back(std::move(version), std::move(error));
  while (failures_.size() > kCapacity) failures_.pop_front();
}

void PreviewFailureMemory::forget(std::string_view version) {
  const std::lock_guard guard(mutex_);
  if (auto it = position(failures_, version); it != failures_.end()) failures_.erase(it);
}

std::optional<PreviewError> PreviewFailureMemory::find(std::string_view version) const {
  const std::lock_guard guard(mutex_);
  // Copied while the lock is held.
  if (auto it = position(failures_, version); it != failures_.end()) return it->second;
  return std::nullopt;
}

}  // namespace veltro::library
