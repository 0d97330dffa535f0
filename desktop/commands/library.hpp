#pragma once

// The library commands: status, root choice and use, scan, query, lookup,
// file handle, import, metadata, bulk edit, collections and the thumbnail
// cache. Thin bodies over the library operations.

#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "settings/commands.hpp"

namespace veltro::commands {

// Sends one progress message (compact JSON) of library_scan.
using ScanSink = std::function<void(std::string message_json)>;

Reply library_status(App& app);
// The dialog's folder as a candidate, or null when the user cancelled.
Reply library_choose_root(App& app, shell::Runtime& runtime, FolderDialog& dialog);
Reply library_use_root(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply library_scan(App& app, shell::Runtime& runtime, const ScanSink& send);
Reply library_query(App& app, std::string_view req_json);
Reply library_get(App& app, std::string_view req_json);
Reply library_entry_handle(App& app, std::string_view req_json);
Reply library_import(App& app, std::string_view req_json);
Reply library_update_meta(App& app, std::string_view req_json);
Reply library_bulk_meta(App& app, std::string_view req_json);
Reply library_set_collections(App& app, std::string_view req_json);
Reply library_thumbnails_clear(App& app);

}  // namespace veltro::commands
