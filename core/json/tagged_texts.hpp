#pragma once

// Objects tagged by their member "kind" whose other members are all texts:
// the request shapes that name one thing of several sorts ({"kind":
// "project", "projectId": "…"}). Which members a kind needs is the caller's
// check, after the whole object has been read.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace veltro::json {

struct TaggedTexts {
  std::size_t kind = 0;                            // index into the kinds
  std::vector<std::optional<std::string>> values;  // per member, as given
};

// Members in any order; undeclared ones skipped, a declared one twice fails.
// No "kind": "missing field `kind`"; an unlisted kind: "unknown variant".
ReadResult<TaggedTexts> read_tagged_texts(Reader& reader, std::string_view expecting,
                                          const std::vector<std::string_view>& kinds,
                                          std::initializer_list<std::string_view> members);

// The member at `index` (of the members list), or "missing field `name`".
ReadResult<std::string> take_tagged_text(const Reader& reader, TaggedTexts& texts, std::size_t index,
                                         std::string_view name);

}  // namespace veltro::json
