#pragma once

// The print-check commands. Lookups run on the command's thread, loading and
// analysis on the blocking pool.

#include <string_view>

#include "app/app.hpp"
#include "app/printcheck_ops.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// The PrintReport of one file handle; see analyze_print_file.
Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json);
// The same with the garment colours given (tests); the one above takes the brand kit's.
Reply printcheck_analyze(App& app, shell::Runtime& runtime, std::string_view req_json,
                         const GarmentColours& colours);

// The current catalog's print profiles as a JSON array. Does not fail.
Reply print_profiles_list(App& app);

}  // namespace veltro::commands
