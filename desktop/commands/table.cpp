/*
 * Holds the shell's command table, one row per command with its name, argument kind and body, and
 * the sending side of Channel. Each body gets the same CommandContext; an adapter or inline lambda
 * picks out what the command function needs, so the context itself is not passed on. Adapters also
 * build the dialogs, sinks and hooks that tie a command to port and runtime. Request text is read
 * only in Req and ReqOnEvent rows, the channel only in OnEvent and ReqOnEvent rows, so kind and
 * body must change together.
 */
#include "commands/table.hpp"

#include <array>
#include <thread>

#include <fmt/format.h>

#include "commands/app.hpp"
#include "commands/bgremove.hpp"
#include "commands/brand.hpp"
#include "commands/catalog.hpp"
#include "commands/export.hpp"
#include "commands/file_pick.hpp"
#include "commands/install.hpp"
#include "commands/jobs.hpp"
#include "commands/library.hpp"
#include "commands/library_packs.hpp"
#include "commands/printcheck.hpp"
#include "commands/programs.hpp"
#include "commands/projects.hpp"
#include "commands/samples.hpp"
#include "commands/settings.hpp"
#include "commands/setup.hpp"
#include "commands/update.hpp"
#include "dialogs.hpp"
#include "events.hpp"

namespace veltro::shell {

// A Channel adds only its address; the port does the delivery and must be alive whenever something
// is sent. The message is passed on as given, so it has to be JSON text already.
void Channel::send(std::string message_json) const { port_->send_channel(address_, std::move(message_json)); }

void Channel::send_value(const nlohmann::json& message) const {
  send(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string unavailable_command_text(std::string_view name) {
  // For `file_pick` this gives "Befehl file_pick ist in dieser Version noch nicht verfügbar". The
  // name goes in unchanged and unquoted.
  return fmt::format("Befehl {} ist in dieser Version noch nicht verfügbar", name);
}

namespace {

using A = ArgKeys;
using commands::Reply;

// Adapters from the uniform context to the bodies' own parameters.
Reply run_settings_choose_dir(const CommandContext& c) {
  // The dialog lives on this stack frame; the command takes it by reference and is done with it
  // when it returns.
  PortFolderDialog dialog(c.runtime, c.port);
  return commands::settings_choose_dir(c.app, c.req_json, dialog);
}

Reply run_program_add_manual(const CommandContext& c) {
  // The host's system is passed along because the file filter depends on it.
  PortProgramFileDialog dialog(c.runtime, c.port, c.app.host.os);
  return commands::program_add_manual(c.app, c.req_json, dialog);
}

Reply run_library_choose_root(const CommandContext& c) {
  // The picked folder is the only input: this command gets no request text.
  PortFolderDialog dialog(c.runtime, c.port);
  return commands::library_choose_root(c.app, c.runtime, dialog);
}

Reply run_library_scan(const CommandContext& c) {
  // The pointer is copied out so that the sink does not hold the context: it keeps working as long
  // as the channel itself lives. The row is OnEvent, and the pointer is used as non-null.
  const Channel* channel = c.channel;
  return commands::library_scan(c.app, c.runtime, [channel](std::string message) { channel->send(std::move(message)); });
}

commands::PackSink pack_sink(const CommandContext& c) {
  // Pack export and import share this sink. Like the scan's, it captures the channel pointer by
  // value, so it may be copied and may outlive `c`, but not the channel. Use it only for rows that
  // come with a channel, since the first message dereferences the pointer.
  const Channel* channel = c.channel;
  return [channel](std::string message) { channel->send(std::move(message)); };
}

Reply run_library_pack_export(const CommandContext& c) {
  // Named references let the dialog capture runtime and port themselves and not the context around
  // them.
  Runtime& runtime = c.runtime;
  ShellPort& port = c.port;
  const commands::PackSaveDialog dialog = [&runtime, &port](std::string_view name) {
    // The body proposes the name; title and file type are fixed here. The extension stands without
    // a dot.
    return save_file_dialog(runtime, port, "Austauschpaket speichern", name, FileFilter{"Austauschpaket", {"veltropack"}});
  };
  return commands::library_pack_export(c.app, c.runtime, c.req_json, pack_sink(c), dialog);
}

Reply run_printcheck_export(const CommandContext& c) {
  Runtime& runtime = c.runtime;
  ShellPort& port = c.port;
  // Same shape as the pack dialog, but called only if the request's destination is Dialog; for
  // other destinations the lambda is never run.
  const commands::PrintSaveDialog dialog = [&runtime, &port](std::string_view name) {
    return save_file_dialog(runtime, port, "Druckdatei speichern", name, FileFilter{"PNG-Bild", {"png"}});
  };
  // Progress is bound to the channel here, so the command itself only sees a callback.
  return commands::printcheck_export(c.app, c.runtime, c.req_json, print_export_channel_progress(*c.channel), dialog);
}

Reply run_app_close(const CommandContext& c) {
  ShellPort& port = c.port;
  // Ending the process and waiting are handed in, so app_close decides when to use them and for
  // how long; the sleep blocks the thread that runs the command.
  const CloseHooks hooks{[&port](int code) { port.exit(code); },
                         [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
  return commands::app_close(c.app, c.req_json, hooks);
}

// The one list, in its fixed order. A row without a body is a command that
// this version knows but does not offer yet.
const std::array<CommandRow, kCommandCount>& table() {
  // Built once, on the first call, even when several threads arrive together. The array's size is
  // fixed by kCommandCount: one row too many does not compile, one too few leaves a
  // value-initialized row at the end, so a new command changes both the count and the list. The
  // inline bodies capture nothing; what they need from the running program comes through the
  // context.
  static const std::array<CommandRow, kCommandCount> rows{{
      {"app_info", A::None, [](const CommandContext& c) { return commands::app_info(c.app); }},
      {"app_open_external", A::Req,
       [](const CommandContext& c) { return commands::app_open_external(c.app, c.req_json, c.port.system_opener()); }},
      {"app_reveal", A::Req,
       [](const CommandContext& c) { return commands::app_reveal(c.app, c.req_json, c.port.system_opener()); }},
      {"app_close", A::Req, run_app_close},
      {"diagnostics_export", A::None,
       [](const CommandContext& c) { return commands::diagnostics_export(c.app, c.runtime, c.port); }},
      {"settings_get", A::None, [](const CommandContext& c) { return commands::settings_get(c.app); }},
      {"settings_update", A::Req,
       [](const CommandContext& c) { return commands::settings_update(c.app, c.req_json); }},
      {"settings_choose_dir", A::Req, run_settings_choose_dir},
      {"network_info", A::None, [](const CommandContext& c) { return commands::network_info(c.app); }},
      {"catalog_status", A::None, [](const CommandContext& c) { return commands::catalog_status(c.app); }},
      {"catalog_refresh", A::None, [](const CommandContext& c) { return commands::catalog_refresh(c.app); }},
      {"programs_list", A::None, [](const CommandContext& c) { return commands::programs_list(c.app); }},
      {"programs_rescan", A::None, [](const CommandContext& c) { return commands::programs_rescan(c.app); }},
      {"program_set_preferred", A::Req,
       [](const CommandContext& c) { return commands::program_set_preferred(c.app, c.req_json); }},
      {"program_add_manual", A::Req, run_program_add_manual},
      {"install_preview", A::Req,
       [](const CommandContext& c) { return commands::install_preview(c.app, c.runtime, c.req_json); }},
      {"install_start", A::ReqOnEvent,
       [](const CommandContext& c) {
         // The channel is dereferenced, so a ReqOnEvent call must come with one. The disk
         // operations are chosen here and not in the command.
         return commands::install_start(c.app, c.runtime, c.req_json, *c.channel, managed_install_disk_ops());
       }},
      {"installation_remove", A::Req,
       [](const CommandContext& c) { return commands::installation_remove(c.app, c.runtime, c.req_json); }},
      {"program_launch", A::Req,
       [](const CommandContext& c) { return commands::program_launch(c.app, c.req_json); }},
      {"setup_packs_list", A::None, [](const CommandContext& c) { return commands::setup_packs_list(c.app); }},
      {"setup_status", A::Req, [](const CommandContext& c) { return commands::setup_status(c.app, c.req_json); }},
      {"setup_preview", A::Req,
       [](const CommandContext& c) { return commands::setup_preview(c.app, c.runtime, c.req_json); }},
      {"setup_apply", A::ReqOnEvent,
       [](const CommandContext& c) { return commands::setup_apply(c.app, c.runtime, c.req_json, *c.channel); }},
      {"setup_undo", A::Req, [](const CommandContext& c) { return commands::setup_undo(c.app, c.runtime, c.req_json); }},
      {"setup_history", A::Req,
       [](const CommandContext& c) { return commands::setup_history(c.app, c.runtime, c.req_json); }},
      {"file_pick", A::Req,
       [](const CommandContext& c) { return commands::file_pick(c.app, c.runtime, c.port, c.req_json); }},
      {"export_save_image", A::RawBody,
       [](const CommandContext& c) {
         // A named empty map lets the conditional below yield a reference, so no headers are
         // copied to choose between the two.
         static const std::map<std::string, std::string> kNoHeaders;
         // Missing headers count as an empty map, so the command has no null case to handle. This
         // row reads the raw body and not `req_json`.
         return commands::export_save_image(c.app, c.runtime, c.port, c.body, c.headers ? *c.headers : kNoHeaders);
       }},
      {"samples_list", A::None, [](const CommandContext& c) { return commands::samples_list(c.app); }},
      {"templates_list", A::None,
       [](const CommandContext& c) { return commands::templates_list(c.app, c.runtime); }},
      {"projects_list", A::None,
       [](const CommandContext& c) { return commands::projects_list(c.app, c.runtime); }},
      {"project_create", A::Req,
       [](const CommandContext& c) { return commands::project_create(c.app, c.runtime, c.req_json); }},
      {"project_new_file", A::Req,
       [](const CommandContext& c) { return commands::project_new_file(c.app, c.runtime, c.req_json); }},
      {"project_open_file", A::Req,
       [](const CommandContext& c) { return commands::project_open_file(c.app, c.runtime, c.req_json); }},
      {"project_open_last", A::Req,
       [](const CommandContext& c) { return commands::project_open_last(c.app, c.runtime, c.req_json); }},
      {"project_file_handle", A::Req,
       [](const CommandContext& c) { return commands::project_file_handle(c.app, c.runtime, c.req_json); }},
      {"project_set_collection", A::Req,
       [](const CommandContext& c) { return commands::project_set_collection(c.app, c.runtime, c.req_json); }},
      {"project_forget", A::Req,
       [](const CommandContext& c) { return commands::project_forget(c.app, c.runtime, c.req_json); }},
      {"project_read_document", A::Req,
       [](const CommandContext& c) { return commands::project_read_document(c.app, c.runtime, c.req_json); }},
      {"project_write_document", A::Req,
       [](const CommandContext& c) { return commands::project_write_document(c.app, c.runtime, c.req_json); }},
      {"project_add_asset", A::Req,
       [](const CommandContext& c) { return commands::project_add_asset(c.app, c.runtime, c.req_json); }},
      {"library_status", A::None, [](const CommandContext& c) { return commands::library_status(c.app); }},
      {"library_choose_root", A::None, run_library_choose_root},
      {"library_use_root", A::Req,
       [](const CommandContext& c) { return commands::library_use_root(c.app, c.runtime, c.req_json); }},
      {"library_scan", A::OnEvent, run_library_scan},
      {"library_query", A::Req,
       [](const CommandContext& c) { return commands::library_query(c.app, c.req_json); }},
      {"library_get", A::Req, [](const CommandContext& c) { return commands::library_get(c.app, c.req_json); }},
      {"library_update_meta", A::Req,
       [](const CommandContext& c) { return commands::library_update_meta(c.app, c.req_json); }},
      {"library_bulk_meta", A::Req,
       [](const CommandContext& c) { return commands::library_bulk_meta(c.app, c.req_json); }},
      {"library_import", A::Req,
       [](const CommandContext& c) { return commands::library_import(c.app, c.req_json); }},
      {"library_entry_handle", A::Req,
       [](const CommandContext& c) { return commands::library_entry_handle(c.app, c.req_json); }},
      {"library_set_collections", A::Req,
       [](const CommandContext& c) { return commands::library_set_collections(c.app, c.req_json); }},
      {"library_thumbnails_clear", A::None,
       [](const CommandContext& c) { return commands::library_thumbnails_clear(c.app); }},
      {"library_pack_export", A::ReqOnEvent, run_library_pack_export},
      {"library_pack_inspect", A::Req,
       [](const CommandContext& c) { return commands::library_pack_inspect(c.app, c.runtime, c.req_json); }},
      {"library_pack_import", A::ReqOnEvent,
       [](const CommandContext& c) { return commands::library_pack_import(c.app, c.runtime, c.req_json, pack_sink(c)); }},
      {"print_profiles_list", A::None,
       [](const CommandContext& c) { return commands::print_profiles_list(c.app); }},
      {"printcheck_analyze", A::Req,
       [](const CommandContext& c) { return commands::printcheck_analyze(c.app, c.runtime, c.req_json); }},
      {"printcheck_export", A::ReqOnEvent, run_printcheck_export},
      {"printcheck_overlay", A::Req,
       [](const CommandContext& c) { return commands::printcheck_overlay(c.app, c.runtime, c.req_json); }},
      {"printcheck_plan", A::Req,
       [](const CommandContext& c) { return commands::printcheck_plan(c.app, c.runtime, c.req_json); }},
      {"brand_get", A::None, [](const CommandContext& c) { return commands::brand_get(c.app, c.runtime); }},
      {"mockup_templates_list", A::None,
       [](const CommandContext& c) { return commands::mockup_templates_list(c.app, c.runtime); }},
      {"mockup_check", A::Req,
       [](const CommandContext& c) { return commands::mockup_check(c.app, c.runtime, c.req_json); }},
      {"social_templates_list", A::None,
       [](const CommandContext& c) { return commands::social_templates_list(c.app, c.runtime); }},
      {"app_update_check", A::None, [](const CommandContext& c) { return commands::app_update_check(c.state); }},
      {"app_update_install", A::OnEvent,
       [](const CommandContext& c) { return commands::app_update_install(c.state, *c.channel); }},
      {"app_update_status", A::None, [](const CommandContext& c) { return commands::app_update_status(c.state); }},
      {"jobs_active", A::None, [](const CommandContext& c) { return commands::jobs_active(c.app); }},
      {"jobs_recent", A::None, [](const CommandContext& c) { return commands::jobs_recent(c.app); }},
      {"job_cancel", A::Req, [](const CommandContext& c) { return commands::job_cancel(c.app, c.req_json); }},
      {"bgremove_status", A::None, [](const CommandContext&) { return commands::bgremove_status(); }},
      {"bgremove_model_preview", A::Req,
       [](const CommandContext& c) { return commands::bgremove_model_preview(c.req_json); }},
      {"bgremove_model_install", A::ReqOnEvent,
       [](const CommandContext& c) { return commands::bgremove_model_install(c.req_json); }},
      {"bgremove_run", A::ReqOnEvent,
       [](const CommandContext& c) { return commands::bgremove_run(c.app, c.runtime, c.req_json, *c.channel); }},
      {"bgremove_save", A::Req,
       [](const CommandContext& c) { return commands::bgremove_save(c.app, c.runtime, c.req_json); }},
      {"bgremove_check", A::Req,
       [](const CommandContext& c) { return commands::bgremove_check(c.app, c.runtime, c.req_json); }},
  }};
  // The reference stays valid after the return because the array is static.
  return rows;
}

}  // namespace

// A view of the one static array, with nothing copied: the span stays valid until the program's
// statics are destroyed, and the rows keep the order above.
std::span<const CommandRow> command_table() { return table(); }

}  // namespace veltro::shell
