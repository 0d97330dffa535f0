/*
 * Reads string arrays and nullable booleans by combining the reader's basic calls, handing any
 * error on unchanged.
 */
#include "json/read_values.hpp"

namespace veltro::json {

ReadResult<std::vector<std::string>> read_strings(Reader& reader) {
  return read_list<std::string>(reader, [](Reader& r) { return r.read_string(); });
}

ReadResult<std::optional<bool>> read_optional_bool(Reader& reader) {
  // take_null consumes nothing unless the value starts with 'n', so the boolean is still there to
  // read.
  auto is_null = reader.take_null();
  if (!is_null) return read_fail(is_null.error());
  if (*is_null) return std::optional<bool>{};
  auto value = reader.read_bool();
  if (!value) return read_fail(value.error());
  return std::optional<bool>(*value);
}

}  // namespace veltro::json
