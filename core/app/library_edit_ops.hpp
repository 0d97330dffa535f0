#pragma once

// The library commands that change the open library: one file's metadata,
// many files' tags and collection, the collection list, and imports. Each
// holds the write lock for its whole run and announces the change after it.
// A metadata edit builds on each file's sidecar as it is on disk, so what
// another installation on the same folder saved meanwhile stays; the entry
// it answers shows that sidecar.

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "library/bulk_meta.hpp"
#include "library/entry_view.hpp"
#include "library/import.hpp"
#include "library/request_json.hpp"
#include "library/state.hpp"

namespace veltro {

Result<library::LibraryEntry> update_library_meta(App& app, const library::MetaPatchRequest& req);
Result<std::uint32_t> bulk_library_meta(App& app, const library::BulkMetaEdit& edit);
Result<library::LibraryStatus> set_library_collections(App& app, std::vector<library::Collection> collections);

// Unknown handles fail before the library is looked at.
Result<std::vector<library::LibraryEntry>> import_into_library(App& app, const library::ImportRequest& req,
                                                               const library::ImportHooks& hooks = {});

}  // namespace veltro
