/*
 * Holds the script that defines window.__veltro in the page, and the C++ functions that read its
 * messages and word the answers. parse_invoke_message checks a call and splits it into command,
 * call id and arguments. The result is wrapped by ok_envelope or error_envelope and travels
 * through reply_delivery to the script's _reply, which settles the promise waiting under that id.
 * Channel messages and events take the same form of delivery to _channel and _emit. A delivery
 * keeps the body, the argument names and the values apart, with names and values paired by
 * position.
 */
#include "gtk/bridge_text.hpp"

#include <nlohmann/json.hpp>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/percent.hpp"

namespace veltro::shell {

namespace {

// Kept free of template literals and of anything the page could replace
// before it runs: the handler and the built-ins it needs are taken once.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.__veltro) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.veltro;
  var parse = JSON.parse;
  var fetchFn = window.fetch.bind(window);
  var channels = new Map();
  var listeners = new Map();
  var pending = new Map();
  var nextChannel = 1;
  var nextCall = 1;
  var pageToken = Array.from(window.crypto.getRandomValues(new Uint32Array(2)), function (n) {
    return n.toString(36);
  }).join('');

  function report(error) {
    try { console.error(error); } catch (ignored) {}
  }

  function settle(text, resolve, reject) {
    var envelope;
    try {
      envelope = typeof text === 'string' ? parse(text) : text;
    } catch (error) {
      reject('Antwort nicht lesbar: ' + String(error));
      return;
    }
    if (envelope && envelope.ok === true) {
      resolve(envelope.value);
    } else if (envelope && envelope.ok === false) {
      reject(envelope.error);
    } else {
      reject('Antwort ohne Umschlag');
    }
  }

  function failure(error) {
    return String(error && error.message ? error.message : error);
  }

  // The shell takes a call at once and answers it later through _reply, by
  // the id given here; ids carry this page's random token, so an answer
  // meant for the page before a reload never settles a call of this one.
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== 'string' || cmd === '') {
        reject('Command name must be a non-empty string');
        return;
      }
      if (!handler) {
        reject('Bridge unavailable');
        return;
      }
      var call = pageToken + '-' + nextCall++;
      var message = { cmd: cmd, args: args === undefined || args === null ? {} : args, call: call };
      pending.set(call, { resolve: resolve, reject: reject });
      var sent;
      try {
        sent = handler.postMessage(message);
      } catch (error) {
        pending.delete(call);
        reject(failure(error));
        return;
      }
      Promise.resolve(sent).then(function (text) {
        var taken = false;
        try { taken = typeof text === 'string' && parse(text).taken === true; } catch (ignored) {}
        if (taken || !pending.delete(call)) return;
        settle(text, resolve, reject);
      }, function (error) {
        if (pending.delete(call)) reject(failure(error));
      });
    });
  }

  function deliverReply(call, envelope) {
    var waiting = pending.get(call);
    if (!waiting) return;
    pending.delete(call);
    settle(envelope, waiting.resolve, waiting.reject);
  }

  function channel(onMessage) {
    if (typeof onMessage !== 'function') throw new TypeError('channel needs a function');
    var id = nextChannel++;
    channels.set(id, onMessage);
    return Object.freeze({ __veltroChannel: id });
  }

  function listen(event, handlerFn) {
    if (typeof event !== 'string' || typeof handlerFn !== 'function') {
      throw new TypeError('listen needs an event name and a function');
    }
    var set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    var entry = { fn: handlerFn };
    set.add(entry);
    return function unlisten() {
      var current = listeners.get(event);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) listeners.delete(event);
    };
  }

  function headerSafe(text) {
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
  }

  function exportSaveImage(bytes, meta) {
    return new Promise(function (resolve, reject) {
      var metaText = String(meta);
      var headers = { 'content-type': 'application/octet-stream' };
      if (headerSafe(metaText)) {
        headers['x-veltro-export-meta'] = metaText;
      } else {
        headers['x-veltro-export-meta'] = encodeURIComponent(metaText);
        headers['x-veltro-export-meta-encoding'] = 'uri';
      }
      fetchFn('vxapp://app/__command/export_save_image', { method: 'POST', headers: headers, body: bytes })
        .then(function (response) { return response.text(); })
        .then(function (text) { settle(text, resolve, reject); },
              function (error) { reject(failure(error)); });
    });
  }

  // The shell hands messages and payloads over as JSON text.
  function fromText(text) {
    return typeof text === 'string' ? parse(text) : text;
  }

  function deliverChannel(id, text) {
    var fn = channels.get(id);
    if (!fn) return;
    try { fn(fromText(text)); } catch (error) { report(error); }
  }

  function emit(event, text) {
    var set = listeners.get(event);
    if (!set) return;
    var payload;
    try { payload = fromText(text); } catch (error) { report(error); return; }
    Array.from(set).forEach(function (entry) {
      try { entry.fn(payload); } catch (error) { report(error); }
    });
  }

  var bridge = Object.freeze({
    invoke: invoke,
    channel: channel,
    listen: listen,
    exportSaveImage: exportSaveImage,
    _channel: deliverChannel,
    _emit: emit,
    _reply: deliverReply
  });
  Object.defineProperty(window, '__veltro', { value: bridge, writable: false, enumerable: false, configurable: false });
})();
)JS";

}  // namespace

// The view refers to static storage and stays valid. Running the script twice in one page is
// harmless to the first bridge, as it returns when window.__veltro exists. A call may be settled
// by the direct reply to postMessage or later through _reply: a direct reply of {"taken":true}
// leaves it pending, and whichever answer removes the pending entry first wins.
std::string_view bridge_user_script() { return kScript; }

// The value is spliced in unparsed, so it must be valid JSON already: [1,2] gives
// {"ok":true,"value":[1,2]}, and an empty text gives null.
std::string ok_envelope(std::string_view value_json) {
  std::string out = R"({"ok":true,"value":)";
  out += value_json.empty() ? std::string_view("null") : value_json;
  out += '}';
  return out;
}

// A plain-text refusal must be turned into a JSON string first, as json_string does. Bare words
// would make the whole envelope unreadable, and the page would reject with its own parse message
// instead of the refusal.
std::string error_envelope(std::string_view error_json) {
  std::string out = R"({"ok":false,"error":)";
  out += error_json.empty() ? std::string_view("null") : error_json;
  out += '}';
  return out;
}

namespace {

// Each body names its arguments; an empty text stands for null, as in the
// envelopes.
constexpr std::string_view kReplyBody = "window.__veltro&&window.__veltro._reply(call,envelope)";
// The test before && makes the delivery do nothing on a page that has no bridge.
constexpr std::string_view kChannelBody = "window.__veltro&&window.__veltro._channel(channel,message)";
constexpr std::string_view kEmitBody = "window.__veltro&&window.__veltro._emit(name,payload)";

// JSON.parse throws on an empty text, so without this an event or channel message with no content
// would end up in the page's console and not at its listener.
std::string or_null(std::string json) { return json.empty() ? std::string("null") : std::move(json); }

}  // namespace

// The script ignores an id that is no longer pending, so a second answer to the same call has no
// effect.
PageDelivery reply_delivery(std::string_view call_id, std::string envelope_json) {
  return {kReplyBody, {"call", "envelope"}, {std::string(call_id), or_null(std::move(envelope_json))}};
}

PageDelivery channel_delivery(std::uint64_t channel_id, std::string message_json) {
  // The script keys its channels by number, so the id must arrive as a number: the text "7" would
  // not find channel 7. A double holds whole numbers exactly up to 2^53, and the script counts its
  // ids up from 1.
  return {kChannelBody, {"channel", "message"}, {static_cast<double>(channel_id), or_null(std::move(message_json))}};
}

// The name must equal the text given to listen exactly. The script parses the payload once and
// hands the same object to each listener of that event, so a change made by one is seen by the
// next.
PageDelivery emit_delivery(std::string_view name, std::string payload_json) {
  return {kEmitBody, {"name", "payload"}, {std::string(name), or_null(std::move(payload_json))}};
}

// Calls nothing on the bridge, so it also completes on a page without one. The return is valid
// only because a delivery's body runs as a function body.
PageDelivery barrier_delivery() { return {"return 0", {}, {}}; }

// Checks the command name, then the call id, then the arguments, and stops at the first fault.
// {"cmd":"x","call":"a-1"} succeeds with "{}" as its arguments, while "args":[1] in the same
// message is refused with an error that names x.
tl::expected<InvokeMessage, std::string> parse_invoke_message(std::string_view message_json) {
  if (message_json.empty()) return tl::unexpected(std::string("Nachricht ist kein Objekt"));
  // The strict reader refuses nesting beyond its limit, which would otherwise
  // exhaust the stack of everything that walks the message after it.
  auto read = json::parse_value(message_json);
  if (!read) return tl::unexpected("Nachricht nicht lesbar: " + read.error().text());
  const nlohmann::json& doc = *read;
  if (!doc.is_object()) return tl::unexpected(std::string("Nachricht ist kein Objekt"));
  auto cmd = doc.find("cmd");
  // The tests for presence and type must come first, since get_ref throws when the value is not a
  // string.
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return tl::unexpected(std::string("Nachricht ohne Befehlsnamen"));
  }
  auto call = doc.find("call");
  // The id is handed back to the page with the answer, so its length is bounded here. size()
  // counts bytes, not characters.
  if (call == doc.end() || !call->is_string() || call->get_ref<const std::string&>().empty() ||
      call->get_ref<const std::string&>().size() > kMaxCallIdLength) {
    return tl::unexpected(std::string("Nachricht ohne gültige Aufrufkennung"));
  }
  InvokeMessage message;
  message.cmd = cmd->get<std::string>();
  message.call = call->get<std::string>();
  auto args = doc.find("args");
  // Missing and null arguments both become an empty object, so args_json holds an object in every
  // message returned.
  if (args == doc.end() || args->is_null()) {
    message.args_json = "{}";
  } else if (args->is_object()) {
    message.args_json = json::dump(*args);
  } else {
    return tl::unexpected("invalid args for command `" + message.cmd + "`: expected an object");
  }
  return message;
}

// Adds the command endpoint as one more source at the end of the connect-src directive.
// "connect-src 'self'; img-src data:" becomes "connect-src 'self'", a space, the endpoint, then ";
// img-src data:".
std::string policy_with_command_endpoint(std::string policy) {
  // The leading space separates the endpoint from the source before it.
  const std::string endpoint = " " + std::string(kAppOrigin) + std::string(kCommandPathPrefix);
  constexpr std::string_view directive = "connect-src";
  auto at = policy.find(directive);
  // Only a directive name counts, not the text inside another's sources.
  while (at != std::string::npos && at != 0 && policy[at - 1] != ' ' && policy[at - 1] != ';') {
    at = policy.find(directive, at + 1);
  }
  // A policy without the directive comes back unchanged; none is added.
  if (at == std::string::npos) return policy;
  const auto end = policy.find(';', at);
  // The last directive may have no closing semicolon; the endpoint then goes to the very end.
  policy.insert(end == std::string::npos ? policy.size() : end, endpoint);
  return policy;
}

// Leaves the decoding to percent_decode_text and turns its error codes into the texts a caller can
// report.
tl::expected<std::string, std::string> percent_decode(std::string_view text) {
  auto decoded = percent_decode_text(text);
  if (decoded) return std::move(*decoded);
  // Without a default label the compiler can warn when an enumerator has no case; the return after
  // the switch covers a value that matches none.
  switch (decoded.error()) {
    case PercentDecodeError::TruncatedEscape: return tl::unexpected(std::string("unvollständige Kodierung"));
    case PercentDecodeError::BadEscape: return tl::unexpected(std::string("ungültige Kodierung"));
    case PercentDecodeError::InvalidUtf8: return tl::unexpected(std::string("kein gültiges UTF-8"));
    case PercentDecodeError::NulByte: return tl::unexpected(std::string("Nullzeichen im Text"));
  }
  return tl::unexpected(std::string("ungültige Kodierung"));
}

}  // namespace veltro::shell
