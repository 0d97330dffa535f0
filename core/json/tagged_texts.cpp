#include "json/tagged_texts.hpp"

namespace veltro::json {

ReadResult<TaggedTexts> read_tagged_texts(Reader& reader, std::string_view expecting,
                                          const std::vector<std::string_view>& kinds,
                                          std::initializer_list<std::string_view> members) {
  std::vector<std::string_view> names{"kind"};
  names.insert(names.end(), members.begin(), members.end());
  TaggedTexts out;
  out.values.resize(members.size());
  std::optional<std::size_t> kind;
  std::vector<bool> seen(names.size(), false);
  if (auto begun = reader.begin_object(expecting); !begun) return read_fail(begun.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) break;
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == **key) index = i;
    }
    if (index == names.size()) {
      if (auto skipped = reader.skip_value(); !skipped) return read_fail(skipped.error());
      continue;
    }
    if (seen[index]) return read_fail(reader.duplicate_field(**key));
    seen[index] = true;
    if (index == 0) {
      auto variant = reader.read_variant(kinds);
      if (!variant) return read_fail(variant.error());
      kind = *variant;
      continue;
    }
    auto text = reader.read_string();
    if (!text) return read_fail(text.error());
    out.values[index - 1] = std::move(*text);
  }
  if (!kind) return read_fail(reader.missing_field("kind"));
  out.kind = *kind;
  return out;
}

ReadResult<std::string> take_tagged_text(const Reader& reader, TaggedTexts& texts, std::size_t index,
                                         std::string_view name) {
  if (index >= texts.values.size() || !texts.values[index]) return read_fail(reader.missing_field(name));
  return std::move(*texts.values[index]);
}

}  // namespace veltro::json
