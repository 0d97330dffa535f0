#pragma once

// The text side of the page <-> shell bridge: the user script that defines
// window.__veltro, the reply envelopes, the scripts that deliver channel
// messages and broadcast events, and the reading of one posted command
// message. Window-free, so the exact texts are tested without a web view.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace veltro::shell {

// The name under which the script message handler is registered.
inline constexpr std::string_view kBridgeHandlerName = "veltro";

// The scheme, host and origin of the page.
inline constexpr std::string_view kAppScheme = "vxapp";
inline constexpr std::string_view kAppOrigin = "vxapp://app";
inline constexpr std::string_view kAppIndexUrl = "vxapp://app/index.html";
// Where the page POSTs a command whose argument is raw bytes.
inline constexpr std::string_view kCommandPathPrefix = "/__command/";
inline constexpr std::string_view kExportSaveImageCommand = "export_save_image";
inline constexpr std::string_view kExportMetaHeader = "x-veltro-export-meta";
// Set by the bridge when the meta text was percent-encoded because it holds
// characters a request header cannot carry; the shell decodes it again.
inline constexpr std::string_view kExportMetaEncodingHeader = "x-veltro-export-meta-encoding";

// The user script injected at document start into the top frame.
std::string_view bridge_user_script();

// What the shell answers a posted command message with at once when it has
// taken the call: the answer follows as reply_script. A call refused at once
// is answered with its error envelope instead.
inline constexpr std::string_view kCallTaken = R"({"taken":true})";

// {"ok":true,"value":<value>} and {"ok":false,"error":<error>}; an empty text
// stands for null.
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view error_json);

// What the shell hands the page: a call of one of the bridge's delivery
// functions, its body fixed and the payload passed to it as arguments by
// name. The web view keeps every script text it has run, so a payload written
// into script source would stay in the page's process for good; as an
// argument it is released with the call.
struct PageDelivery {
  // The function body; the argument names are its parameters.
  std::string_view body;
  std::vector<std::string_view> names;
  std::vector<std::variant<std::string, double>> values;
};

// _reply(call, envelope): the answer to the page's call `call_id`.
PageDelivery reply_delivery(std::string_view call_id, std::string envelope_json);
// _channel(channel, message): one message on the page's channel `channel_id`.
PageDelivery channel_delivery(std::uint64_t channel_id, std::string message_json);
// _emit(name, payload): one broadcast event.
PageDelivery emit_delivery(std::string_view name, std::string payload_json);
// Nothing; runs in the page once everything sent before it has.
PageDelivery barrier_delivery();

// The longest call id the shell takes from the page.
inline constexpr std::size_t kMaxCallIdLength = 64;

// One posted {cmd, args, call} message; `call` is the page's own id of the
// call, which its answer names.
struct InvokeMessage {
  std::string cmd;
  std::string args_json;  // compact; "{}" when the page sent none
  std::string call;
};

// Reads the message as the web view hands it over (JSON text). The text of a
// failure is what the call is rejected with.
tl::expected<InvokeMessage, std::string> parse_invoke_message(std::string_view message_json);

// The page's policy names the shell's IPC channel in connect-src; here that
// channel is the app scheme's command endpoint, so the shell adds
// "vxapp://app/__command/" (that path only) to connect-src as it serves a
// page. A policy without connect-src is returned as it is.
std::string policy_with_command_endpoint(std::string policy);

// "%XX" escapes of a percent-encoded header value decoded; none when an
// escape is broken or the result is no UTF-8 text (percent_decode_text). The
// error is the reason as the page is told it.
tl::expected<std::string, std::string> percent_decode(std::string_view text);

}  // namespace veltro::shell
