#pragma once

// One record that may be written as an object of named members or as an array
// of its values in declared order, the two forms a record written by another
// program may take. Object form: keys in any order, unknown keys skipped with
// their value, a declared key twice fails "duplicate field `k`", and after the
// closing brace the first absent member marked required fails "missing field
// `k`". Array form: the first `array_min` values must be there ("invalid
// length n, expected {expecting} with N elements"), later ones may be left
// off, more than N fail as "invalid length n, expected fewer elements in array".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace veltro::json {

struct StructShape {
  std::string_view expecting;  // "struct ManifestEntry"
  std::span<const std::string_view> names;
  std::span<const bool> required;  // object form: must be present
  std::size_t array_min = 0;       // array form: values that must be present
};

// `read_field(index)` reads the value of member `index`, returning ReadResult<void>.
template <class ReadField>
ReadResult<void> read_struct(Reader& reader, const StructShape& shape, ReadField&& read_field) {
  const std::size_t count = shape.names.size();
  auto kind = reader.peek_kind();
  if (!kind) return read_fail(kind.error());

  if (*kind == ValueKind::Array) {
    if (auto begun = reader.begin_array(shape.expecting); !begun) return begun;
    std::size_t i = 0;
    for (; i < count; ++i) {
      auto more = reader.has_next();
      if (!more) return read_fail(more.error());
      if (!*more) break;
      if (auto read = read_field(i); !read) return read;
    }
    if (i < count) {
      if (i < shape.array_min) {
        return read_fail(reader.error_here("invalid length " + std::to_string(i) + ", expected " +
                                           std::string(shape.expecting) + " with " + std::to_string(count) +
                                           (count == 1 ? " element" : " elements")));
      }
      return {};
    }
    auto more = reader.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return {};
    std::size_t total = count;
    do {
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      ++total;
      more = reader.has_next();
      if (!more) return read_fail(more.error());
    } while (*more);
    return read_fail(
        reader.error_here("invalid length " + std::to_string(total) + ", expected fewer elements in array"));
  }

  if (auto begun = reader.begin_object(shape.expecting); !begun) return begun;
  std::vector<bool> seen(count, false);
  while (true) {
    auto key = reader.next_key();
    if (!key) return read_fail(key.error());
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
    if (seen[index]) return read_fail(reader.duplicate_field(**key));
    seen[index] = true;
    if (auto read = read_field(index); !read) return read;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i] && shape.required[i]) return read_fail(reader.missing_field(shape.names[i]));
  }
  return {};
}

// A whole record of type T: `read_field(record, index)` reads the value of
// member `index` into the record.
template <class T, class ReadField>
ReadResult<T> read_record(Reader& reader, const StructShape& shape, ReadField&& read_field) {
  T out;
  auto read = read_struct(reader, shape, [&](std::size_t index) { return read_field(out, index); });
  if (!read) return read_fail(read.error());
  return out;
}

// A unit enumeration value: its name as a string, or an object whose only
// member is the name with a null value. Unknown names fail "unknown variant
// `x`, expected one of `a`, `b`, `c`"; values of another type fail as a type
// error naming `expecting` ("enum ScopeKind").
ReadResult<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names,
                                          std::string_view expecting);

// "unknown variant `x`, expected one of `a`, `b`" with the reader's wording
// for one or two names.
std::string unknown_variant_message(std::string_view given, std::span<const std::string_view> names);

}  // namespace veltro::json
