#pragma once

// The shipped sample files as fresh handles; a folder that cannot be read to
// its end is an error, not a shorter list.

#include "app/app.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

Reply samples_list(App& app);

}  // namespace veltro::commands
