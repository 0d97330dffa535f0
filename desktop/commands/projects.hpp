/*
 * Declares commands that block their caller until the pool task is over, so they must be called
 * from a thread that may wait.
 */
#pragma once

// The project commands: each reads its request here, runs its work on the
// blocking pool and writes the answer.

#include <string_view>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"

namespace veltro::commands {

// Takes no request; fails only if the pool task ends abnormally.
Reply projects_list(App& app, shell::Runtime& runtime);
Reply project_create(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_read_document(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_write_document(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_set_collection(App& app, shell::Runtime& runtime, std::string_view req_json);
// Answers null on success.
Reply project_forget(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_new_file(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_add_asset(App& app, shell::Runtime& runtime, std::string_view req_json);
// Takes the same request form as project_read_document and project_file_handle.
Reply project_open_file(App& app, shell::Runtime& runtime, std::string_view req_json);
// Takes a project reference; answers in the form of project_open_file.
Reply project_open_last(App& app, shell::Runtime& runtime, std::string_view req_json);
Reply project_file_handle(App& app, shell::Runtime& runtime, std::string_view req_json);

}  // namespace veltro::commands
