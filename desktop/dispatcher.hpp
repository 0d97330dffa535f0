#pragma once

// The one entry of every command call from the page. The window layer hands
// each call over on the main thread; the dispatcher matches the name and
// starts the body on the runtime, never doing a command's work itself.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
  std::shared_ptr<Responder> responder;
};

}  // namespace veltro::shell
