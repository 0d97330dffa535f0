#pragma once

// The JSON of the pack commands: their requests and answers.

#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "library/pack_import.hpp"

namespace veltro::library {

struct PackExportRequest {
  std::vector<std::string> entry_ids;
  std::string title;
  std::optional<bool> include_sidecars;  // absent or null: true
};

struct PackImportRequest {
  std::string handle_id;
  ConflictPolicy policy = ConflictPolicy::Skip;
};

struct PackInspectionEntry {
  std::string rel_path;
  std::string kind;  // from the extension, not the manifest's
  std::uint64_t size = 0;
  PackEntryState state = PackEntryState::New;
};

struct PackInspection {
  std::string handle_id;
  PackManifest manifest;  // its entries are not repeated here
  std::vector<PackInspectionEntry> entries;
  std::uint64_t total_bytes = 0;
};

json::ReadResult<PackExportRequest> read_pack_export_request(json::Reader& reader);
// {"handleId": string}
json::ReadResult<std::string> read_pack_inspect_request(json::Reader& reader);
json::ReadResult<PackImportRequest> read_pack_import_request(json::Reader& reader);

// Keys from "handleId" to "totalBytes".
std::string pack_inspection_json(const PackInspection& inspection);

// {"imported", "skipped", "renamed", "overwritten"}
std::string pack_import_result_json(const PackImportResult& result);

}  // namespace veltro::library
