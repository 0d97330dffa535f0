/*
 * Answers the setup commands. Listing and status read in the body; preview and history each run
 * one pool task and wait for it; apply and undo are called directly and get a function that passes
 * their own work to the pool. That function refers to the runtime, which must stay alive as long
 * as work may be submitted.
 */
#include "commands/setup.hpp"

#include "app/setup_apply_ops.hpp"
#include "app/setup_ops.hpp"
#include "events.hpp"
#include "setup/history.hpp"
#include "setup/requests.hpp"

namespace veltro::commands {

Reply setup_packs_list(App& app) {
  json::Writer w;
  // With no packs loaded the answer is `[]`.
  w.begin_array();
  for (const auto& status : list_pack_statuses(app)) write_pack_status(w, status);
  w.end_array();
  return w.take();
}

Reply setup_status(App& app, std::string_view req_json) {
  auto req = read_request("setup_status", req_json, read_setup_status_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto status = pack_status_for(app, req->pack_id);
  if (!status) return reject(status.error());
  return serialize_pack_status(*status);
}

Reply setup_preview(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("setup_preview", req_json, read_setup_preview_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto built = runtime
                   .spawn_blocking([&app, req = std::move(*req)] { return preview_setup(app, req.pack_id, req.scope_id); })
                   .join();
  // First the task's abnormal end, then the preview's own refusal; the plan is read only after
  // both checks.
  if (!built) return reject(new_internal_error("Aufgabe abgebrochen: " + built.error()));
  if (!*built) return reject(built->error());
  return serialize_setup_plan(**built);
}

namespace {

BlockingSubmit blocking_of(shell::Runtime& runtime) {
  // Submits without joining and drops the handle, so the caller learns nothing from here about how
  // `work` ended; the work has to report that itself.
  return [&runtime](std::function<void()> work) { (void)runtime.spawn_blocking(std::move(work)); };
}

}  // namespace

Reply setup_apply(App& app, shell::Runtime& runtime, std::string_view req_json, const shell::Channel& on_event) {
  auto req = read_request("setup_apply", req_json, read_setup_apply_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto applied = apply_setup(app, *req, shell::setup_event_channel_sink(on_event), blocking_of(runtime));
  if (!applied) return reject(applied.error());
  return serialize_setup_record(*applied);
}

Reply setup_undo(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("setup_undo", req_json, read_setup_undo_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // Undo is given no channel, so the reply is all that the caller gets from this command.
  auto undone = undo_setup(app, req->setup_id, blocking_of(runtime));
  if (!undone) return reject(undone.error());
  return serialize_setup_undo_result(*undone);
}

Reply setup_history(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("setup_history", req_json, read_setup_history_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // Inside the lambda the name means the operation: two ids do not fit this command's own
  // parameters.
  auto listed = runtime
                    .spawn_blocking([&app, req = std::move(*req)] { return setup_history(app, req.pack_id, req.scope_id); })
                    .join();
  if (!listed) return reject(new_internal_error("Aufgabe abgebrochen: " + listed.error()));
  if (!*listed) return reject(listed->error());
  return serialize_setup_history(**listed);
}

}  // namespace veltro::commands
