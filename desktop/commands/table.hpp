#pragma once

// The fixed list of the shell's commands: one row per command with the
// argument keys it reads and its body. A body that is not built yet is empty;
// the dispatcher then rejects its calls with "Befehl {} ist in dieser Version
// noch nicht verfügbar". Adding a command body means filling in its row.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "commands/command.hpp"
#include "runtime.hpp"
#include "shell_port.hpp"
#include "shell_state.hpp"

namespace veltro::shell {

// The progress channel the page passed as "onEvent", on the page that passed
// it. Sending never fails; a page that is gone simply misses the message.
class Channel {
 public:
  Channel(ShellPort& port, std::uint64_t id, std::uint64_t page = 0) : port_(&port), address_{page, id} {}
  std::uint64_t id() const { return address_.id; }
  void send(std::string message_json) const;
  void send_value(const nlohmann::json& message) const;

 private:
  ShellPort* port_;
  ChannelAddress address_;
};

// The argument keys a command reads, as flags.
enum class ArgKeys : std::uint8_t {
  None = 0,
  Req = 1,      // "req": the request object, handed over as JSON text
  OnEvent = 2,  // "onEvent": {"__veltroChannel": id}
  ReqOnEvent = 3,
  RawBody = 4,  // the raw request body and its headers (export_save_image)
};
constexpr bool reads(ArgKeys keys, ArgKeys key) {
  return (static_cast<std::uint8_t>(keys) & static_cast<std::uint8_t>(key)) != 0;
}

// Everything a body gets. References stay valid for the body's run.
struct CommandContext {
  std::string_view name;
  ShellState& state;
  App& app;
  ShellPort& port;
  Runtime& runtime;
  // The "req" member's JSON text exactly as sent; empty when not read.
  std::string_view req_json;
  // Set when the command reads "onEvent".
  const Channel* channel = nullptr;
  // RawBody commands only.
  std::string_view body;
  const std::map<std::string, std::string>* headers = nullptr;
};

using CommandBody = std::function<commands::Reply(const CommandContext&)>;

struct CommandRow {
  std::string_view name;
  ArgKeys args = ArgKeys::None;
  CommandBody body;  // empty: known, but not built in this version
};

// Exactly the 76 commands, in their fixed order.
inline constexpr std::size_t kCommandCount = 76;
std::span<const CommandRow> command_table();

// "Befehl {} ist in dieser Version noch nicht verfügbar".
std::string unavailable_command_text(std::string_view name);

}  // namespace veltro::shell
