#pragma once

// What every command body answers: the result as compact JSON text, or a
// rejection. Rejections are AppError objects, except the shell's own refusals
// of arguments it cannot read (plain text, as the web view expects them).

#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "error/app_error.hpp"
#include "error/convert.hpp"
#include "error/core_error.hpp"
#include "json/reader.hpp"

namespace veltro::commands {

struct Rejection {
  std::variant<AppError, std::string> v;

  // The rejection as the web view receives it: the AppError's value tree, or
  // the shell's text as a JSON string.
  nlohmann::json to_value() const;
};

using Reply = tl::expected<std::string, Rejection>;

inline tl::unexpected<Rejection> reject(AppError error) { return tl::unexpected(Rejection{std::move(error)}); }
inline tl::unexpected<Rejection> reject(const CoreError& error) { return reject(to_app_error(error)); }

// "invalid args `{key}` for command `{command}`: {reader message}".
std::string invalid_args_text(std::string_view key, std::string_view command, const json::ReadError& error);

// Reads a command's "req" object (its JSON text) with `read(json::Reader&)`;
// an unreadable request is the shell's refusal, not an AppError.
template <class F>
auto read_request(std::string_view command, std::string_view req_json, F&& read)
    -> tl::expected<typename decltype(read(std::declval<json::Reader&>()))::value_type, Rejection> {
  auto value = json::read_document(req_json, read);
  if (!value) return tl::unexpected(Rejection{invalid_args_text("req", command, value.error())});
  return std::move(*value);
}

}  // namespace veltro::commands
