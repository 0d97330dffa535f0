#include "json/struct_reader.hpp"

#include <vector>

namespace veltro::json {

std::string unknown_variant_message(std::string_view given, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(given) + "`, ";
  auto quoted = [](std::string_view v) { return "`" + std::string(v) + "`"; };
  if (names.empty()) return out + "there are no variants";
  if (names.size() == 1) return out + "expected " + quoted(names[0]);
  if (names.size() == 2) return out + "expected " + quoted(names[0]) + " or " + quoted(names[1]);
  out += "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

ReadResult<std::size_t> read_unit_variant(Reader& reader, std::span<const std::string_view> names,
                                          std::string_view expecting) {
  auto kind = reader.peek_kind();
  if (!kind) return read_fail(kind.error());
  if (*kind == ValueKind::String) {
    return reader.read_variant(std::vector<std::string_view>(names.begin(), names.end()));
  }
  // Anything but an object: the failed open names what was found.
  if (auto open = reader.begin_object(expecting); !open) return read_fail(open.error());
  auto key = reader.next_key();
  if (!key) return read_fail(key.error());
  if (!*key) return read_fail(reader.error_here("invalid value: map, expected map with a single key", ReadErrorKind::InvalidValue));
  std::size_t index = names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == **key) index = i;
  }
  if (index == names.size()) {
    ReadError unknown = reader.error_here(unknown_variant_message(**key, names), ReadErrorKind::UnknownVariant);
    unknown.subject = **key;
    return read_fail(std::move(unknown));
  }
  auto null = reader.take_null();
  if (!null) return read_fail(null.error());
  if (!*null) {
    const auto at_value = reader.mark();
    if (auto wrong = reader.begin_object("unit"); !wrong) return read_fail(wrong.error());
    reader.reset(at_value);
    return read_fail(reader.error_here("invalid type: map, expected unit", ReadErrorKind::InvalidType));
  }
  const auto before_close = reader.mark();
  auto close = reader.next_key();
  if (!close) return read_fail(close.error());
  if (*close) {
    reader.reset(before_close);
    if (auto at = reader.peek_kind(); !at) return read_fail(at.error());
    return read_fail(reader.error_at_peek("expected value", ReadErrorKind::Syntax));
  }
  return index;
}

}  // namespace veltro::json
