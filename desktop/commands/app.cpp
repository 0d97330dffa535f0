/*
 * Answers the app-level commands by turning a JSON request into a core call and the result into
 * JSON. Handlers that take a request parse it first and pass a parse error on unchanged, since
 * read_request already yields it in reply form; core errors go through reject. Success without
 * data is the text null.
 */
#include "commands/app.hpp"

#include "app/diagnostics_ops.hpp"
#include "app/external_link_ops.hpp"
#include "app/info.hpp"
#include "app/shell_ops.hpp"
#include "dialogs.hpp"

namespace veltro::commands {

Reply app_info(App& app) { return app_info_json(build_app_info(app)); }

Reply app_close(App& app, std::string_view req_json, const CloseHooks& hooks) {
  auto req = read_request("app_close", req_json, read_app_close_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  if (auto closed = close_app(app, *req, hooks); !closed) return reject(std::move(closed.error()));
  return std::string("null");
}

Reply diagnostics_export(App& app, shell::Runtime& runtime, shell::ShellPort& port) {
  auto chosen = shell::save_file_dialog(runtime, port, "Diagnose speichern", kDiagnosticsFileName,
                                        shell::FileFilter{"ZIP-Datei", {"zip"}});
  if (!chosen) return reject(std::move(chosen.error()));
  // Two layers: the outer value is missing when the dialog failed, the inner one when it was
  // cancelled, which is no error.
  if (!*chosen) return std::string("null");
  const std::filesystem::path target = std::move(**chosen);
  // The captured references stay valid because join() holds this frame until the write has ended.
  // The outer error means the task itself broke off, the inner one comes from
  // write_diagnostics_zip.
  auto written = runtime.spawn_blocking([&app, &target] { return write_diagnostics_zip(app, target); }).join();
  if (!written) return reject(new_internal_error("Aufgabe abgebrochen: " + written.error()));
  if (!*written) return reject(written->error());
  return file_handle_info_json(**written);
}

Reply app_open_external(App& app, std::string_view req_json, SystemOpener& opener) {
  auto req = read_request("app_open_external", req_json, read_open_external_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  if (auto opened = open_external(app, *req, opener); !opened) return reject(std::move(opened.error()));
  return std::string("null");
}

Reply app_reveal(App& app, std::string_view req_json, SystemOpener& opener) {
  auto req = read_request("app_reveal", req_json, read_reveal_req);
  if (!req) return tl::unexpected(std::move(req.error()));
  if (auto shown = reveal(app, *req, opener); !shown) return reject(std::move(shown.error()));
  return std::string("null");
}

}  // namespace veltro::commands
