#pragma once

// Exchange packs of the open library: export of chosen entries, inspection
// and import of a pack, each pack job alone under one job key.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "files/handles.hpp"
#include "jobs/blocking.hpp"
#include "library/pack_import.hpp"
#include "library/pack_json.hpp"

namespace veltro {

using PackEventSink = std::function<void(const library::PackEvent&)>;

// Writes the pack to `target` (its extension already fixed) as a job of
// kind packExport; the written pack comes back as a file handle.
Result<FileHandleInfo> export_library_pack(App& app, const library::PackExportRequest& req, const std::filesystem::path& target,
                                           const PackEventSink& events, const BlockingSubmit& submit);

Result<library::PackInspection> inspect_library_pack(App& app, const std::string& handle_id, const BlockingSubmit& submit);

// Imports as a job of kind packImport, then refreshes the index and
// announces "library:changed" with the placed files.
Result<library::PackImportResult> import_library_pack(App& app, const std::string& handle_id,
                                                      library::ConflictPolicy policy, const PackEventSink& events,
                                                      const BlockingSubmit& submit);

}  // namespace veltro
