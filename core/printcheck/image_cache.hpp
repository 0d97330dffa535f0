#pragma once

// The last two decoded images of the print check, keyed by handle id, file
// size and modification time. First in, first out: a hit does not renew an
// entry. The mutex is held only to scan or change the list.
//
// Beside each image it keeps the visible motif's box that an analysis found,
// so that the export's plan and name never scan the pixels again, and for
// each handle the file version its last analysis measured.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "printcheck/decode.hpp"
#include "printcheck/image_file.hpp"
#include "printcheck/scan.hpp"

namespace veltro {

inline constexpr std::size_t kPrintImageCacheSize = 2;

// The visible box depends on the alpha bounds it was counted with.
struct MotifBox {
  std::uint8_t semi_min = 0, semi_max = 0;
  PixelBox box;
};

class PrintImageCache {
 public:
  std::shared_ptr<const LoadedImage> find(std::string_view key) const;
  // Replaces entries with the same key and drops the oldest beyond the limit.
  void insert(std::string key, std::shared_ptr<const LoadedImage> image);
  std::size_t size() const;

  // The box found for the image under `key` with these bounds; none when
  // nobody counted it yet or the entry is gone.
  std::optional<PixelBox> motif_box(std::string_view key, std::uint8_t semi_min, std::uint8_t semi_max) const;
  // Kept while the entry stays; an entry that is gone takes nothing.
  void keep_motif_box(std::string_view key, const MotifBox& box);

  // The version of the handle's file that was last analysed.
  std::optional<ImageFileVersion> checked_version(std::string_view handle_id) const;
  void mark_checked(const std::string& handle_id, const ImageFileVersion& version);

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const LoadedImage> image;
    std::optional<MotifBox> box;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;  // oldest first
  std::map<std::string, ImageFileVersion, std::less<>> checked_;
};

}  // namespace veltro
