/*
 * Turns the text of pack.json into a RawPack, with one small reader per record. Most records pair
 * a table of key names and a table of required flags with a callback that receives a field's index
 * and stores the value read, while json::read_record drives the loop. Actions are the exception:
 * their fields depend on a type tag, so read_action finds the tag first and read_variant_fields
 * then reads the fields that belong to it. Errors are handed up through each level as soon as they
 * occur, and the tables, the index cases and the array form all depend on the same field order.
 */
#include "setup/pack_read.hpp"

#include <array>
#include <utility>

#include "catalog/reader.hpp"
#include "json/optional_text.hpp"
#include "json/read_values.hpp"
#include "json/struct_reader.hpp"
#include "setup/entries.hpp"

namespace veltro {

namespace {

using json::Reader;
using json::ReadResult;
using json::read_fail;
using Status = ReadResult<void>;
using json::assign;
using json::read_list;
using json::read_optional_bool;
using json::read_strings;

// An object of text values; a key given twice keeps its last value.
ReadResult<std::map<std::string, std::string>> read_text_map(Reader& rd) {
  if (auto begun = rd.begin_object("a map"); !begun) return read_fail(begun.error());
  std::map<std::string, std::string> out;
  while (true) {
    // The result has two layers: the outer one fails on unreadable input, the inner one is empty
    // when the object ends.
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) return out;
    auto value = rd.read_string();
    if (!value) return read_fail(value.error());
    // Assignment through operator[] is what lets a later duplicate win; emplace would keep the
    // first value.
    out[std::move(**key)] = std::move(*value);
  }
}

// The position in this table is the index the callback below receives, and the flag at the same
// position in the second table belongs to it. Reordering one means reordering the other and the
// callback.
constexpr std::string_view kPreviewNames[] = {"colors", "formats", "fonts"};
constexpr bool kPreviewRequired[] = {false, false, false};

ReadResult<ComponentPreview> read_preview(Reader& rd) {
  const json::StructShape shape{"struct ComponentPreview", kPreviewNames, kPreviewRequired, 0};
  return json::read_record<ComponentPreview>(rd, shape, [&](ComponentPreview& out, std::size_t i) -> Status {
    return assign(read_strings(rd), i == 0 ? out.colors : (i == 1 ? out.formats : out.fonts));
  });
}

constexpr std::string_view kComponentNames[] = {"id",          "kind",  "label", "optional", "defaultSelected",
                                                "fallbackFor", "files", "preview"};
// The flags line up with kComponentNames: only `defaultSelected`, `fallbackFor` and `preview` may
// be absent.
constexpr bool kComponentRequired[] = {true, true, true, true, false, false, true, false};

ReadResult<PackComponent> read_component(Reader& rd) {
  // Array form: "files" is the seventh value and required, so seven must be there.
  const json::StructShape shape{"struct PackComponent", kComponentNames, kComponentRequired, 7};
  return json::read_record<PackComponent>(rd, shape, [&](PackComponent& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(read_component_kind(rd), out.kind);
      case 2: return assign(rd.read_string(), out.label);
      case 3: return assign(rd.read_bool(), out.optional);
      // An optional bool keeps three states, so a component that says nothing about its default
      // stays distinct from one that says false.
      case 4: return assign(read_optional_bool(rd), out.default_selected);
      case 5: return assign(json::read_optional_string(rd), out.fallback_for);
      case 6: return assign(read_strings(rd), out.files);
      default: return assign(read_component_preview(rd), out.preview);
    }
  });
}

ReadResult<std::optional<std::vector<Os>>> read_platforms(Reader& rd) {
  return json::read_nullable<std::vector<Os>>(rd, [](Reader& r) { return read_list<Os>(r, deserialize_os); });
}

constexpr std::string_view kFileNames[] = {"id", "src", "root", "rel", "platforms", "programVersions"};
constexpr bool kFileRequired[] = {true, true, true, true, false, false};

ReadResult<PackFile> read_file_record(Reader& rd) {
  // The 4 reaches up to `rel`, the last required field; `platforms` and `programVersions` follow
  // it and are optional.
  const json::StructShape shape{"struct PackFile", kFileNames, kFileRequired, 4};
  return json::read_record<PackFile>(rd, shape, [&](PackFile& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.src);
      case 2: return assign(deserialize_root_kind(rd), out.root);
      case 3: return assign(rd.read_string(), out.rel);
      case 4: return assign(read_platforms(rd), out.platforms);
      default: return assign(json::read_optional_string(rd), out.program_versions);
    }
  });
}

// The position of a name here is the number read_action switches on: 0 for installFont, 1 for
// writeConfig, 2 for blenderExtensionInstall. A new type needs an entry here and a case there, or
// it would land in the default branch.
constexpr std::string_view kActionTypes[] = {"installFont", "writeConfig", "blenderExtensionInstall"};
constexpr std::string_view kFontActionNames[] = {"file", "displayName"};
constexpr bool kFontActionRequired[] = {true, true};
constexpr std::string_view kConfigActionNames[] = {"root", "rel", "fields"};
constexpr bool kConfigActionRequired[] = {true, true, true};
constexpr std::string_view kExtensionActionNames[] = {"zip"};
constexpr bool kExtensionActionRequired[] = {true};
constexpr std::string_view kActionExpecting = "internally tagged enum PackAction";

ReadResult<RootKind> read_config_root(Reader& rd) {
  auto name = rd.read_string();
  if (!name) return read_fail(name.error());
  auto root = match_root_kind(*name);
  // match_root_kind gets only the name and not the reader, so its message is turned into a reader
  // error here.
  if (!root) return read_fail(rd.error_here(root.error()));
  return *root;
}

// The variant's own fields, in object form with "type" skipped like an
// unknown key (it was read in the first pass), or in array form after the tag.
template <class ReadField>
Status read_variant_fields(Reader& rd, bool array_form, std::string_view expecting,
                           std::span<const std::string_view> names, std::span<const bool> required,
                           ReadField&& read_field) {
  // In this form the caller has already opened the array and read the tag, so the next value
  // belongs to field 0. Every field must be present, whatever `required` says. `read_field` has to
  // consume exactly one value per call, or the following fields would be read from the wrong
  // place.
  if (array_form) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto more = rd.has_next();
      if (!more) return read_fail(more.error());
      if (!*more) {
        // The count leaves out the tag: `["writeConfig", root, rel]` stops at i = 2 and reports
        // "invalid length 2" with 3 elements expected.
        return read_fail(rd.error_here("invalid length " + std::to_string(i) + ", expected " +
                                       std::string(expecting) + " with " + std::to_string(names.size()) +
                                       (names.size() == 1 ? " element" : " elements")));
      }
      if (auto r = read_field(i); !r) return r;
    }
    // After the last field the array has to end; a surplus value is an error, whereas the object
    // form skips unknown keys.
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (*more) return read_fail(rd.error_at_peek("trailing characters"));
    return {};
  }
  if (auto begun = rd.begin_object(kActionExpecting); !begun) return begun;
  std::vector<bool> seen(names.size(), false);
  while (true) {
    auto key = rd.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) break;
    // names.size() stands for "not found", as it is one past the last valid index.
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == **key) index = i;
    }
    if (index == names.size()) {
      // The value of an unknown key must still be consumed, or the reader would not stand at the
      // next key.
      if (auto skipped = rd.skip_value(); !skipped) return skipped;
      continue;
    }
    if (seen[index]) return read_fail(rd.duplicate_field(**key));
    seen[index] = true;
    if (auto r = read_field(index); !r) return r;
  }
  // Checked in declared order once the object has ended, so the report does not depend on the
  // order in the text: `{"type":"writeConfig","fields":{}}` names `root`, not `rel`.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i] && required[i]) return read_fail(rd.missing_field(names[i]));
  }
  return {};
}

// An object may carry its tag last, as in
// `{"file":"f1","displayName":"Demo","type":"installFont"}`, and until then the meaning of the
// other keys is unknown. It is therefore walked twice: once for the tag and, after a reset, once
// for the fields. The array form has its tag first and needs one pass.
ReadResult<PackAction> read_action(Reader& rd) {
  auto kind = rd.peek_kind();
  if (!kind) return read_fail(kind.error());
  const bool array_form = *kind == json::ValueKind::Array;
  // Taken before the object is opened, because read_variant_fields opens it again after the reset.
  const auto start = rd.mark();
  std::size_t type = 0;

  if (array_form) {
    if (auto begun = rd.begin_array(kActionExpecting); !begun) return read_fail(begun.error());
    auto more = rd.has_next();
    if (!more) return read_fail(more.error());
    if (!*more) return read_fail(rd.error_here("invalid length 0, expected tag"));
    auto tag = rd.read_variant(std::vector<std::string_view>(std::begin(kActionTypes), std::end(kActionTypes)));
    if (!tag) return read_fail(tag.error());
    type = *tag;
  } else {
    // First pass: find the tag wherever it stands.
    if (auto begun = rd.begin_object(kActionExpecting); !begun) return read_fail(begun.error());
    bool found = false;
    while (true) {
      auto key = rd.next_key();
      if (!key) return read_fail(key.error());
      if (!*key) break;
      if (**key != "type") {
        if (auto skipped = rd.skip_value(); !skipped) return read_fail(skipped.error());
        continue;
      }
      // A second tag has to be caught in this pass; the next one treats "type" as an unknown key
      // and would skip it.
      if (found) return read_fail(rd.duplicate_field("type"));
      auto tag =
          rd.read_variant(std::vector<std::string_view>(std::begin(kActionTypes), std::end(kActionTypes)));
      if (!tag) return read_fail(tag.error());
      type = *tag;
      found = true;
    }
    if (!found) return read_fail(rd.missing_field("type"));
    rd.reset(start);
  }

  switch (type) {
    case 0: {
      InstallFontAction a;
      // The callback fills `a` by reference, and `a` becomes a PackAction only after all its
      // fields were read without error.
      auto r = read_variant_fields(rd, array_form, "struct variant PackAction::InstallFont", kFontActionNames,
                                   kFontActionRequired, [&](std::size_t i) -> Status {
                                     return assign(rd.read_string(), i == 0 ? a.file : a.display_name);
                                   });
      if (!r) return read_fail(r.error());
      return PackAction{std::move(a)};
    }
    case 1: {
      WriteConfigAction a;
      auto r = read_variant_fields(rd, array_form, "struct variant PackAction::WriteConfig", kConfigActionNames,
                                   kConfigActionRequired, [&](std::size_t i) -> Status {
                                     // The index follows kConfigActionNames: 0 is `root`, 1 is
                                     // `rel`, and what remains is `fields`.
                                     if (i == 0) return assign(read_config_root(rd), a.root);
                                     if (i == 1) return assign(rd.read_string(), a.rel);
                                     return assign(read_text_map(rd), a.fields);
                                   });
      if (!r) return read_fail(r.error());
      return PackAction{std::move(a)};
    }
    // Index 2, the last entry of kActionTypes; the switch has no separate branch for other
    // numbers.
    default: {
      BlenderExtensionInstallAction a;
      auto r = read_variant_fields(rd, array_form, "struct variant PackAction::BlenderExtensionInstall",
                                   kExtensionActionNames, kExtensionActionRequired,
                                   [&](std::size_t) -> Status { return assign(rd.read_string(), a.zip); });
      if (!r) return read_fail(r.error());
      return PackAction{std::move(a)};
    }
  }
}

// The twelve names are numbered 0 to 11 by position, and read_pack's cases use these numbers. A
// name inserted in the middle shifts every later case and flag.
constexpr std::string_view kPackNames[] = {"id",       "version",   "title",   "description",
                                           "programId", "programVersions", "requiresProgramClosed",
                                           "requiresPacks", "components", "files", "actions", "sha256"};
constexpr bool kPackRequired[] = {true, true, true, false, false, false, false, false, true, true, false, false};

ReadResult<RawPack> read_pack(Reader& rd) {
  const json::StructShape shape{"struct RawPack", kPackNames, kPackRequired, 3};
  return json::read_record<RawPack>(rd, shape, [&](RawPack& out, std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(rd.read_string(), out.id);
      case 1: return assign(rd.read_string(), out.version);
      case 2: return assign(rd.read_string(), out.title);
      case 3: return assign(rd.read_string(), out.description);
      case 4: return assign(json::read_optional_string(rd), out.program_id);
      // The version range stays text here; load_setup_pack parses it, so a malformed range is
      // reported as a broken pack rule and not as unreadable JSON.
      case 5: return assign(json::read_optional_string(rd), out.program_versions);
      case 6: return assign(rd.read_bool(), out.requires_program_closed);
      case 7: return assign(read_strings(rd), out.requires_packs);
      case 8: return assign(read_pack_components(rd), out.components);
      case 9: return assign(read_pack_files(rd), out.files);
      case 10: return assign(read_pack_actions(rd), out.actions);
      // Index 11, `sha256`. Its keys are source texts, which the loader later looks up by the
      // exact `src` of each file.
      default: return assign(read_text_map(rd), out.sha256);
    }
  });
}

}  // namespace

// The RawPack owns its strings, so it does not depend on `text` after the call.
json::ReadResult<RawPack> read_raw_pack(std::string_view text) {
  return json::read_document(text, [](Reader& rd) { return read_pack(rd); });
}

json::ReadResult<std::vector<PackComponent>> read_pack_components(json::Reader& reader) {
  return read_list<PackComponent>(reader, read_component);
}
json::ReadResult<std::vector<PackFile>> read_pack_files(json::Reader& reader) {
  return read_list<PackFile>(reader, read_file_record);
}
json::ReadResult<std::vector<PackAction>> read_pack_actions(json::Reader& reader) {
  return read_list<PackAction>(reader, read_action);
}

json::ReadResult<std::optional<ComponentPreview>> read_component_preview(json::Reader& reader) {
  return json::read_nullable<ComponentPreview>(reader, read_preview);
}

json::ReadResult<ComponentKind> read_component_kind(json::Reader& reader) {
  // The index found in kComponentKindNames is cast straight to the enum, so names and enumerators
  // must keep the same order: "templates" is at index 2 and becomes ComponentKind::Templates.
  auto index = reader.read_variant(std::vector<std::string_view>(kComponentKindNames.begin(), kComponentKindNames.end()));
  if (!index) return read_fail(index.error());
  return static_cast<ComponentKind>(*index);
}

// Serves as the element reader that read_platforms passes to read_list.
json::ReadResult<Os> deserialize_os(json::Reader& reader) { return read_os(reader); }

}  // namespace veltro
