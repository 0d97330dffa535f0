/*
 * Takes a command call from a window, checks it and runs the matching table row as a runtime task
 * that answers through the call's responder. handle refuses unknown and forbidden names,
 * invoke_handler moves the call into a task, and run_call reads the arguments, runs the body and
 * sends its reply. The state is set once, under a mutex, and a call that runs before that is
 * rejected.
 */
#include "dispatcher.hpp"

#include <exception>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "error/app_error.hpp"
#include "json/reader.hpp"
#include "permissions.hpp"

namespace veltro::shell {

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string command_not_allowed_text(std::string_view name) {
  return fmt::format("Command {} not allowed by ACL", name);
}

std::string state_not_managed_text(std::string_view name) {
  return fmt::format(
      "state not managed for field `ctx` on command `{}`. You must call `.manage()` before using this command", name);
}

// Quotes and escapes text as a JSON string. The replace handler substitutes invalid UTF-8, where
// the default one would throw while an error is being reported.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The members of the argument object that a command may read, as the exact
// JSON text of their values. A key given twice keeps its last value.
struct CallArgs {
  std::optional<std::string_view> req;
  std::optional<std::string_view> on_event;
};

// Returns a view into text, not a copy, so text must outlive it. With {"req":{"a":1}} the value of
// req comes back as {"a":1}, cut out between the reader's offsets before and after the skip.
json::ReadResult<std::string_view> raw_value(json::Reader& reader, std::string_view text) {
  if (auto kind = reader.peek_kind(); !kind) return json::read_fail(kind.error());
  const std::size_t start = reader.offset();
  if (auto skipped = reader.skip_value(); !skipped) return json::read_fail(skipped.error());
  return text.substr(start, reader.offset() - start);
}

// Blank input gives both members unset, so a missing key is reported later by run_call and not as
// a syntax error here.
json::ReadResult<CallArgs> read_call_args(std::string_view text) {
  // The bridge sends an object; a call without arguments may send nothing.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return CallArgs{};
  json::Reader reader(text);
  CallArgs args;
  if (auto begun = reader.begin_object("a map"); !begun) return json::read_fail(begun.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return json::read_fail(key.error());
    if (!*key) break;
    if (**key == "req" || **key == "onEvent") {
      auto value = raw_value(reader, text);
      if (!value) return json::read_fail(value.error());
      (**key == "req" ? args.req : args.on_event) = *value;
    } else if (auto skipped = reader.skip_value(); !skipped) {
      return json::read_fail(skipped.error());
    }
  }
  if (auto end = reader.finish(); !end) return json::read_fail(end.error());
  return args;
}

// {"__veltroChannel": id}; other members are skipped.
json::ReadResult<std::uint64_t> read_channel_id(std::string_view text) {
  // {"__veltroChannel":7} gives 7. The callback ignores its field index because only one field is
  // listed, and require_all keeps the initial 0 from passing as an id when the member is missing.
  return json::read_document(text, [](json::Reader& reader) -> json::ReadResult<std::uint64_t> {
    json::Fields fields{"__veltroChannel"};
    std::uint64_t id = 0;
    auto read = json::read_members(reader, "a channel", fields, [&](std::size_t) -> json::ReadResult<void> {
      auto value = reader.read_u64();
      if (!value) return json::read_fail(value.error());
      id = *value;
      return {};
    });
    if (!read) return json::read_fail(read.error());
    if (auto required = fields.require_all(reader); !required) return json::read_fail(required.error());
    return id;
  });
}

// For key req and command x this gives "invalid args `req` for command `x`: command x missing
// required key req".
std::string missing_key_text(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command,
                     key);
}

void reject_text(Responder& responder, std::string_view text) { responder.reject(json_string(text)); }

// Rejects with the error's JSON value, whereas reject_text sends a bare JSON string.
void reject_error(Responder& responder, const AppError& error) {
  responder.reject(app_error_to_value(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A body that threw is a fault of ours: logged with the id the user sees,
// like every internal error.
AppError logged_internal(std::string message) {
  AppError error = new_internal_error(std::move(message));
  const auto& internal = std::get<AppError::Internal>(error.v);
  spdlog::error("interner Fehler: {} correlation_id={}", internal.message, internal.correlation_id);
  return error;
}

}  // namespace

Dispatcher::Dispatcher(Runtime& runtime, ShellPort& port) : Dispatcher(runtime, port, command_table()) {}

Dispatcher::Dispatcher(Runtime& runtime, ShellPort& port, std::span<const CommandRow> table)
    : runtime_(runtime), port_(port), table_(table) {}

// The first non-null state wins; a null or a second one is refused with false and changes nothing.
bool Dispatcher::set_state(std::shared_ptr<ShellState> state) {
  std::lock_guard lock(state_mutex_);
  if (state_ || !state) return false;
  state_ = std::move(state);
  return true;
}

// Hands out a shared copy, so a running command keeps the state alive without holding the lock.
std::shared_ptr<ShellState> Dispatcher::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

// The match is exact, including case. The pointer leads into the table, whose rows must therefore
// outlive the tasks that use it.
const CommandRow* Dispatcher::find(std::string_view name) const {
  for (const auto& row : table_) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  return nullptr;
}

// False means the name is unknown and nothing was answered: the payload is dropped, but the name
// and responder are left for the caller. True means the call was taken over, even when the runtime
// refused the task, since that path rejects it here.
bool Dispatcher::invoke_handler(CommandCall&& call) {
  const CommandRow* row = find(call.name);
  if (!row) {
    call.args_json.clear();
    call.body.clear();
    call.headers.clear();
    return false;
  }
  // Shared ownership keeps the call's buffers alive for the task and still lets the refusal path
  // reach the responder. The task also holds a plain this, so the dispatcher must outlive it.
  auto owned = std::make_shared<CommandCall>(std::move(call));
  if (!runtime_.spawn([this, row, owned] { run_call(*row, *owned); })) {
    if (owned->responder) reject_error(*owned->responder, new_internal_error("Die Anwendung wird beendet"));
  }
  return true;
}

void Dispatcher::handle(std::string_view window_label, bool local_content, CommandCall&& call) {
  const std::shared_ptr<Responder> responder = call.responder;
  // Unknown names are refused as unknown, whichever window asks.
  if (!find(call.name)) {
    if (responder) reject_text(*responder, command_not_found_text(call.name));
    return;
  }
  // The permission check happens only here; invoke_handler does not repeat it.
  if (!command_allowed(window_label, call.name, local_content)) {
    if (responder) reject_text(*responder, command_not_allowed_text(call.name));
    return;
  }
  invoke_handler(std::move(call));
}

// Each early return answers the call first, except when there is no responder: then the body is
// not run at all.
void Dispatcher::run_call(const CommandRow& row, CommandCall& call) const {
  if (!call.responder) return;
  Responder& responder = *call.responder;

  // The body's parameters in order: the state, then the argument keys.
  const std::shared_ptr<ShellState> state = this->state();
  if (!state || !state->app) return reject_text(responder, state_not_managed_text(row.name));

  std::string_view req_json;
  std::optional<Channel> channel;
  // ReqOnEvent is 3, so 3 & 1 and 3 & 2 are both non-zero and both keys are read. RawBody is 4 and
  // matches neither, so its args_json is not parsed.
  if (reads(row.args, ArgKeys::Req) || reads(row.args, ArgKeys::OnEvent)) {
    auto args = read_call_args(call.args_json);
    // An unreadable argument object is blamed on the first key the command reads: "req" for
    // ReqOnEvent, "onEvent" when that is the only one.
    const std::string_view first_key = reads(row.args, ArgKeys::Req) ? "req" : "onEvent";
    if (!args) return reject_text(responder, commands::invalid_args_text(first_key, row.name, args.error()));
    if (reads(row.args, ArgKeys::Req)) {
      if (!args->req) return reject_text(responder, missing_key_text("req", row.name));
      req_json = *args->req;
    }
    if (reads(row.args, ArgKeys::OnEvent)) {
      if (!args->on_event) return reject_text(responder, missing_key_text("onEvent", row.name));
      auto id = read_channel_id(*args->on_event);
      if (!id) return reject_text(responder, commands::invalid_args_text("onEvent", row.name, id.error()));
      // The id is paired with the page that made the call, so messages are addressed to that page.
      channel.emplace(port_, *id, call.page);
    }
  }

  // This comes after the argument checks, so a call with bad arguments gets the argument error
  // even when the command has no body.
  if (!row.body) {
    AppError error = new_internal_error(unavailable_command_text(row.name));
    const auto& internal = std::get<AppError::Internal>(error.v);
    spdlog::warn("{} correlation_id={}", internal.message, internal.correlation_id);
    return reject_error(responder, error);
  }

  // The context borrows from the call and from locals of this function, the channel included. A
  // body that works on after returning needs its own copies.
  CommandContext context{row.name, *state, *state->app, port_, runtime_, req_json,
                         channel ? &*channel : nullptr, call.body, &call.headers};
  // A placeholder, so that reply can be used after the try block; it is overwritten by the body's
  // result or the function returns from a catch.
  commands::Reply reply = commands::Reply(tl::unexpect, commands::Rejection{std::string()});
  try {
    reply = row.body(context);
  } catch (const std::exception& e) {
    return reject_error(responder, logged_internal(fmt::format("Befehl {} fehlgeschlagen: {}", row.name, e.what())));
  } catch (...) {
    return reject_error(responder, logged_internal(fmt::format("Befehl {} fehlgeschlagen", row.name)));
  }
  // A successful reply is passed on as it stands; only a rejection is turned into JSON text here.
  if (reply) return responder.resolve(std::move(*reply));
  responder.reject(reply.error().to_value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace veltro::shell
