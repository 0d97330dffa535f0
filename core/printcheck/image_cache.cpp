/*
 * Holds decoded images with their motif boxes, and the last analysed file version per handle,
 * under one mutex. Lookups return shared ownership, so an image pushed out of the list lives on
 * for whoever still holds it. An image must be inserted before its box can be kept. The checked
 * versions sit in a separate map that eviction does not touch.
 */
#include "printcheck/image_cache.hpp"

#include <algorithm>

namespace veltro {

std::shared_ptr<const LoadedImage> PrintImageCache::find(std::string_view key) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_) {
    if (e.key == key) return e.image;
  }
  return nullptr;
}

void PrintImageCache::insert(std::string key, std::shared_ptr<const LoadedImage> image) {
  std::lock_guard lock(mutex_);
  // Erasing first keeps keys unique; the replacement becomes the newest entry and starts without a
  // box.
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
  entries_.push_back(Entry{std::move(key), std::move(image), std::nullopt});
  while (entries_.size() > kPrintImageCacheSize) entries_.pop_front();
}

std::size_t PrintImageCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::optional<PixelBox> PrintImageCache::motif_box(std::string_view key, std::uint8_t semi_min,
                                                   std::uint8_t semi_max) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_) {
    if (e.key != key) continue;
    if (e.box && e.box->semi_min == semi_min && e.box->semi_max == semi_max) return e.box->box;
    // Keys are unique, so no later entry could hold a box for these bounds.
    return std::nullopt;
  }
  return std::nullopt;
}

void PrintImageCache::keep_motif_box(std::string_view key, const MotifBox& box) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    if (e.key == key) e.box = box;
  }
}

std::optional<ImageFileVersion> PrintImageCache::checked_version(std::string_view handle_id) const {
  std::lock_guard lock(mutex_);
  const auto it = checked_.find(handle_id);
  if (it == checked_.end()) return std::nullopt;
  return it->second;
}

void PrintImageCache::mark_checked(const std::string& handle_id, const ImageFileVersion& version) {
  std::lock_guard lock(mutex_);
  checked_.insert_or_assign(handle_id, version);
}

}  // namespace veltro
