/*
 * Carries the project commands from request to answer. Apart from the list, each body reads its
 * request on the calling thread, moves it into a task for the blocking pool and waits for it in
 * `on_pool`, which turns the outcome into a Reply. The App is captured by reference, which holds
 * because the join comes before the command returns. An unreadable request never reaches the pool.
 */
#include "commands/projects.hpp"

#include "app/project_ops.hpp"

namespace veltro::commands {

namespace {

// Runs `work` (returning Result<T>) on the blocking pool; `answer` turns the
// value into JSON. A task that ended abnormally is an internal error.
template <class Work, class Answer>
Reply on_pool(shell::Runtime& runtime, Work&& work, Answer&& answer) {
  // The result is nested: the outer layer tells whether the task finished, the inner one whether
  // the work succeeded. `join` blocks the calling thread until the task is over, so `work` may
  // refer to the caller's locals.
  auto joined = runtime.spawn_blocking(std::forward<Work>(work)).join();
  if (!joined) return reject(new_internal_error("Aufgabe abgebrochen: " + joined.error()));
  // From here on the task has finished; the error is the operation's own and is passed on without
  // the internal wrapping.
  if (!*joined) return reject(joined->error());
  // A Result<void> has no value to hand on, so `answer` then takes no argument; forgetting a
  // project uses this branch. It must be `if constexpr`, since passing on a dereferenced void
  // result would not compile.
  if constexpr (std::is_void_v<typename std::decay_t<decltype(*joined)>::value_type>) {
    return answer();
  } else {
    return answer(**joined);
  }
}

}  // namespace

Reply projects_list(App& app, shell::Runtime& runtime) {
  // list_projects gives its value directly and not as a Result, so `on_pool`, which looks for an
  // inner error, does not fit; only the join can fail.
  auto joined = runtime.spawn_blocking([&app] { return list_projects(app); }).join();
  if (!joined) return reject(new_internal_error("Aufgabe abgebrochen: " + joined.error()));
  return projects_list_json(*joined);
}

Reply project_create(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_create", req_json, read_project_create_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // The request is moved into the task, which then owns it; `app` stays a reference.
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return create_project(app, r); },
      [](const projects::ProjectSummary& s) { return projects::project_summary_json(s); });
}

Reply project_read_document(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_read_document", req_json, read_project_document_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  // The value may be an empty optional; that is still a success and goes to project_document_json,
  // not to `reject`.
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return read_project_document(app, r); },
      [](const std::optional<projects::DocumentFile>& d) { return project_document_json(d); });
}

Reply project_write_document(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_write_document", req_json, read_project_write_document_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return write_project_document(app, r); },
      [](const projects::WrittenDocument& written) { return written_document_json(written); });
}

Reply project_set_collection(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_set_collection", req_json, read_project_set_collection_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return set_project_collection(app, r); },
      [](const projects::ProjectSummary& s) { return projects::project_summary_json(s); });
}

Reply project_forget(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_forget", req_json, read_project_ref);
  if (!req) return tl::unexpected(std::move(req.error()));
  // The work yields no value, so success is the literal JSON null.
  return on_pool(
      runtime, [&app, id = std::move(*req)] { return forget_project(app, id); },
      []() -> Reply { return std::string("null"); });
}

Reply project_new_file(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_new_file", req_json, read_project_new_file_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return new_project_file(app, r); },
      [](const NewFileAnswer& a) { return new_file_answer_json(a); });
}

Reply project_add_asset(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_add_asset", req_json, read_project_add_asset_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return add_project_asset(app, r); },
      [](const AddedAssetAnswer& a) { return added_asset_json(a); });
}

Reply project_open_file(App& app, shell::Runtime& runtime, std::string_view req_json) {
  // The request has the same form as for reading a document; the file handle command reads it that
  // way as well.
  auto req = read_request("project_open_file", req_json, read_project_document_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return open_project_file(app, r); },
      [](const ProjectOpenOutcome& o) { return project_open_result_json(o); });
}

Reply project_open_last(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_open_last", req_json, read_project_ref);
  if (!req) return tl::unexpected(std::move(req.error()));
  // Differs from opening a named file in its input, a project reference; the answer has the same
  // form.
  return on_pool(
      runtime, [&app, id = std::move(*req)] { return open_last_project_file(app, id); },
      [](const ProjectOpenOutcome& o) { return project_open_result_json(o); });
}

Reply project_file_handle(App& app, shell::Runtime& runtime, std::string_view req_json) {
  auto req = read_request("project_file_handle", req_json, read_project_document_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  return on_pool(
      runtime, [&app, r = std::move(*req)] { return project_file_handle(app, r); },
      [](const FileHandleInfo& h) { return file_handle_info_json(h); });
}

}  // namespace veltro::commands
