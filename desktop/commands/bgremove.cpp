/*
 * Answers the bgremove commands with JSON. Saving and checking run on the runtime's blocking pool
 * while the calling thread waits; the run command hands the core a callback that does the same.
 * The two model commands use neither App nor runtime and answer from their parsed request alone.
 */
#include "commands/bgremove.hpp"

#include "events.hpp"
#include "install/start_request.hpp"

namespace veltro::commands {

Reply bgremove_status() { return bgremove_status_json(); }

// Takes the event sink and the blocking runner as plain callables, so it works without a Runtime
// or a Channel; the overload below builds both from the real ones.
Reply bgremove_run(App& app, std::string_view req_json, const BgRemoveEventSink& on_event,
                   const BlockingRunner& run_blocking) {
  auto req = read_request("bgremove_run", req_json, read_bgremove_run_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  auto handle = run_bgremove(app, *req, on_event, run_blocking);
  if (!handle) return reject(std::move(handle.error()));
  return file_handle_info_json(*handle);
}

Reply bgremove_run(App& app, shell::Runtime& runtime, std::string_view req_json,
                   const shell::Channel& on_event) {
  const BlockingRunner run_blocking = [&runtime](std::function<void()> work) {
    // join() makes the runner return only once the work has ended, and hands its caller the error
    // of a task that broke off.
    return runtime.spawn_blocking(std::move(work)).join();
  };
  return bgremove_run(app, req_json, shell::bgremove_event_channel_sink(on_event), run_blocking);
}

Reply bgremove_save(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto handle_id = read_request("bgremove_save", req_json, read_bgremove_save_req);
  if (!handle_id) return tl::unexpected(std::move(handle_id.error()));
  // Capturing handle_id by reference holds only because join() waits here. The outer error is that
  // of the task itself, the inner one that of save_cutout.
  auto joined = runtime.spawn_blocking([&app, &handle_id] { return save_cutout(app, *handle_id); }).join();
  if (!joined) return reject(new_internal_error("Aufgabe abgebrochen: " + joined.error()));
  if (!*joined) return reject(joined->error());
  return file_handle_info_json(**joined);
}

Reply bgremove_check(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto handle_id = read_request("bgremove_check", req_json, read_bgremove_check_req);
  if (!handle_id) return tl::unexpected(std::move(handle_id.error()));
  auto joined =
      runtime.spawn_blocking([&app, &handle_id] { return check_bgremove_source(app, *handle_id); }).join();
  if (!joined) return reject(new_internal_error("Aufgabe abgebrochen: " + joined.error()));
  if (!*joined) return reject(joined->error());
  return road_check_json(**joined);
}

Reply bgremove_model_preview(std::string_view req_json) {
  auto model_id = read_request("bgremove_model_preview", req_json, read_bgremove_model_req);
  if (!model_id) return tl::unexpected(std::move(model_id.error()));
  // A well-formed request ends here with NotFound carrying the id that was sent; a malformed one
  // has already left with its parse error.
  return reject(CoreError{CoreError::NotFound{EntityKind::Artifact, std::move(*model_id)}});
}

Reply bgremove_model_install(std::string_view req_json) {
  auto req = read_request("bgremove_model_install", req_json, deserialize_install_start_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return reject(CoreError{CoreError::NotFound{EntityKind::Plan, req->plan_id}});
}

}  // namespace veltro::commands
