#pragma once

// What a rescan takes over from an entry of the current index whose file
// kept its size and time: the id, the image size and the content hash. The
// metadata comes from the sidecar again (or its defaults), so the copy the
// scan holds for every file while the index is still in use leaves it out.

#include "library/model.hpp"

namespace veltro::library {

inline IndexEntry previous_entry(const IndexEntry& entry) {
  IndexEntry kept;
  kept.id = entry.id;
  kept.size = entry.size;
  kept.modified_ms = entry.modified_ms;
  kept.width_px = entry.width_px;
  kept.height_px = entry.height_px;
  kept.content_sha256 = entry.content_sha256;
  return kept;
}

}  // namespace veltro::library
