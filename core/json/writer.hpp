#pragma once

// The one JSON writer of the program. Records are written straight from their
// fields, keys in declaration order; generic trees (nlohmann::json) are written
// with their objects in byte order of the keys, as the tree keeps them.
//
// Pretty output uses a two-space indent, "key": value, empty containers as
// {} and []. Strings escape '"', '\\' and control characters (\b \f \n \r \t,
// others as \u00xx with lower-case hex); everything else is written as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltro::json {

enum class Style : std::uint8_t { Compact, Pretty };

class Writer {
 public:
  explicit Writer(Style style = Style::Compact);
  // Writes into `buffer`, emptied first: a caller that writes one document
  // after another hands back the text of the last one (after take()) and the
  // memory it already holds is written again instead of allocated anew.
  Writer(Style style, std::string buffer);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // Inside an object: the key of the next member.
  Writer& key(std::string_view name);

  Writer& string(std::string_view text);
  Writer& boolean(bool value);
  Writer& null();
  Writer& number(std::uint64_t value);
  Writer& number(std::int64_t value);
  Writer& number(std::uint32_t value) { return number(static_cast<std::uint64_t>(value)); }
  Writer& number(std::int32_t value) { return number(static_cast<std::int64_t>(value)); }
  Writer& number(std::uint16_t value) { return number(static_cast<std::uint64_t>(value)); }
  Writer& number(std::uint8_t value) { return number(static_cast<std::uint64_t>(value)); }
  // Shortest round-trip form (format_double); not finite: null.
  Writer& number(double value);
  // A double written in plain notation (format_double_plain); not finite: null.
  Writer& number_plain(double value);
  // A generic tree, written in this writer's style at the current place.
  Writer& value(const nlohmann::json& tree);
  // Text that is already valid JSON (for example a nested record written by
  // another writer in compact style). Only for compact writers.
  Writer& raw(std::string_view json_text);

  // key(name) followed by the value, for brevity.
  template <class T>
  Writer& member(std::string_view name, const T& v) {
    key(name);
    return put(v);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  Writer& put(std::string_view v) { return string(v); }
  Writer& put(const std::string& v) { return string(v); }
  Writer& put(const char* v) { return string(v); }
  Writer& put(bool v) { return boolean(v); }
  Writer& put(double v) { return number(v); }
  Writer& put(std::uint64_t v) { return number(v); }
  Writer& put(std::int64_t v) { return number(v); }
  Writer& put(std::uint32_t v) { return number(v); }
  Writer& put(std::int32_t v) { return number(v); }
  Writer& put(std::uint16_t v) { return number(v); }
  Writer& put(std::uint8_t v) { return number(v); }
  Writer& put(const nlohmann::json& v) { return value(v); }

  void before_value();
  void newline_indent();

  Style style_;
  std::string out_;
  struct Frame {
    bool object;
    bool empty;
  };
  std::vector<Frame> stack_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string literal (with quotes) to `out`.
void append_escaped(std::string& out, std::string_view text);

// Writes a generic tree as text: compact, or pretty with a two-space indent.
std::string dump(const nlohmann::json& tree, Style style = Style::Compact);

}  // namespace veltro::json
