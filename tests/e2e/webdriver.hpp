#pragma once

// A small W3C WebDriver client over libcurl: the session commands the
// end-to-end tests use, each answering a value or the driver's error text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace veltro::e2e {

using Json = nlohmann::json;
template <class T>
using Outcome = tl::expected<T, std::string>;

// One HTTP exchange with the driver; the answer's "value" member, or the
// error ("error: message") of a failed command or transport.
Outcome<Json> webdriver_call(std::string_view method, const std::string& url, const std::optional<Json>& body,
                             std::chrono::seconds timeout);

class WebDriverSession {
 public:
  // POST /session with {"capabilities": {"alwaysMatch": capabilities}}.
  static Outcome<WebDriverSession> create(std::string base_url, const Json& capabilities);

  WebDriverSession(WebDriverSession&& other) noexcept;
  WebDriverSession& operator=(WebDriverSession&&) = delete;
  WebDriverSession(const WebDriverSession&) = delete;
  ~WebDriverSession();

  const std::string& id() const { return id_; }

  // The script runs as a function body; `args` is its arguments array.
  Outcome<Json> execute(std::string_view script, const Json& args = Json::array());
  // As execute, but the result is what the script passes to its last
  // argument, the callback; bounded by the script timeout.
  Outcome<Json> execute_async(std::string_view script, const Json& args = Json::array());
  Outcome<void> set_script_timeout(std::chrono::milliseconds timeout);
  // The current page as PNG bytes.
  Outcome<std::string> screenshot_png();
  // DELETE /session/{id}; the driver closes the browser. Done once.
  Outcome<void> close();

 private:
  WebDriverSession(std::string base_url, std::string id) : base_url_(std::move(base_url)), id_(std::move(id)) {}
  Outcome<Json> command(std::string_view method, std::string_view path, const std::optional<Json>& body);

  std::string base_url_;
  std::string id_;
  bool open_ = true;
};

// Standard Base64 (with padding) to bytes; none on a bad character.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace veltro::e2e
