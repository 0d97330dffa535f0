/*
 * Writes and reads a text that may be absent, so that null and an empty string stay distinct.
 */
#include "json/optional_text.hpp"

#include <utility>

namespace veltro::json {

void write_optional_string(Writer& w, const std::optional<std::string>& value) {
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

void write_optional_member(Writer& w, std::string_view key, const std::optional<std::string>& value) {
  // The key is written for an absent value too, so the member appears as null instead of being
  // left out.
  w.key(key);
  write_optional_string(w, value);
}

ReadResult<std::optional<std::string>> read_optional_string(Reader& reader) {
  auto is_null = reader.take_null();
  if (!is_null) return read_fail(is_null.error());
  if (*is_null) return std::optional<std::string>{};
  auto text = reader.read_string();
  if (!text) return read_fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace veltro::json
