/*
 * Checks the texts exchanged between the page and the native side. Commands come in as JSON
 * messages and are parsed into name, arguments and call id; answers go back as envelopes, and
 * replies, channel messages and events are delivered as a fixed script body plus arguments. The
 * tests also cover the script that sets up the bridge, the page policy, percent decoding and the
 * reading of dropped file URIs. Most are tables of input and exact result, so a new rule is
 * usually one more row.
 */
#include "gtk/bridge_text.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "gtk/drop_uris.hpp"

namespace veltro::shell {
namespace {

// The value is inserted as raw JSON, not quoted again. An empty one becomes null, since nothing
// after "value": would make the envelope unreadable.
TEST(BridgeText, Envelopes) {
  struct Case {
    std::string actual;
    const char* expected;
  };
  const Case cases[] = {
      {ok_envelope(R"({"a":1})"), R"({"ok":true,"value":{"a":1}})"},
      {ok_envelope(""), R"({"ok":true,"value":null})"},
      {ok_envelope("null"), R"({"ok":true,"value":null})"},
      {error_envelope(R"({"kind":"cancelled"})"), R"({"ok":false,"error":{"kind":"cancelled"}})"},
      {error_envelope(R"("Command x not found")"), R"({"ok":false,"error":"Command x not found"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

using Value = std::variant<std::string, double>;

// The page's process keeps every script text it has run: the payload travels
// as an argument, so the body is one fixed text whatever is delivered.
TEST(BridgeText, DeliveriesPassThePayloadAsArgumentsToAFixedBody) {
  // names and values belong together by position: the first name is the variable in the body that
  // receives the first value.
  struct Case {
    PageDelivery delivery;
    std::string_view body;
    std::vector<std::string_view> names;
    std::vector<Value> values;
  };
  // Bodies begin with window.__veltro&&, so a page without the bridge skips the call instead of
  // raising an error. Payloads stay JSON text and an empty one becomes null; the channel id
  // travels as a number, hence 7.0. The barrier needs neither bridge nor arguments.
  const Case cases[] = {
      {reply_delivery("k3x-7", R"({"ok":true,"value":[1]})"), "window.__veltro&&window.__veltro._reply(call,envelope)",
       {"call", "envelope"}, {Value("k3x-7"), Value(R"({"ok":true,"value":[1]})")}},
      // The call id is a text whatever the page put into it.
      {reply_delivery("a\"+b", ""), "window.__veltro&&window.__veltro._reply(call,envelope)", {"call", "envelope"},
       {Value("a\"+b"), Value("null")}},
      {channel_delivery(7, R"({"progress":0.5})"), "window.__veltro&&window.__veltro._channel(channel,message)",
       {"channel", "message"}, {Value(7.0), Value(R"({"progress":0.5})")}},
      {channel_delivery(1, ""), "window.__veltro&&window.__veltro._channel(channel,message)", {"channel", "message"},
       {Value(1.0), Value("null")}},
      {emit_delivery("jobs:changed", R"({"active":[]})"), "window.__veltro&&window.__veltro._emit(name,payload)",
       {"name", "payload"}, {Value("jobs:changed"), Value(R"({"active":[]})")}},
      {emit_delivery("a\"b\\c", "1"), "window.__veltro&&window.__veltro._emit(name,payload)", {"name", "payload"},
       {Value("a\"b\\c"), Value("1")}},
      {barrier_delivery(), "return 0", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.delivery.body, c.body);
    EXPECT_EQ(c.delivery.names, c.names) << c.body;
    EXPECT_EQ(c.delivery.values, c.values) << c.body;
  }
}

// The script is searched as text and not run, so renaming a bridge function or changing its
// spacing in the script means changing this list too.
TEST(BridgeText, TheUserScriptDefinesTheFrozenBridgeOnce) {
  const std::string_view script = bridge_user_script();
  for (std::string_view part :
       {"if (window.__veltro) return;", "window.webkit.messageHandlers", "handlers.veltro", "invoke: invoke",
        "channel: channel", "listen: listen", "exportSaveImage: exportSaveImage", "_channel: deliverChannel",
        "_emit: emit", "_reply: deliverReply", "Object.freeze", "__veltroChannel", "'vxapp://app/__command/export_save_image'",
        "'x-veltro-export-meta'", "writable: false"}) {
    EXPECT_NE(script.find(part), std::string_view::npos) << part;
  }
  // The script text is used as a constant of the bridge too.
  EXPECT_NE(script.find(kExportMetaHeader), std::string_view::npos);
  // Should a header constant change without the script, page and native code would use different
  // header names; these two checks catch that.
  EXPECT_NE(script.find(kExportMetaEncodingHeader), std::string_view::npos);
}

TEST(BridgeText, ReadsPostedCommandMessages) {
  struct Case {
    // cmd_or_error holds the command name when ok is true and the full error text otherwise; args
    // and call are compared for accepted messages alone.
    const char* message;
    bool ok;
    const char* cmd_or_error;
    const char* args;
    const char* call;
  };
  // Tests the limit from both sides: an id of exactly kMaxCallIdLength characters passes, one more
  // is refused. The cases keep bare pointers into these strings, so the strings must outlive the
  // table.
  const std::string long_id(kMaxCallIdLength, 'a');
  const std::string longest = R"({"cmd":"x","call":")" + long_id + R"("})";
  const std::string too_long = R"({"cmd":"x","call":")" + long_id + R"(a"})";
  // Arguments are written out again with sorted keys, so {"b":2,"a":1} comes back as
  // {"a":1,"b":2}. Missing or null arguments become {}, but an array is an error. The command name
  // is checked before the call id: {"args":{}} lacks both and reports the name.
  const Case cases[] = {
      {R"({"cmd":"jobs_active","args":{"req":{"b":2,"a":1}},"call":"t-1"})", true, "jobs_active",
       R"({"req":{"a":1,"b":2}})", "t-1"},
      {R"({"cmd":"app_info","call":"t-2"})", true, "app_info", "{}", "t-2"},
      {R"({"cmd":"app_info","args":null,"call":"t-3"})", true, "app_info", "{}", "t-3"},
      {R"({"cmd":"x","args":{"onEvent":{"__veltroChannel":3}},"call":"t-4"})", true, "x",
       R"({"onEvent":{"__veltroChannel":3}})", "t-4"},
      {longest.c_str(), true, "x", "{}", long_id.c_str()},
      {R"({"cmd":"x","args":[1],"call":"t-5"})", false, "invalid args for command `x`: expected an object", "", ""},
      {R"({"cmd":"","args":{}})", false, "Nachricht ohne Befehlsnamen", "", ""},
      {R"({"args":{}})", false, "Nachricht ohne Befehlsnamen", "", ""},
      {R"({"cmd":5})", false, "Nachricht ohne Befehlsnamen", "", ""},
      // Without an id of its own the answer could not find the call.
      {R"({"cmd":"x","args":{}})", false, "Nachricht ohne gültige Aufrufkennung", "", ""},
      {R"({"cmd":"x","call":7})", false, "Nachricht ohne gültige Aufrufkennung", "", ""},
      {R"({"cmd":"x","call":""})", false, "Nachricht ohne gültige Aufrufkennung", "", ""},
      {too_long.c_str(), false, "Nachricht ohne gültige Aufrufkennung", "", ""},
      {R"("jobs_active")", false, "Nachricht ist kein Objekt", "", ""},
      {"", false, "Nachricht ist kein Objekt", "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_invoke_message(c.message);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.message;
    if (c.ok) {
      EXPECT_EQ(parsed->cmd, c.cmd_or_error);
      EXPECT_EQ(parsed->args_json, c.args) << c.message;
      EXPECT_EQ(parsed->call, c.call) << c.message;
    } else {
      EXPECT_EQ(parsed.error(), c.cmd_or_error) << c.message;
    }
  }
  // Nesting beyond the reader's limit is refused before anything walks it.
  const std::string deep = R"({"cmd":"x","call":"t","args":{"a":)" + std::string(20000, '[') + std::string(20000, ']') + "}}";
  auto parsed = parse_invoke_message(deep);
  ASSERT_FALSE(parsed);
  // rfind from position 0 tests for a prefix, so whatever detail follows this text in the message
  // is left open.
  EXPECT_EQ(parsed.error().rfind("Nachricht nicht lesbar: recursion limit exceeded", 0), 0u) << parsed.error();
  EXPECT_FALSE(parse_invoke_message("{"));
}

TEST(BridgeText, ThePagePolicyAdmitsTheCommandEndpointOnly) {
  struct Case {
    const char* policy;
    const char* expected;
  };
  // The endpoint goes to the end of the connect-src list, before its semicolon. The directive name
  // has to match as a whole, so x-connect-src stays as it is, and a policy without connect-src
  // does not gain one.
  const Case cases[] = {
      {"base-uri 'none'; connect-src ipc: vxfile:; default-src 'none'",
       "base-uri 'none'; connect-src ipc: vxfile: vxapp://app/__command/; default-src 'none'"},
      {"connect-src ipc:", "connect-src ipc: vxapp://app/__command/"},
      {"default-src 'none'; x-connect-src a", "default-src 'none'; x-connect-src a"},
      {"default-src 'none'", "default-src 'none'"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_with_command_endpoint(c.policy), c.expected) << c.policy;
}

TEST(BridgeText, PercentDecoding) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // This is not form decoding: a plus stays a plus and only %20 gives a space. Hex digits count in
  // either case, so %2f and %2F both give a slash. An escape cut short at the end of the text
  // fails the whole text.
  const Case cases[] = {
      {"plain", "plain"},
      {"%7B%22name%22%3A%22Gr%C3%BC%C3%9Fe.png%22%7D", "{\"name\":\"Grüße.png\"}"},
      {"a+b%20c", "a+b c"},
      {"%2f%2F", "//"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%4", std::nullopt},
      {"%zz", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = percent_decode(c.text);
    if (c.expected) {
      ASSERT_TRUE(decoded.has_value()) << c.text;
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      EXPECT_FALSE(decoded.has_value()) << c.text;
    }
  }
}

TEST(BridgeText, PercentDecodingRefusesWhatIsNoText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Valid hex is not enough, the decoded bytes are checked too. C3 opens a two-byte character but
  // 28 is a plain bracket; C0 AF is an overlong slash; ED A0 80 encodes a surrogate.
  const Case cases[] = {
      {"%4", "unvollst\xC3\xA4ndige Kodierung"},
      {"%zz", "ung\xC3\xBCltige Kodierung"},
      // The meta text is JSON: bytes that are no UTF-8, or a NUL, never pass.
      {"%7B%22name%22%3A%22%FF%22%7D", "kein g\xC3\xBCltiges UTF-8"},
      {"%C3%28", "kein g\xC3\xBCltiges UTF-8"},
      {"%C0%AF", "kein g\xC3\xBCltiges UTF-8"},
      {"%ED%A0%80", "kein g\xC3\xBCltiges UTF-8"},
      {"a%00b", "Nullzeichen im Text"},
  };
  for (const auto& c : cases) {
    auto decoded = percent_decode(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

TEST(DropUris, OnlyLocalFilesInListOrder) {
  struct Case {
    const char* uri;
    std::optional<std::filesystem::path> path;
  };
  // The scheme is matched in any case and the host must be empty or exactly localhost, so
  // localhostx is refused. A bad escape or a NUL gives no path, since a POSIX path cannot contain
  // a NUL.
  const Case cases[] = {
      {"file:///home/u/Bild%201.png", "/home/u/Bild 1.png"},
      {"file://localhost/tmp/a.svg", "/tmp/a.svg"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file:///tmp/Gr%C3%BC%C3%9Fe.txt", "/tmp/Grüße.txt"},
      {"file://otherhost/tmp/a", std::nullopt},
      {"file://localhostx/tmp/a", std::nullopt},
      {"https://example.org/a.png", std::nullopt},
      {"file:relative", std::nullopt},
      {"file:///tmp/bad%zz", std::nullopt},
      {"file:///tmp/nul%00byte", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri_to_path(c.uri), c.path) << c.uri;

  // Lines may end in CRLF or LF, and the last one needs no ending. Comments, blank lines and other
  // schemes are skipped, and blanks around an entry are cut off; the three files left keep their
  // order.
  const auto list = parse_uri_list(
      "# a comment\r\nfile:///tmp/one.png\r\nhttps://example.org/\r\n\r\n  file:///tmp/two%20b.jpg  \nfile:///tmp/three");
  const std::vector<std::filesystem::path> expected = {"/tmp/one.png", "/tmp/two b.jpg", "/tmp/three"};
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(parse_uri_list("").empty());
}

TEST(DropUris, FileNamesAreBytes) {
  // A POSIX file name need not be UTF-8; the path keeps its bytes.
  EXPECT_EQ(file_uri_to_path("file:///tmp/caf%E9.png"), std::filesystem::path("/tmp/caf\xE9.png"));
  // The same bytes that percent_decode refuses as text are accepted here, so paths must not go
  // through its UTF-8 check. A cut-off escape is still an error.
  EXPECT_EQ(file_uri_to_path("file:///tmp/%C0%AF"), std::filesystem::path("/tmp/\xC0\xAF"));
  EXPECT_EQ(file_uri_to_path("file:///tmp/a%4"), std::nullopt);
}

}  // namespace
}  // namespace veltro::shell
