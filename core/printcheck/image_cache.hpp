#pragma once

// The last two decoded images of the print check, keyed by handle id, file
// size and modification time. First in, first out: a hit does not renew an
// entry. The mutex is held only to scan or change the list.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "printcheck/decode.hpp"

namespace veltro {

inline constexpr std::size_t kPrintImageCacheSize = 2;

class PrintImageCache {
 public:
  std::shared_ptr<const LoadedImage> find(std::string_view key) const;
  // Replaces entries with the same key and drops the oldest beyond the limit.
  void insert(std::string key, std::shared_ptr<const LoadedImage> image);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, std::shared_ptr<const LoadedImage>>> entries_;  // oldest first
};

}  // namespace veltro
