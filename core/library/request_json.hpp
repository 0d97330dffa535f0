#pragma once

// The request objects of the library commands. Unknown keys are skipped;
// null is absent except where a key can clear a value.

#include <string>
#include <vector>

#include "json/reader.hpp"
#include "library/bulk_meta.hpp"
#include "library/import.hpp"
#include "library/meta_rules.hpp"
#include "library/model.hpp"

namespace veltro::library {

struct UseRootRequest {
  std::string candidate_id;
  bool initialize = false;
};

struct ImportRequest {
  std::vector<std::string> handle_ids;
  std::optional<std::string> subfolder;
  ImportMeta meta;
};

struct MetaPatchRequest {
  std::string entry_id;
  MetaPatch patch;
};

json::ReadResult<UseRootRequest> read_use_root_request(json::Reader& reader);
// {"entryId": string}
json::ReadResult<std::string> read_entry_id_request(json::Reader& reader);
json::ReadResult<ImportRequest> read_import_request(json::Reader& reader);
json::ReadResult<MetaPatch> read_meta_patch(json::Reader& reader);
json::ReadResult<MetaPatchRequest> read_meta_patch_request(json::Reader& reader);
json::ReadResult<BulkMetaEdit> read_bulk_meta_request(json::Reader& reader);
json::ReadResult<std::vector<Collection>> read_set_collections_request(json::Reader& reader);

}  // namespace veltro::library
