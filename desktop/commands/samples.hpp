#pragma once

// The shipped sample files as fresh handles; never fails.

#include "app/app.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

Reply samples_list(App& app);

}  // namespace veltro::commands
