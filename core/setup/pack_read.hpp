#pragma once

// The strict reader of pack.json: shape and types only. Relations between the
// records (ids, references, paths, sources, ranges) are the loader's rules.
// Each record is an object (any key order, unknown keys skipped, a key twice
// refused, the first missing required key reported) or an array of its values
// in declared order.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "setup/pack.hpp"

namespace veltro {

// pack.json as written, before validation.
struct RawPack {
  std::string id;
  std::string version;
  std::string title;
  std::string description;
  std::optional<std::string> program_id;
  std::optional<std::string> program_versions;
  bool requires_program_closed = false;
  std::vector<std::string> requires_packs;
  std::vector<PackComponent> components;
  std::vector<PackFile> files;
  std::vector<PackAction> actions;
  std::map<std::string, std::string> sha256;
};

json::ReadResult<RawPack> read_raw_pack(std::string_view text);

json::ReadResult<std::vector<PackComponent>> read_pack_components(json::Reader& reader);
json::ReadResult<std::vector<PackFile>> read_pack_files(json::Reader& reader);
json::ReadResult<std::vector<PackAction>> read_pack_actions(json::Reader& reader);
json::ReadResult<std::optional<ComponentPreview>> read_component_preview(json::Reader& reader);
json::ReadResult<ComponentKind> read_component_kind(json::Reader& reader);
json::ReadResult<Os> deserialize_os(json::Reader& reader);

}  // namespace veltro
