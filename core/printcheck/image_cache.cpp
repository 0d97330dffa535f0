#include "printcheck/image_cache.hpp"

#include <algorithm>

namespace veltro {

std::shared_ptr<const LoadedImage> PrintImageCache::find(std::string_view key) const {
  std::lock_guard lock(mutex_);
  for (const auto& [k, image] : entries_) {
    if (k == key) return image;
  }
  return nullptr;
}

void PrintImageCache::insert(std::string key, std::shared_ptr<const LoadedImage> image) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
  entries_.emplace_back(std::move(key), std::move(image));
  while (entries_.size() > kPrintImageCacheSize) entries_.pop_front();
}

std::size_t PrintImageCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace veltro
