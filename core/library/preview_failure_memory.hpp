#pragma once

// The last failures of previews, by file version. The page asks why a
// thumbnail did not load right after the request that failed; the answer
// comes from here instead of a second render of the same file.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "library/preview.hpp"

namespace veltro::library {

class PreviewFailureMemory {
 public:
  // Enough for a page full of failing files; the oldest failure goes first.
  static constexpr std::size_t kCapacity = 256;

  void remember(std::string version, PreviewError error);
  void forget(std::string_view version);
  std::optional<PreviewError> find(std::string_view version) const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, PreviewError>> failures_;  // oldest first
};

}  // namespace veltro::library
