/*
 * Sends WebDriver commands as JSON over HTTP and turns each reply into either a value or an error
 * text. A session starts in create, and its later commands go through command, which puts the
 * session's URL in front and hands over to webdriver_call. Transport errors, malformed replies and
 * failed commands all come back as the error side of Outcome. The session object owns the browser
 * session: open_ decides whether close, called directly or by the destructor, still sends the
 * DELETE.
 */
#include "webdriver.hpp"

#include <curl/curl.h>

#include <memory>

namespace veltro::e2e {
namespace {

// libcurl may deliver one reply in several pieces, so each is appended. Returning any other count
// than was offered would make libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

Outcome<Json> webdriver_call(std::string_view method, const std::string& url, const std::optional<Json>& body,
                             std::chrono::seconds timeout) {
  // Built on the first call and torn down at program exit, so libcurl's global setup runs once,
  // before any handle exists.
  static CurlGlobal global;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return tl::unexpected(std::string("curl: init failed"));
  const std::string method_text(method);
  const std::string payload = body ? body->dump() : std::string();
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, &curl_slist_free_all);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_text.c_str());
  // The asterisk matches every host, so proxy settings from the environment are ignored too.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (body) {
    // libcurl keeps only the pointer, so payload must live until curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) return tl::unexpected("curl: " + std::string(curl_easy_strerror(rc)) + " (" + url + ")");
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  // With exceptions off, bad JSON gives a discarded value, which the next check turns into an
  // error.
  Json parsed = Json::parse(answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value")) {
    return tl::unexpected("HTTP " + std::to_string(status) + ": " + answer.substr(0, 500));
  }
  Json value = parsed["value"];
  // Only the status tells a failed command: a script's own result may well
  // hold an "error" member.
  if (status != 200) {
    // Status 404 with error "no such element" and message "x" gives "no such element: x"; without
    // the error member it gives "HTTP 404: x".
    std::string text = "HTTP " + std::to_string(status);
    if (value.is_object() && value.contains("error") && value["error"].is_string()) {
      text = value["error"].get<std::string>();
    }
    if (value.is_object() && value.contains("message") && value["message"].is_string()) {
      text += ": " + value["message"].get<std::string>();
    }
    return tl::unexpected(text);
  }
  return value;
}

Outcome<WebDriverSession> WebDriverSession::create(std::string base_url, const Json& capabilities) {
  Json body = {{"capabilities", {{"alwaysMatch", capabilities}}}};
  auto value = webdriver_call("POST", base_url + "/session", body, std::chrono::seconds(90));
  if (!value) return tl::unexpected(value.error());
  if (!value->is_object() || !(*value).contains("sessionId") || !(*value)["sessionId"].is_string()) {
    return tl::unexpected("no session id in " + value->dump());
  }
  return WebDriverSession(std::move(base_url), (*value)["sessionId"].get<std::string>());
}

WebDriverSession::WebDriverSession(WebDriverSession&& other) noexcept
    : base_url_(std::move(other.base_url_)), id_(std::move(other.id_)), open_(other.open_) {
  // The moved-from object must not end the session that now belongs to the new one.
  other.open_ = false;
}

WebDriverSession::~WebDriverSession() {
  if (open_) (void)close();
}

Outcome<Json> WebDriverSession::command(std::string_view method, std::string_view path,
                                        const std::optional<Json>& body) {
  // The 60 seconds cap the whole exchange, so a script allowed to run longer ends as a curl
  // timeout.
  return webdriver_call(method, base_url_ + "/session/" + id_ + std::string(path), body, std::chrono::seconds(60));
}

Outcome<Json> WebDriverSession::execute(std::string_view script, const Json& args) {
  return command("POST", "/execute/sync", Json{{"script", script}, {"args", args}});
}

Outcome<Json> WebDriverSession::execute_async(std::string_view script, const Json& args) {
  return command("POST", "/execute/async", Json{{"script", script}, {"args", args}});
}

Outcome<void> WebDriverSession::set_script_timeout(std::chrono::milliseconds timeout) {
  auto done = command("POST", "/timeouts", Json{{"script", timeout.count()}});
  if (!done) return tl::unexpected(done.error());
  return {};
}

Outcome<std::string> WebDriverSession::screenshot_png() {
  auto value = command("GET", "/screenshot", std::nullopt);
  if (!value) return tl::unexpected(value.error());
  if (!value->is_string()) return tl::unexpected(std::string("screenshot is no text"));
  auto bytes = base64_decode(value->get<std::string>());
  if (!bytes) return tl::unexpected(std::string("screenshot is no Base64"));
  return *bytes;
}

Outcome<void> WebDriverSession::close() {
  if (!open_) return {};
  // Cleared before the request, so after a failed DELETE the destructor does not try again.
  open_ = false;
  auto done = command("DELETE", "", std::nullopt);
  if (!done) return tl::unexpected(done.error());
  return {};
}

// Each character adds 6 bits, and a byte is taken from the top once 8 are waiting. For "TQ==", T
// is 19 and Q is 16: 19 * 64 + 16 = 1232, shifted right by 4 gives 77, "M". The 4 bits left over
// at the padding are dropped.
std::optional<std::string> base64_decode(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == '\n' || c == '\r') continue;
    const int d = digit(c);
    if (d < 0) return std::nullopt;
    // Bits already written out stay in the buffer and fall off the top of the unsigned value; the
    // 0xFF mask keeps them out of later bytes.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace veltro::e2e
