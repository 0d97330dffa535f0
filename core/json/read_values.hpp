#pragma once

// Small reading steps shared by the record readers: a value into its field,
// an array of values, optional booleans. Errors are the reader's own.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace veltro::json {

// Moves a read value into `out`, or passes the error on.
template <class T>
ReadResult<void> assign(ReadResult<T> value, T& out) {
  if (!value) return read_fail(value.error());
  out = std::move(*value);
  return {};
}

// An array whose items `read_one(reader)` reads; the first failing item ends it.
template <class T, class ReadOne>
ReadResult<std::vector<T>> read_list(Reader& reader, ReadOne&& read_one) {
  if (auto begun = reader.begin_array(); !begun) return read_fail(begun.error());
  std::vector<T> out;
  while (true) {
    auto more = reader.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return out;
    auto item = read_one(reader);
    if (!item) return read_fail(item.error());
    out.push_back(std::move(*item));
  }
}

// null for absent, otherwise the value `read_one(reader)` reads.
template <class T, class ReadOne>
ReadResult<std::optional<T>> read_nullable(Reader& reader, ReadOne&& read_one) {
  auto is_null = reader.take_null();
  if (!is_null) return read_fail(is_null.error());
  if (*is_null) return std::optional<T>{};
  auto value = read_one(reader);
  if (!value) return read_fail(value.error());
  return std::optional<T>(std::move(*value));
}

// An array of strings.
ReadResult<std::vector<std::string>> read_strings(Reader& reader);

// A boolean, or null for absent.
ReadResult<std::optional<bool>> read_optional_bool(Reader& reader);

}  // namespace veltro::json
