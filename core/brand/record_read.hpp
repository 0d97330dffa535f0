#pragma once

// Reading steps shared by the brand and template records: enumerations,
// records whose members are all required, and tagged unions whose object
// carries its variant under "type" (or whose array starts with it).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/struct_reader.hpp"

namespace veltro::brand {

template <class E>
json::ReadResult<E> read_enum(json::Reader& rd, std::span<const std::string_view> names, std::string_view expecting) {
  auto index = json::read_unit_variant(rd, names, expecting);
  if (!index) return json::read_fail(index.error());
  return static_cast<E>(*index);
}

inline constexpr bool kAllRequired[16] = {true, true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true, true};

// Every member required in the object form, every value in the array form.
template <std::size_t N>
json::StructShape all_required(std::string_view expecting, const std::string_view (&names)[N]) {
  static_assert(N <= std::size(kAllRequired));
  return json::StructShape{expecting, names, std::span<const bool>(kAllRequired, N), N};
}

struct TagShape {
  std::string_view expecting;               // "internally tagged enum Fill"
  std::span<const std::string_view> names;  // the variants in declared order
  bool numbers = false;                     // the variant's index is accepted too
};

// The variant's members after the tag: in the object form read_struct over the
// object (its "type" key is no member and is skipped); in the array form the
// remaining values of the array, exactly as many as the shape names.
template <class ReadField>
json::ReadResult<void> read_variant_fields(json::Reader& rd, bool array_form, const json::StructShape& shape,
                                           ReadField&& read_field) {
  if (!array_form) return json::read_struct(rd, shape, read_field);
  const std::size_t count = shape.names.size();
  std::size_t i = 0;
  while (true) {
    auto more = rd.has_next();
    if (!more) return json::read_fail(more.error());
    if (!*more) break;
    if (i >= count) {
      if (auto skipped = rd.skip_value(); !skipped) return skipped;
      ++i;
      continue;
    }
    if (auto read = read_field(i); !read) return read;
    ++i;
  }
  if (i != count) {
    return json::read_fail(rd.error_here("invalid length " + std::to_string(i + 1) + ", expected " +
                                         std::string(shape.expecting) + " with " + std::to_string(count + 1) +
                                         " elements"));
  }
  return {};
}

json::ReadResult<std::size_t> read_tag_value(json::Reader& rd, const TagShape& tag);

// Finds the tag, then hands over to read_variant(index, array_form), which
// reads the variant's members with read_variant_fields.
template <class ReadVariant>
json::ReadResult<void> read_tagged(json::Reader& rd, const TagShape& tag, ReadVariant&& read_variant) {
  auto kind = rd.peek_kind();
  if (!kind) return json::read_fail(kind.error());
  if (*kind == json::ValueKind::Array) {
    if (auto begun = rd.begin_array(tag.expecting); !begun) return begun;
    auto more = rd.has_next();
    if (!more) return json::read_fail(more.error());
    if (!*more) return json::read_fail(rd.missing_field("type"));
    auto index = read_tag_value(rd, tag);
    if (!index) return json::read_fail(index.error());
    return read_variant(*index, true);
  }
  const json::Reader::Mark start = rd.mark();
  if (auto begun = rd.begin_object(tag.expecting); !begun) return begun;
  std::optional<std::size_t> found;
  while (true) {
    auto key = rd.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    if (**key == "type") {
      auto index = read_tag_value(rd, tag);
      if (!index) return json::read_fail(index.error());
      found = *index;
    } else if (auto skipped = rd.skip_value(); !skipped) {
      return skipped;
    }
  }
  if (!found) return json::read_fail(rd.missing_field("type"));
  rd.reset(start);
  return read_variant(*found, false);
}

}  // namespace veltro::brand
