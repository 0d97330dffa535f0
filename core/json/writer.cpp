#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "json/number.hpp"

namespace veltro::json {

namespace {

// Bytes that a JSON string cannot hold as they are.
constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = true;
  return table;
}();

// Room for the usual document (a reply, a small record) from the start, so
// that it is not regrown and copied several times on its way up; 1 KiB
// measured faster for such documents than 256 bytes or 4 KiB.
constexpr std::size_t kInitialCapacity = 1024;

template <class Int>
void append_integer(std::string& out, Int value) {
  std::array<char, 24> digits;  // 20 digits and a sign at most
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();  // first byte not yet copied
  const char* const end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!kNeedsEscape[c]) continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(run, end);
  out.push_back('"');
}

Writer::Writer(Style style) : style_(style) { out_.reserve(kInitialCapacity); }

Writer::Writer(Style style, std::string buffer) : style_(style), out_(std::move(buffer)) {
  out_.clear();
  out_.reserve(kInitialCapacity);
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(2 * stack_.size(), ' ');
}

void Writer::before_value() {
  if (stack_.empty()) return;
  if (after_key_) {  // the value of an object member: key() wrote the separator
    after_key_ = false;
    return;
  }
  Frame& frame = stack_.back();
  if (!frame.empty) out_.push_back(',');
  frame.empty = false;
  if (style_ == Style::Pretty) newline_indent();
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back({true, true});
  return *this;
}

Writer& Writer::end_object() {
  const bool empty = stack_.empty() || stack_.back().empty;
  if (!stack_.empty()) stack_.pop_back();
  if (!empty && style_ == Style::Pretty) newline_indent();
  out_.push_back('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false, true});
  return *this;
}

Writer& Writer::end_array() {
  const bool empty = stack_.empty() || stack_.back().empty;
  if (!stack_.empty()) stack_.pop_back();
  if (!empty && style_ == Style::Pretty) newline_indent();
  out_.push_back(']');
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();  // comma and line break, as for an array element
  append_escaped(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::number(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
  return *this;
}

Writer& Writer::number(std::int64_t value) {
  before_value();
  append_integer(out_, value);
  return *this;
}

Writer& Writer::number(double value) {
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += format_double(value);
  return *this;
}

Writer& Writer::number_plain(double value) {
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += format_double_plain(value);
  return *this;
}

Writer& Writer::value(const nlohmann::json& tree) {
  using Type = nlohmann::json::value_t;
  switch (tree.type()) {
    case Type::object:
      begin_object();
      for (const auto& [k, v] : tree.items()) {
        key(k);
        value(v);
      }
      return end_object();
    case Type::array:
      begin_array();
      for (const auto& v : tree) value(v);
      return end_array();
    case Type::string:
      return string(tree.get_ref<const std::string&>());
    case Type::boolean:
      return boolean(tree.get<bool>());
    case Type::number_unsigned:
      return number(tree.get<std::uint64_t>());
    case Type::number_integer:
      return number(tree.get<std::int64_t>());
    case Type::number_float:
      return number(tree.get<double>());
    case Type::null:
    case Type::binary:
    case Type::discarded:
      break;
  }
  return null();
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

std::string dump(const nlohmann::json& tree, Style style) {
  Writer writer(style);
  writer.value(tree);
  return writer.take();
}

}  // namespace veltro::json
