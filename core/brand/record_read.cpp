/*
 * Resolves the tag of a tagged union to the variant's index, from a name or, where the shape
 * permits, from a number.
 */
#include "brand/record_read.hpp"

namespace veltro::brand {

json::ReadResult<std::size_t> read_tag_value(json::Reader& rd, const TagShape& tag) {
  auto kind = rd.peek_kind();
  if (!kind) return json::read_fail(kind.error());
  if (*kind == json::ValueKind::Number && tag.numbers) {
    auto index = rd.read_u64("variant index");
    if (!index) return json::read_fail(index.error());
    // Checked before the index is used: with three names, 2 passes and 3 is refused.
    if (*index >= tag.names.size()) {
      return json::read_fail(rd.error_here("invalid value: integer `" + std::to_string(*index) +
                                           "`, expected variant index 0 <= i < " + std::to_string(tag.names.size())));
    }
    return static_cast<std::size_t>(*index);
  }
  auto name = rd.read_string("a variant name");
  if (!name) return json::read_fail(name.error());
  // Names must match exactly, including case; the position found is the variant's index.
  for (std::size_t i = 0; i < tag.names.size(); ++i) {
    if (tag.names[i] == *name) return i;
  }
  return json::read_fail(rd.error_here(json::unknown_variant_message(*name, tag.names)));
}

}  // namespace veltro::brand
