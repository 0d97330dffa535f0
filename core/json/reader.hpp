#pragma once

// The one strict JSON reader of the program: a pull reader over text held in
// memory. Records are filled straight from the text (no generic tree first).
// Its failure messages and positions follow the widely used serde_json wording,
// because those texts are shown to users and stored by peers:
//   "missing field `x`", "duplicate field `x`", "invalid type: null, expected u64",
//   "unknown variant `Raster`, expected one of `raster`, `vector`", ...
// each followed by " at line L column C" when a position is known.
//
// Position rules (line from 1; column = bytes of that line up to and including
// the byte at which the failure was found):
//  - `error_here`: the position just after the last consumed byte;
//  - `error_at_peek`: the position including the next, not yet consumed byte.
// Scalars that are read with the wrong type are consumed before the error is
// made (so the position includes them); arrays and objects are not.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace veltro::json {

// What kind of breach a read failed on; the German text for the user is made
// from this, never from the English message.
enum class ReadErrorKind : std::uint8_t {
  Other,
  Syntax,  // not well-formed JSON (also: the text ends early, something follows the value)
  RecursionLimit,
  MissingField,
  DuplicateField,
  UnknownVariant,
  InvalidType,
  InvalidValue,
};

struct ReadError {
  std::string message;  // without the position
  std::size_t line = 0;  // 0: no position known
  std::size_t column = 0;
  ReadErrorKind kind = ReadErrorKind::Other;
  std::string subject = {};  // the field or the value named, for the field and variant kinds

  // The message with " at line {} column {}" appended when a position is known:
  // the form for logs and for peers that store it.
  std::string text() const;
  // The failure in German words for the user, with "(Zeile L, Spalte C)" when
  // a position is known, e.g. "Feld „createdBy“ fehlt (Zeile 1, Spalte 40)".
  std::string user_text() const;
  bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = tl::expected<T, ReadError>;

inline tl::unexpected<ReadError> read_fail(ReadError error) { return tl::unexpected<ReadError>(std::move(error)); }

enum class ValueKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A parsed JSON number in its own class: non-negative integers that fit u64,
// negative integers that fit i64, everything else as a double.
struct Number {
  enum class Type : std::uint8_t { Unsigned, Signed, Float } type = Type::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

class Reader {
 public:
  // Nesting of arrays and objects read into records, counting the outermost as 1.
  static constexpr int kRecursionLimit = 128;

  explicit Reader(std::string_view text);

  // --- Looking ahead -------------------------------------------------------
  // Skips whitespace (space, tab, line feed, carriage return) and tells what
  // the next value is. At the end of input: "EOF while parsing a value"; a byte
  // that starts no value: "expected value" (at peek).
  ReadResult<ValueKind> peek_kind();
  // True when the next value is the literal null; consumes it in that case.
  // (Optional fields: null means absent.)
  ReadResult<bool> take_null();

  // --- Scalars ---------------------------------------------------------------
  // `expecting` names the target type in invalid-type messages.
  ReadResult<std::string> read_string(std::string_view expecting = "a string");
  ReadResult<bool> read_bool(std::string_view expecting = "a boolean");
  // Any JSON number as a double ("f64"). Integers are converted.
  ReadResult<double> read_f64(std::string_view expecting = "f64");
  // Integers written without fraction or exponent, within the type's range.
  // Out of range: "invalid value: integer `{}`, expected u32" (after the number).
  // Fraction/exponent or other type: "invalid type: ..., expected u32".
  ReadResult<std::uint64_t> read_u64(std::string_view expecting = "u64");
  ReadResult<std::uint32_t> read_u32(std::string_view expecting = "u32");
  ReadResult<std::uint16_t> read_u16(std::string_view expecting = "u16");
  ReadResult<std::uint8_t> read_u8(std::string_view expecting = "u8");
  ReadResult<std::int64_t> read_i64(std::string_view expecting = "i64");
  ReadResult<std::int32_t> read_i32(std::string_view expecting = "i32");
  // The raw number, whatever its class.
  ReadResult<Number> read_number(std::string_view expecting = "a number");
  // A unit enumeration written as a string: returns the index of the matching
  // value (exact, case-sensitive). Another string: "unknown variant `{}`,
  // expected one of `a`, `b`" (after the string; with one value "expected `a`",
  // with two "expected `a` or `b`", with none "there are no variants").
  // A value that is no string: "expected value" at peek.
  ReadResult<std::size_t> read_variant(std::initializer_list<std::string_view> values);
  ReadResult<std::size_t> read_variant(const std::vector<std::string_view>& values);

  // --- Containers ------------------------------------------------------------
  // Object members are read in a loop:
  //   if (auto r = rd.begin_object("struct Foo"); !r) return r error;
  //   while (true) { auto key = rd.next_key(); if (!key) error; if (!*key) break; ... read or skip value ... }
  // begin_object: not an object gives "invalid type: ..., expected struct Foo";
  // counts one nesting level ("recursion limit exceeded" at peek).
  ReadResult<void> begin_object(std::string_view expecting);
  // The next member's key with its ':' consumed, or nullopt after the closing
  // '}' has been consumed (the nesting level is left then). Syntax errors:
  // "expected `,` or `}`", "key must be a string", "trailing comma",
  // "expected `:`", "EOF while parsing an object".
  ReadResult<std::optional<std::string>> next_key();
  // Arrays in the same way: begin_array then has_next until false (the ']' is
  // consumed by the has_next that returns false).
  ReadResult<void> begin_array(std::string_view expecting = "a sequence");
  ReadResult<bool> has_next();

  // Skips one well-formed value of any type without the nesting limit and
  // without recursion (hostile depth costs a small heap stack, not the C stack).
  ReadResult<void> skip_value();

  // Reads one value into a generic tree (objects keep byte-sorted keys; a key
  // given twice keeps the later value). Counts nesting like records do.
  ReadResult<nlohmann::json> read_value();

  // After the top-level value: only whitespace may follow, else
  // "trailing characters" (at peek).
  ReadResult<void> finish();

  // --- Errors ------------------------------------------------------------
  ReadError error_here(std::string message, ReadErrorKind kind = ReadErrorKind::Other) const;
  ReadError error_at_peek(std::string message, ReadErrorKind kind = ReadErrorKind::Other) const;
  // The position of an arbitrary offset of the text, by the rules above.
  ReadError error_at(std::size_t offset, std::string message, ReadErrorKind kind = ReadErrorKind::Other) const;
  ReadError missing_field(std::string_view name) const {
    ReadError e = error_here(missing_field_message(name), ReadErrorKind::MissingField);
    e.subject = std::string(name);
    return e;
  }
  // A repeated key is reported where the reader stood before its ':' (just
  // after the key and the blanks that follow it), although next_key has
  // consumed the ':' already by the time the record sees the key.
  ReadError duplicate_field(std::string_view name) const {
    ReadError e = error_at(key_end_, duplicate_field_message(name), ReadErrorKind::DuplicateField);
    e.subject = std::string(name);
    return e;
  }
  // "unknown variant `given`, {expected}" after the string just read.
  ReadError unknown_variant(std::string_view given, std::string expected) const {
    ReadError e = error_here("unknown variant `" + std::string(given) + "`, " + expected, ReadErrorKind::UnknownVariant);
    e.subject = std::string(given);
    return e;
  }

  static std::string missing_field_message(std::string_view name);    // "missing field `name`"
  static std::string duplicate_field_message(std::string_view name);  // "duplicate field `name`"

  // --- Position ----------------------------------------------------------
  std::size_t offset() const { return pos_; }
  // Moves back to an earlier offset (used to read a tagged object twice: once
  // to find its tag, once to read its fields). Nesting depth is restored too.
  struct Mark {
    std::size_t pos;
    int depth;
  };
  Mark mark() const { return {pos_, depth_}; }
  void reset(Mark mark) {
    pos_ = mark.pos;
    depth_ = mark.depth;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;  // nesting levels entered through begin_object/begin_array/read_value
  std::size_t key_end_ = 0;  // offset before the ':' of the key last returned by next_key

  friend class ReaderAccess;
};

// Declared members of one record: tracks which have been seen, reports
// duplicates and the first absent required member in declared order.
class Fields {
 public:
  explicit Fields(std::initializer_list<std::string_view> names);

  // Index of `key` among the declared names, or nullopt for an undeclared key
  // (which the caller skips). A declared key seen before: "duplicate field".
  ReadResult<std::optional<std::size_t>> take(const Reader& reader, std::string_view key);
  bool seen(std::size_t index) const { return seen_[index]; }
  // After the object's closing brace: the first of `required` (in declared
  // order) not seen gives "missing field `name`" at the reader's position.
  ReadResult<void> require(const Reader& reader, std::initializer_list<std::size_t> required) const;
  ReadResult<void> require_all(const Reader& reader) const;

 private:
  std::vector<std::string_view> names_;
  std::vector<bool> seen_;
};

// Reads one object member by member: the index of each declared member goes
// to `read_field(index)`, which reads that member's value; undeclared members
// are skipped and a declared one given twice fails. Checking the required
// members afterwards (Fields::require) is the caller's part.
template <class F>
ReadResult<void> read_members(Reader& reader, std::string_view expecting, Fields& fields, F&& read_field) {
  if (auto begun = reader.begin_object(expecting); !begun) return begun;
  while (true) {
    auto key = reader.next_key();
    if (!key) return read_fail(key.error());
    if (!*key) return {};
    auto index = fields.take(reader, **key);
    if (!index) return read_fail(index.error());
    if (!*index) {
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    if (auto read = read_field(**index); !read) return read;
  }
}

// An object with exactly one required text member, `key` ({"handleId": "…"}).
ReadResult<std::string> read_one_text(Reader& reader, std::string_view expecting, std::string_view key);

// Reads one whole document with `read_fn(Reader&)` and checks that only
// whitespace follows. A byte-order mark is not whitespace, so it fails with
// "expected value" at line 1 column 1.
template <class F>
auto read_document(std::string_view text, F&& read_fn) -> decltype(read_fn(std::declval<Reader&>())) {
  Reader reader(text);
  auto value = read_fn(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return read_fail(end.error());
  return value;
}

// The generic tree of a whole document (strict: no BOM, no trailing text).
ReadResult<nlohmann::json> parse_value(std::string_view text);

}  // namespace veltro::json
