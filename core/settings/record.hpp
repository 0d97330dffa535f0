#pragma once

// Walks one record of the settings documents, in object or array form, and
// hands each declared member to a field reader. Two modes:
//  - Document (settings.json): no key twice, every non-optional key required,
//    the array form holds exactly one value per key;
//  - Patch (settings_update): every key optional, a repeated key overwrites
//    the earlier one (the request arrives as a parsed value that keeps the
//    later key), the array form may stop early but not run long.
// Internal to core/settings.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace veltro::settings_detail {

// Member names of the sections that the document and the patch share, in
// declared order; a member's position is its index for the field readers.
namespace names {
inline constexpr std::string_view kCatalogNames[] = {"autoRefresh"};
inline constexpr std::string_view kDownloadsNames[] = {"keepCache", "maxParallel"};
inline constexpr std::string_view kLinuxNames[] = {"appImageMode", "graphicsCompat"};
inline constexpr std::string_view kProfileNames[] = {"displayName"};
inline constexpr std::string_view kUiNames[] = {"theme",
                                                "density",
                                                "motion",
                                                "zoomPercent",
                                                "measureColor",
                                                "surround",
                                                "calibrationPxPerMm",
                                                "singleKeyShortcuts",
                                                "shortcutOverrides"};
inline constexpr std::string_view kOnboardingNames[] = {"status", "step", "selectedPrograms", "applySetup",
                                                        "updatedAt"};
}  // namespace names

enum class RecordMode { Document, Patch };

struct RecordShape {
  std::string_view expecting;  // "struct Settings", as the type messages name it
  std::span<const std::string_view> names;
  std::span<const bool> optional;  // Document mode: may be missing (and null)
};

// `read_field(reader, index)` reads the value of member `index` and returns
// ReadResult<void>.
template <class ReadField>
json::ReadResult<void> read_record(json::Reader& reader, RecordMode mode, const RecordShape& shape,
                                   ReadField&& read_field) {
  const std::size_t count = shape.names.size();
  auto kind = reader.peek_kind();
  if (!kind) return json::read_fail(kind.error());

  if (*kind == json::ValueKind::Array) {
    if (auto begun = reader.begin_array(shape.expecting); !begun) return begun;
    for (std::size_t i = 0; i < count; ++i) {
      auto more = reader.has_next();
      if (!more) return json::read_fail(more.error());
      if (!*more) {
        if (mode == RecordMode::Patch) return {};
        return json::read_fail(reader.error_here("invalid length " + std::to_string(i) + ", expected " +
                                                 std::string(shape.expecting) + " with " +
                                                 std::to_string(count) + " elements"));
      }
      if (auto read = read_field(reader, i); !read) return read;
    }
    auto more = reader.has_next();
    if (!more) return json::read_fail(more.error());
    if (!*more) return {};
    if (mode == RecordMode::Document) return json::read_fail(reader.error_at_peek("trailing characters"));
    std::size_t total = count;
    do {
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      ++total;
      more = reader.has_next();
      if (!more) return json::read_fail(more.error());
    } while (*more);
    return json::read_fail(
        reader.error_here("invalid length " + std::to_string(total) + ", expected fewer elements in array"));
  }

  if (auto begun = reader.begin_object(shape.expecting); !begun) return begun;
  std::vector<bool> seen(count, false);
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    std::size_t index = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (shape.names[i] == **key) {
        index = i;
        break;
      }
    }
    if (index == count) {
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    if (seen[index] && mode == RecordMode::Document) return json::read_fail(reader.duplicate_field(**key));
    seen[index] = true;
    if (auto read = read_field(reader, index); !read) return read;
  }
  if (mode == RecordMode::Document) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!seen[i] && !shape.optional[i]) return json::read_fail(reader.missing_field(shape.names[i]));
    }
  }
  return {};
}

}  // namespace veltro::settings_detail
