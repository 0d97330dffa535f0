#pragma once

// The one entry of every command call from the page. The window layer hands
// each call over on the main thread; the dispatcher matches the name and
// starts the body on the runtime, never doing a command's work itself.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "commands/table.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"
#include "shell_state.hpp"

namespace veltro::shell {

// Answers one call, once, from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  // The result as compact JSON text.
  virtual void resolve(std::string value_json) = 0;
  // The rejection as compact JSON text: an AppError object, or a JSON string
  // holding the shell's own refusal ("Command x not found", invalid args, ...).
  virtual void reject(std::string error_json) = 0;
};

struct CommandCall {
  std::string name;
  // The argument object as JSON text ("req", "onEvent" as {"__veltroChannel": id}).
  std::string args_json;
  // Only for export_save_image: the raw request body and the request headers
  // (names in lower case).
  std::string body;
  std::map<std::string, std::string> headers;
  // The page that sent the call, as the window layer counts its pages; the
  // call's channel belongs to it.
  std::uint64_t page = 0;
  std::shared_ptr<Responder> responder;
};

// The shell's own refusals, as plain text (the responder gets them as JSON strings).
std::string command_not_found_text(std::string_view name);    // "Command {} not found"
std::string command_not_allowed_text(std::string_view name);  // "Command {} not allowed by ACL"
// "state not managed for field `ctx` on command `{}`. You must call `.manage()` before using this command"
std::string state_not_managed_text(std::string_view name);

// The text as a JSON string, for Responder::reject.
std::string json_string(std::string_view text);

class Dispatcher {
 public:
  // The runtime and the port must outlive the dispatcher and every call it
  // started. `table` defaults to command_table(); tests pass their own.
  Dispatcher(Runtime& runtime, ShellPort& port);
  Dispatcher(Runtime& runtime, ShellPort& port, std::span<const CommandRow> table);

  // Set once by the start-up hook; later calls are ignored (returns false).
  bool set_state(std::shared_ptr<ShellState> state);
  std::shared_ptr<ShellState> state() const;

  // The row of `name`: exact, case-sensitive, length first; no allocation.
  const CommandRow* find(std::string_view name) const;

  // A known name: moves the call into a new task on the runtime and returns
  // true. An unknown name: drops the call's arguments, leaves its responder
  // in place and returns false (the caller rejects with command_not_found_text).
  // Never blocks. A call that the runtime no longer takes (shutdown) is
  // rejected with an internal error.
  bool invoke_handler(CommandCall&& call);

  // The whole way of a call from the window layer: the permission check for
  // the calling window (refusal: command_not_allowed_text), then
  // invoke_handler (refusal: command_not_found_text). Every call gets answered.
  void handle(std::string_view window_label, bool local_content, CommandCall&& call);

  // Runs one call on the calling thread: what the spawned task does. Public
  // for tests and for callers that already run on the runtime.
  void run_call(const CommandRow& row, CommandCall& call) const;

 private:
  Runtime& runtime_;
  ShellPort& port_;
  std::span<const CommandRow> table_;
  mutable std::mutex state_mutex_;
  std::shared_ptr<ShellState> state_;
};

}  // namespace veltro::shell
