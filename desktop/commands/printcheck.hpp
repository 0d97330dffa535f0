#pragma once

// The print-check commands. Lookups run on the command's thread, loading and
// analysis on the blocking pool.

#include <functional>
#include <string_view>

#include "app/app.hpp"
#include "app/printcheck_ops.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"

namespace veltro::commands {

// The PrintReport of one file handle; see analyze_print_file.
Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json);
// The same with the garment colours given (tests); the one above takes the brand kit's.
Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json,
                         const GarmentColours& colours);

// The current catalog's print profiles as a JSON array. Does not fail.
Reply print_profiles_list(App& app);

// The overlay layer's FileHandleInfo; see render_print_overlay_file.
Reply printcheck_overlay(App& app, shell::Runtime& runtime, std::string_view req_json);

// The export's dry run for a printcheck_export request, as export_plan_json;
// see plan_print_export.
Reply printcheck_plan(App& app, std::string_view req_json, const PrintServices& services);
// The same on the runtime's blocking pool with the brand kit's garment colours.
Reply printcheck_plan(App& app, shell::Runtime& runtime, std::string_view req_json);

// Where the export asks for its target file (destination "dialog"): the
// chosen path, nothing when cancelled, or the dialog's error.
using PrintSaveDialog = std::function<shell::DialogResult(std::string_view proposed_name)>;

// The PrintExportResult; see export_print_file. Progress goes to `progress`.
Reply printcheck_export(App& app, std::string_view req_json, const PrintExportProgress& progress,
                        const PrintSaveDialog& dialog, const PrintExportServices& services);
// The same with the brand kit's garment colours, the projects' folders and the
// background library refresh.
Reply printcheck_export(App& app, shell::Runtime& runtime, std::string_view req_json,
                        const PrintExportProgress& progress, const PrintSaveDialog& dialog);

}  // namespace veltro::commands
