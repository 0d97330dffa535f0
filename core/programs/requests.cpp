/*
 * Reads the command requests from JSON into plain structs, returning the first error met instead
 * of a partly filled request. The two requests made of strings alone share read_strings_record,
 * which takes an object or a positional array and returns the values in the order of the given
 * names. The launch request goes through json::read_members with a callback that fills one field
 * per call, and leaves its mode to read_launch_mode. The reader moves forward as it is used, so
 * each branch must consume exactly the value it stands on.
 */
#include "programs/requests.hpp"

#include <algorithm>
#include <span>

namespace veltro {

namespace {

using json::ReadResult;
using json::Reader;
using json::ValueKind;

// A record of string members in object or array form.
ReadResult<std::vector<std::string>> read_strings_record(Reader& reader, std::string_view expecting,
                                                         std::span<const std::string_view> names) {
  // Slot i belongs to names[i] in both forms, whatever order the keys of an object arrive in.
  std::vector<std::string> values(names.size());
  auto kind = reader.peek_kind();
  if (!kind) return json::read_fail(kind.error());
  if (*kind == ValueKind::Array) {
    if (auto begun = reader.begin_array(expecting); !begun) return json::read_fail(begun.error());
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto more = reader.has_next();
      if (!more) return json::read_fail(more.error());
      // The array ended early. For two names and the input ["a"] this happens at i = 1 and reports
      // "invalid length 1, expected struct SetPreferredReq with 2 elements".
      if (!*more) {
        return json::read_fail(reader.error_here("invalid length " + std::to_string(i) + ", expected " +
                                                 std::string(expecting) + " with " + std::to_string(names.size()) +
                                                 (names.size() == 1 ? " element" : " elements")));
      }
      auto value = reader.read_string();
      if (!value) return json::read_fail(value.error());
      values[i] = std::move(*value);
    }
    // Asks once more after the last expected element, so that a longer array is refused rather
    // than cut short.
    auto more = reader.has_next();
    if (!more) return json::read_fail(more.error());
    if (*more) return json::read_fail(reader.error_at_peek("trailing characters"));
    return values;
  }
  std::vector<std::string_view> list(names.begin(), names.end());
  std::vector<bool> seen(names.size(), false);
  if (auto begun = reader.begin_object(expecting); !begun) return json::read_fail(begun.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    auto at = std::find(list.begin(), list.end(), **key);
    // Unknown keys are tolerated, but their value has to be skipped or the next read would start
    // in the middle of it. They are not recorded in `seen`, so this function does not check them
    // for repeats.
    if (at == list.end()) {
      if (auto skipped = reader.skip_value(); !skipped) return json::read_fail(skipped.error());
      continue;
    }
    const auto index = static_cast<std::size_t>(at - list.begin());
    // Checked before the value is read, so a repeated key is refused instead of overwriting the
    // first value.
    if (seen[index]) return json::read_fail(reader.duplicate_field(**key));
    seen[index] = true;
    auto value = reader.read_string();
    if (!value) return json::read_fail(value.error());
    values[index] = std::move(*value);
  }
  // Missing keys are reported in the order of `names`: {} names "programId" first. An empty string
  // counts as present, because `seen` is tested and not the value.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i]) return json::read_fail(reader.missing_field(names[i]));
  }
  return values;
}

}  // namespace

ReadResult<SetPreferredReq> read_set_preferred_req(Reader& reader) {
  // The order fixes the indexes used below and also the meaning of the array form: first the
  // program, then the installation.
  static constexpr std::string_view kNames[] = {"programId", "installationId"};
  auto values = read_strings_record(reader, "struct SetPreferredReq", kNames);
  if (!values) return json::read_fail(values.error());
  return SetPreferredReq{std::move((*values)[0]), std::move((*values)[1])};
}

ReadResult<AddManualReq> read_add_manual_req(Reader& reader) {
  static constexpr std::string_view kNames[] = {"programId"};
  auto values = read_strings_record(reader, "struct AddManualReq", kNames);
  if (!values) return json::read_fail(values.error());
  return AddManualReq{std::move((*values)[0])};
}

ReadResult<LaunchMode> read_launch_mode(Reader& reader) {
  // The position of a name is cast straight to LaunchMode in both forms, so this order must follow
  // the enum's values.
  static const std::vector<std::string_view> kModes = {"normal", "blenderAppTemplate"};
  auto kind = reader.peek_kind();
  if (!kind) return json::read_fail(kind.error());
  if (*kind == ValueKind::String) {
    auto index = reader.read_variant(kModes);
    if (!index) return json::read_fail(index.error());
    return static_cast<LaunchMode>(*index);
  }
  if (*kind != ValueKind::Object) return json::read_fail(reader.error_at_peek("invalid type, expected enum LaunchMode"));
  if (auto begun = reader.begin_object("enum LaunchMode"); !begun) return json::read_fail(begun.error());
  auto key = reader.next_key();
  if (!key) return json::read_fail(key.error());
  // An empty object names no mode and is refused.
  if (!*key) return json::read_fail(reader.error_here("invalid type: map, expected enum LaunchMode"));
  auto at = std::find(kModes.begin(), kModes.end(), **key);
  if (at == kModes.end()) {
    return json::read_fail(
        reader.error_here("unknown variant `" + **key + "`, expected `normal` or `blenderAppTemplate`"));
  }
  // The mode carries no data, so null is the one value accepted: {"normal":null} passes,
  // {"normal":1} does not.
  auto null = reader.take_null();
  if (!null) return json::read_fail(null.error());
  if (!*null) return json::read_fail(reader.error_at_peek("invalid type, expected unit"));
  // Looks for the end of the object; a second key is refused even if it names a valid mode.
  auto end = reader.next_key();
  if (!end) return json::read_fail(end.error());
  if (*end) return json::read_fail(reader.error_here("invalid type: map, expected enum LaunchMode"));
  return static_cast<LaunchMode>(at - kModes.begin());
}

ReadResult<LaunchReq> read_launch_req(Reader& reader) {
  LaunchReq req;
  // Positions in this list are the case numbers below, with "mode" as 3 handled by the default
  // branch. Reordering the names means renumbering the cases and the required index at the end.
  json::Fields fields({"programId", "installationId", "files", "mode"});
  auto done = json::read_members(reader, "struct LaunchReq", fields, [&](std::size_t index) -> ReadResult<void> {
    switch (index) {
      case 0: {
        auto id = reader.read_string();
        if (!id) return json::read_fail(id.error());
        req.program_id = std::move(*id);
        return {};
      }
      case 1: {
        // Null is consumed and leaves installation_id unset, just as if the key had been left out.
        auto null = reader.take_null();
        if (!null) return json::read_fail(null.error());
        if (*null) return {};
        auto id = reader.read_string();
        if (!id) return json::read_fail(id.error());
        req.installation_id = std::move(*id);
        return {};
      }
      case 2: {
        // Null and [] both leave the list empty, so the request cannot tell them apart later.
        auto null = reader.take_null();
        if (!null) return json::read_fail(null.error());
        if (*null) return {};
        if (auto begun = reader.begin_array(); !begun) return begun;
        // The only way out without an error is has_next reporting the end of the array.
        while (true) {
          auto more = reader.has_next();
          if (!more) return json::read_fail(more.error());
          if (!*more) return {};
          auto id = reader.read_string();
          if (!id) return json::read_fail(id.error());
          req.files.push_back(std::move(*id));
        }
      }
      default: {
        auto null = reader.take_null();
        if (!null) return json::read_fail(null.error());
        if (*null) return {};
        // Reached only when the value is not null; otherwise the mode stays Normal, the default in
        // LaunchReq.
        auto mode = read_launch_mode(reader);
        if (!mode) return json::read_fail(mode.error());
        req.mode = *mode;
        return {};
      }
    }
  });
  if (!done) return json::read_fail(done.error());
  // Runs after all members are read, as keys may come in any order. Only index 0, "programId", is
  // demanded.
  if (auto required = fields.require(reader, {0}); !required) return json::read_fail(required.error());
  return req;
}

}  // namespace veltro
