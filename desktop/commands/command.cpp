#include "commands/command.hpp"

namespace veltro::commands {

nlohmann::json Rejection::to_value() const {
  if (const auto* error = std::get_if<AppError>(&v)) return app_error_to_value(*error);
  return std::get<std::string>(v);
}

std::string invalid_args_text(std::string_view key, std::string_view command, const json::ReadError& error) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + error.text();
}

}  // namespace veltro::commands
