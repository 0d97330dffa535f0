/*
 * Answers the program commands: read the request, call the operation, write its value as JSON or
 * pass its error through `reject`. Listing takes no request and has no error path; adding an
 * installation by hand also asks the user for a file in between.
 */
#include "commands/programs.hpp"

#include "app/programs_ops.hpp"

namespace veltro::commands {

Reply programs_list(App& app) { return programs_list_json(list_programs(app)); }

Reply programs_rescan(App& app) {
  auto list = rescan_programs(app);
  if (!list) return reject(list.error());
  return programs_list_json(*list);
}

Reply program_set_preferred(App& app, std::string_view req_json) {
  auto req = read_request("program_set_preferred", req_json, read_set_preferred_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto view = set_preferred_installation(app, req->program_id, req->installation_id);
  if (!view) return reject(view.error());
  return program_view_json(*view);
}

Reply program_add_manual(App& app, std::string_view req_json, ProgramFileDialog& dialog) {
  auto req = read_request("program_add_manual", req_json, read_add_manual_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // The title names the program as the view shows it; an unknown id is
  // refused only after a file was chosen.
  std::string name = req->program_id;
  // Without a match the title falls back to the raw id: `foo` gives "foo auswählen".
  for (const auto& program : list_programs(app).programs) {
    if (program.id == req->program_id) {
      name = program.name;
      break;
    }
  }
  auto chosen = dialog.pick_program_file(name + " auswählen");
  // Three outcomes: the dialog failed, it was closed without a choice (a plain null, no error), or
  // `**chosen` is the path. Nothing is added in the first two.
  if (!chosen) return reject(std::move(chosen.error()));
  if (!*chosen) return std::string("null");
  auto view = add_manual_installation(app, req->program_id, **chosen);
  if (!view) return reject(view.error());
  return installation_view_json(*view);
}

Reply program_launch(App& app, std::string_view req_json) {
  auto req = read_request("program_launch", req_json, read_launch_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto record = launch_program(app, *req);
  if (!record) return reject(record.error());
  return launch_record_json(*record);
}

}  // namespace veltro::commands
