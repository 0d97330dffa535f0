/*
 * Checks a new collection list and swaps it into the library file. Nothing is read or written
 * until the whole list has passed validation. The file on disk is then read, given the new list
 * and written back, and only after that does the copy in memory follow, so a failed read or write
 * leaves memory as it was.
 */
#include "library/collections.hpp"

#include <set>
#include <string>

#include "library/library_file.hpp"
#include "settings/store.hpp"
#include "util/text.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace {

LibraryError invalid(std::string reason) { return LibraryError{InvalidInput{"collections", std::move(reason)}}; }

bool valid_id(std::string_view id) {
  // The limit is in bytes, which here equals characters, as only ASCII passes the loop below.
  if (id.empty() || id.size() > kMaxCollectionIdBytes) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool valid_hex(std::string_view hex) {
  // Only the long form with six digits passes: "#12ab9f" does, "#fff" does not.
  if (hex.size() != 7 || hex[0] != '#') return false;
  for (char c : hex.substr(1)) {
    if (hex_value(c) < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<LibraryError> validate_collections(const std::vector<Collection>& collections) {
  // The views point into the ids of the list passed in, which outlives this set.
  std::set<std::string_view> seen;
  for (const auto& c : collections) {
    if (!valid_id(c.id)) return invalid("ID `" + c.id + "` ist ungültig (a-z, 0-9, -)");
    if (!seen.insert(c.id).second) return invalid("ID `" + c.id + "` kommt doppelt vor");
    // A name of nothing but spaces counts as empty, yet the length is taken untrimmed, so outer
    // spaces use up the limit.
    if (trim_unicode_space(c.name).empty() || utf8_char_count(c.name) > kMaxCollectionNameChars) {
      return invalid("Name leer oder zu lang");
    }
    if (!valid_hex(c.hex)) return invalid("Farbe `" + c.hex + "` ist ungültig");
  }
  return std::nullopt;
}

tl::expected<void, LibraryError> replace_collections(Library& library, std::vector<Collection> collections) {
  if (auto broken = validate_collections(collections)) return tl::unexpected(std::move(*broken));
  // The copy in memory may be stale or missing because the file could not
  // be read; only the file on disk says what may be replaced.
  auto on_disk = read_library_file(library.root);
  if (!on_disk) return tl::unexpected(std::move(on_disk.error()));
  LibraryFile file;
  // Two layers: the outer result holds a read error, the inner one is empty when there is no file.
  if (*on_disk) {
    file = std::move(**on_disk);
  } else {
    file.format_version = kFormatVersion;
    file.name = default_library_name(library.root);
    file.created_at = now_rfc3339();
  }
  file.collections = std::move(collections);
  if (auto written = write_library_file(library_file_path(library.root), file); !written) {
    return tl::unexpected(LibraryError{written.error()});
  }
  library.file = std::move(file);
  return {};
}

}  // namespace veltro::library
