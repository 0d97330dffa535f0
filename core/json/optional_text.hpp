#pragma once

// An optional text as a JSON value: null when absent.

#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace veltro::json {

void write_optional_string(Writer& w, const std::optional<std::string>& value);

// key(name) followed by the optional text.
void write_optional_member(Writer& w, std::string_view key, const std::optional<std::string>& value);

ReadResult<std::optional<std::string>> read_optional_string(Reader& reader);

}  // namespace veltro::json
