#pragma once

// The library commands that only read the open library: the query, one
// entry, its file as a handle, and clearing the thumbnail cache.

#include <filesystem>
#include <string_view>

#include "app/app.hpp"
#include "files/handles.hpp"
#include "library/entry_view.hpp"
#include "library/query.hpp"

namespace veltro {

// libraryNotConfigured without an open library.
Result<library::LibraryPage> query_library(const App& app, const library::LibraryQuery& query);
Result<library::LibraryEntry> get_library_entry(const App& app, std::string_view entry_id);
// The absolute path of the entry's file, which must still be a regular file
// inside the root.
Result<std::filesystem::path> resolve_entry_path(const App& app, std::string_view entry_id);
// The entry's file must still be a regular file inside the root.
Result<FileHandleInfo> library_entry_handle(App& app, std::string_view entry_id);

// Removes the open library's thumbnail folder (a missing one is fine), or
// without a library the cache's own, ignoring every failure there.
Result<void> clear_library_thumbnails(const App& app);

}  // namespace veltro
