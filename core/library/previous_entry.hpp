#pragma once

// What a rescan takes over from an entry of the current index whose file
// kept its size and time: the id, the image size and the content hash. The
// metadata comes from the sidecar again (or its defaults). Copied from a
// store, each entry also keeps its place there and its fingerprint, so the
// scan can keep the store's entry when it builds the same one. The scan holds
// this copy for every file while the index is still in use, so it keeps the
// texts of all entries in one buffer, the entries in one array and an open
// hash table of their positions, with no allocation of its own per file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/model.hpp"

namespace veltro::library {

// A 64-bit digest of every field of an entry. A rescan that builds the same
// entry for a file as the open index holds can keep the index's own entry
// instead of a second copy. Held in memory only, never written.
std::uint64_t entry_fingerprint(const IndexEntry& entry);

class PreviousEntries {
 public:
  // Views into the copy; valid while it lives unchanged.
  struct Entry {
    std::string_view id;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    std::optional<std::uint32_t> width_px;
    std::optional<std::uint32_t> height_px;
    std::optional<std::string_view> content_sha256;
    std::optional<PictureFacts> picture;
  };

  static constexpr std::uint32_t kNoPosition = 0xffffffffu;

  // Keeps the first entry of a relPath. With a position (the entry's place
  // in the store it was copied from) the entry's fingerprint is kept too.
  void emplace(std::string_view rel_path, const IndexEntry& entry, std::uint32_t position = kNoPosition);
  // Room for this many entries whose relPaths, ids and hashes come to
  // `text_bytes`, so the copy is made without growing.
  void reserve(std::size_t entries, std::size_t text_bytes = 0);

  std::optional<Entry> find(std::string_view rel_path) const;
  // The record of a relPath by its index in emplace order.
  std::optional<std::uint32_t> find_index(std::string_view rel_path) const;
  Entry at(std::uint32_t index) const;
  std::string_view path_at(std::uint32_t index) const { return path_of(records_[index]); }
  // Zero and kNoPosition for a record emplaced without a position.
  std::uint64_t fingerprint_at(std::uint32_t index) const { return records_[index].fingerprint; }
  std::uint32_t position_at(std::uint32_t index) const { return records_[index].position; }
  bool sidecar_missing_at(std::uint32_t index) const { return records_[index].sidecar_missing; }

  // The version of the store the copy was made from; 0 when it was not
  // made from one.
  void set_store_version(std::uint64_t version) { store_version_ = version; }
  std::uint64_t store_version() const { return store_version_; }

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

 private:
  // The relPath, the id and the hash lie back to back in `text_` from `at`.
  struct Record {
    std::uint64_t at = 0;
    std::uint32_t path_length = 0;
    std::uint32_t id_length = 0;
    std::uint32_t sha_length = 0;
    std::uint32_t position = kNoPosition;
    bool has_sha = false;
    bool sidecar_missing = true;
    bool has_width = false;
    bool has_height = false;
    bool has_picture = false;
    // kNoFact for none, else the enum's value.
    std::uint8_t color_mode = kNoFact;
    std::uint8_t picture_problem = kNoFact;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint64_t fingerprint = 0;
  };

  static constexpr std::uint8_t kNoFact = 0xff;

  std::string_view path_of(const Record& record) const;
  static std::uint32_t hash_of(std::string_view rel_path);
  // The slot that holds the record of `rel_path` or, when there is none,
  // the empty slot where it belongs.
  std::size_t slot_of(std::string_view rel_path, std::uint32_t hash) const;
  void grow_table(std::size_t entries);

  std::string text_;
  std::vector<Record> records_;
  // 0 empty, else the path's hash above the record's index + 1: a probe
  // reads a record's path only when the hashes agree, which spares the
  // scan a cache miss for every slot it passes.
  std::vector<std::uint64_t> slots_;
  std::uint64_t store_version_ = 0;
};

}  // namespace veltro::library
