#pragma once

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"

namespace veltro::commands {

Reply jobs_active(App& app);
Reply jobs_recent(App& app);
Reply job_cancel(App& app, std::string_view req_json);

}  // namespace veltro::commands
