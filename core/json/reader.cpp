/*
 * Reads JSON text step by step from one offset, without building a tree unless read_value is asked
 * for one. The public Reader calls skip whitespace, look at the next byte and leave the scanning
 * to a short-lived ReaderAccess, which moves the Reader's own offset. A container is opened with
 * begin_object or begin_array, then next_key or has_next is called before each member or element,
 * and that call also consumes the comma or the closing bracket. Errors are returned as values
 * whose position comes from the offset at that moment, so the order of consuming and failing
 * matters throughout. Fields adds the bookkeeping for known, repeated and missing members.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "json/number.hpp"
#include "util/text.hpp"

namespace veltro::json {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kInvalidEscape = "invalid escape";

bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// memcpy reads from any address; casting the pointer would break alignment and aliasing rules.
std::uint64_t load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes is a quote, a backslash or below 0x20.
bool has_special(std::uint64_t v) {
  // The high bit of a byte is set when that byte is zero. XOR with a repeated character turns
  // matching bytes into zero, so one test serves both quote and backslash. A borrow can mark a
  // higher neighbour as well, so only the answer for the whole word is exact, not the position.
  const auto zero_in = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  // Bytes from 0x80 up are masked out by ~v, so UTF-8 sequences do not count as control
  // characters.
  const std::uint64_t below_space = (v - kOnes * 0x20) & ~v & kHighs;
  return (zero_in(v ^ (kOnes * '"')) | zero_in(v ^ (kOnes * '\\')) | below_space) != 0;
}

// Characters that a debug rendering shows as \u{..}: controls and a few
// invisible format characters. (The full non-printable table is not worth
// carrying for error texts.)
bool shown_as_code(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

// The string in double quotes with debug escapes, as invalid-type messages
// show it: \" \\ \n \r \t \0 and \u{1f} for other controls. `s` is valid UTF-8.
std::string debug_quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the sequence length, and the following bytes are read without a
    // bounds check. That is why the text must have passed the UTF-8 check in string() first.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (shown_as_code(cp)) {
          std::string hex;
          // Puts hex digits in front, lowest first: 0x1f gives "f", then "1f". There is no zero
          // padding.
          for (std::uint32_t v = cp; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
          out += "\\u{" + hex + "}";
        } else {
          out.append(s, i, len);
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string describe(const Number& n) {
  switch (n.type) {
    case Number::Type::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Number::Type::Signed: return "integer `" + std::to_string(n.i) + "`";
    case Number::Type::Float: break;
  }
  // format_double keeps a fraction on whole numbers, so 280.0 shows as `280.0` and is not mistaken
  // for an integer.
  return "floating point `" + format_double(n.f) + "`";
}

// Builds the tail of an unknown-variant message; three values give "expected one of `a`, `b`,
// `c`".
std::string one_of(const std::string_view* values, std::size_t count) {
  if (count == 0) return "there are no variants";
  auto quoted = [](std::string_view v) {
    std::string q = "`";
    q += v;
    q += '`';
    return q;
  };
  if (count == 1) return "expected " + quoted(values[0]);
  if (count == 2) return "expected " + quoted(values[0]) + " or " + quoted(values[1]);
  std::string out = "expected one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += quoted(values[i]);
  }
  return out;
}

}  // namespace

std::string ReadError::text() const {
  // Line numbers start at 1, so 0 marks an error without a position.
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string ReadError::user_text() const {
  // The German text is chosen by kind and leaves out the English message; subject supplies the
  // name for missing, repeated and unknown entries.
  std::string out;
  switch (kind) {
    case ReadErrorKind::Syntax: out = "kein gültiges JSON"; break;
    case ReadErrorKind::RecursionLimit: out = "zu tief verschachtelt"; break;
    case ReadErrorKind::MissingField: out = "Feld „" + subject + "“ fehlt"; break;
    case ReadErrorKind::DuplicateField: out = "Feld „" + subject + "“ steht doppelt"; break;
    case ReadErrorKind::UnknownVariant: out = "unbekannter Wert „" + subject + "“"; break;
    case ReadErrorKind::InvalidType: out = "ein Wert hat die falsche Art"; break;
    case ReadErrorKind::InvalidValue: out = "ein Wert liegt außerhalb des Erlaubten"; break;
    case ReadErrorKind::Other: out = "Aufbau ungültig"; break;
  }
  if (line == 0) return out;
  return out + " (Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column) + ")";
}

// The scanning work behind Reader's public calls. Every function starts at
// the reader's current offset and leaves it just after what it consumed, so
// that error_here / error_at_peek give the positions users are shown.
class ReaderAccess {
 public:
  // Only the text pointer and length are copied here. Offset and depth stay in the Reader, so
  // several of these objects can work on one Reader in turn, as value() does when it calls
  // has_next.
  explicit ReaderAccess(Reader& r)
      : r_(r), p_(reinterpret_cast<const unsigned char*>(r.text_.data())), n_(r.text_.size()) {}

  // Skips whitespace; the next byte, or -1 at the end of the text.
  int skip_ws() {
    std::size_t i = r_.pos_;
    while (i < n_ && is_ws(p_[i])) ++i;
    r_.pos_ = i;
    // The bytes are unsigned, so even 0xFF comes back as 255 and cannot be confused with the -1
    // for the end.
    return i < n_ ? p_[i] : -1;
  }

  // Whether the last token before the current offset opened a container, i.e.
  // no member or element has been read yet. Looking at the text instead of
  // keeping a flag per level keeps mark()/reset() correct at any offset.
  bool at_container_start() const {
    std::size_t i = r_.pos_;
    while (i > 0 && is_ws(p_[i - 1])) --i;
    // A string ending in '[' does not mislead this, since its closing quote is the last byte; a
    // closed container ends in its closing bracket. The callers must ask before they consume a
    // comma.
    return i > 0 && (p_[i - 1] == '{' || p_[i - 1] == '[');
  }

  // The rest of a literal whose first byte has been consumed.
  ReadResult<void> ident(std::string_view rest) {
    for (char expected : rest) {
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofValue, ReadErrorKind::Syntax));
      // The byte is consumed before it is compared, so the reported column is that of the wrong
      // byte: 4 for "nulx".
      if (p_[r_.pos_++] != static_cast<unsigned char>(expected)) return read_fail(r_.error_here("expected ident", ReadErrorKind::Syntax));
    }
    return {};
  }

  // Opens the container at the current byte, counting one nesting level.
  ReadResult<void> enter() {
    // Checked before the bracket is consumed, so the error points at the bracket that went too
    // deep. At most kRecursionLimit - 1 containers can be open, which also bounds the recursion in
    // value().
    if (r_.depth_ + 1 >= Reader::kRecursionLimit)
      return read_fail(r_.error_at_peek("recursion limit exceeded", ReadErrorKind::RecursionLimit));
    ++r_.depth_;
    ++r_.pos_;
    return {};
  }

  void leave() {
    ++r_.pos_;
    // The check keeps the count from dropping below zero.
    if (r_.depth_ > 0) --r_.depth_;
  }

  // A number starting at the current byte ('-' or a digit).
  ReadResult<Number> number() {
    // Kept because a float is parsed again from its full text, sign included.
    const std::size_t start = r_.pos_;
    bool negative = false;
    if (p_[r_.pos_] == '-') {
      negative = true;
      ++r_.pos_;
    }
    if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofValue, ReadErrorKind::Syntax));
    const unsigned char first = p_[r_.pos_++];
    std::uint64_t sig = 0;
    bool overflow = false;  // more than u64 holds: read on as a double
    if (first == '0') {
      // A zero may not be followed by another digit, so "012" fails with the position of the 1.
      if (r_.pos_ < n_ && is_digit(p_[r_.pos_])) return read_fail(r_.error_at_peek(kInvalidNumber, ReadErrorKind::Syntax));
    } else if (is_digit(first)) {
      sig = first - '0';
      for (; r_.pos_ < n_ && is_digit(p_[r_.pos_]); ++r_.pos_) {
        const unsigned d = p_[r_.pos_] - '0';
        // Tests whether sig * 10 + d still fits before computing it. With sig 1844674407370955161,
        // a 5 gives exactly the u64 maximum, while a 6 sets overflow. The loop goes on after that
        // to find the end of the digits; sig is not used any more.
        if (overflow || sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
          overflow = true;
        } else {
          sig = sig * 10 + d;
        }
      }
    } else {
      return read_fail(r_.error_here(kInvalidNumber, ReadErrorKind::Syntax));
    }

    bool is_float = overflow;
    if (r_.pos_ < n_ && p_[r_.pos_] == '.') {
      // A point or an exponent makes the number a float even when its value is whole, so the
      // integer readers refuse 1.0 and 1e2.
      is_float = true;
      const std::size_t digits = ++r_.pos_;
      while (r_.pos_ < n_ && is_digit(p_[r_.pos_])) ++r_.pos_;
      // At least one digit must follow the point: "1." at the end of the text is an early end,
      // "1.x" an invalid number.
      if (r_.pos_ == digits) return read_fail(r_.error_at_peek(r_.pos_ < n_ ? kInvalidNumber : kEofValue, ReadErrorKind::Syntax));
    }
    if (r_.pos_ < n_ && (p_[r_.pos_] == 'e' || p_[r_.pos_] == 'E')) {
      is_float = true;
      ++r_.pos_;
      if (r_.pos_ < n_ && (p_[r_.pos_] == '+' || p_[r_.pos_] == '-')) ++r_.pos_;
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofValue, ReadErrorKind::Syntax));
      if (!is_digit(p_[r_.pos_++])) return read_fail(r_.error_here(kInvalidNumber, ReadErrorKind::Syntax));
      while (r_.pos_ < n_ && is_digit(p_[r_.pos_])) ++r_.pos_;
    }

    Number out;
    if (!is_float) {
      if (!negative) {
        out.type = Number::Type::Unsigned;
        out.u = sig;
        return out;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (sig != 0 && sig <= kMinMagnitude) {
        out.type = Number::Type::Signed;
        // 2^63 does not fit into a positive int64, so the smallest value is taken directly instead
        // of by negation.
        out.i = sig == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(sig);
        return out;
      }
      // "-0" and negatives beyond i64 read as doubles.
      out.type = Number::Type::Float;
      out.f = -static_cast<double>(sig);
      return out;
    }
    out.type = Number::Type::Float;
    const char* text = r_.text_.data();
    const auto res = std::from_chars(text + start, text + r_.pos_, out.f);
    // from_chars reports too large and too small with the same code and leaves out.f unset, so the
    // text itself has to decide: 1e400 is an error, 1e-400 becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
      if (magnitude_at_least_one(start)) return read_fail(r_.error_here("number out of range", ReadErrorKind::Syntax));
      out.f = negative ? -0.0 : 0.0;  // underflow
    } else if (std::isinf(out.f)) {
      return read_fail(r_.error_here("number out of range", ReadErrorKind::Syntax));
    }
    return out;
  }

  // Skips a number as the lenient scanner of skipped values does: the same
  // syntax, but no range check, and an early end counts as an invalid number.
  ReadResult<void> skip_number() {
    if (p_[r_.pos_] == '-') ++r_.pos_;
    // 0 stands for the end of the text; it is no digit, so it falls through to the invalid-number
    // error.
    const int first = r_.pos_ < n_ ? p_[r_.pos_++] : 0;
    if (first == '0') {
      if (r_.pos_ < n_ && is_digit(p_[r_.pos_])) return read_fail(r_.error_at_peek(kInvalidNumber, ReadErrorKind::Syntax));
    } else if (first >= '1' && first <= '9') {
      while (r_.pos_ < n_ && is_digit(p_[r_.pos_])) ++r_.pos_;
    } else {
      return read_fail(r_.error_here(kInvalidNumber, ReadErrorKind::Syntax));
    }
    if (r_.pos_ < n_ && p_[r_.pos_] == '.') {
      const std::size_t digits = ++r_.pos_;
      while (r_.pos_ < n_ && is_digit(p_[r_.pos_])) ++r_.pos_;
      if (r_.pos_ == digits) return read_fail(r_.error_at_peek(kInvalidNumber, ReadErrorKind::Syntax));
    }
    if (r_.pos_ < n_ && (p_[r_.pos_] == 'e' || p_[r_.pos_] == 'E')) {
      ++r_.pos_;
      if (r_.pos_ < n_ && (p_[r_.pos_] == '+' || p_[r_.pos_] == '-')) ++r_.pos_;
      const int d = r_.pos_ < n_ ? p_[r_.pos_++] : 0;
      if (!is_digit(static_cast<unsigned char>(d))) return read_fail(r_.error_here(kInvalidNumber, ReadErrorKind::Syntax));
      while (r_.pos_ < n_ && is_digit(p_[r_.pos_])) ++r_.pos_;
    }
    return {};
  }

  // The rest of a string whose opening quote has been consumed, decoded into
  // `out`. Invalid UTF-8 is found after the closing quote.
  ReadResult<void> string(std::string& out) {
    out.clear();
    // Start of the plain bytes not yet copied. Whole runs are appended at once, and only escapes
    // are decoded one by one.
    std::size_t run = r_.pos_;
    while (true) {
      const unsigned char c = scan_plain();
      // scan_plain returns 0 both at the end and for a real NUL byte in the text. The offset tells
      // them apart, so this check has to come before c is used.
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
      out.append(r_.text_.data() + run, r_.pos_ - run);
      ++r_.pos_;
      if (c == '"') break;
      if (c != '\\') return read_fail(r_.error_here("control character (\\u0000-\\u001F) found while parsing a string", ReadErrorKind::Syntax));
      if (auto e = escape(out); !e) return e;
      run = r_.pos_;
    }
    // One check over the decoded text covers the raw bytes of all runs.
    if (!is_valid_utf8(out)) return read_fail(r_.error_here("invalid unicode code point", ReadErrorKind::Syntax));
    return {};
  }

  // A skipped string: control characters and escape syntax are checked, the
  // code points are not (as for any value that is only scanned).
  ReadResult<void> skip_string() {
    while (true) {
      const unsigned char c = scan_plain();
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
      ++r_.pos_;
      if (c == '"') return {};
      if (c != '\\') return read_fail(r_.error_here("control character (\\u0000-\\u001F) found while parsing a string", ReadErrorKind::Syntax));
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
      switch (p_[r_.pos_++]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u': {
          std::uint16_t unit = 0;
          if (auto e = hex_escape(unit); !e) return e;
          break;
        }
        default:
          return read_fail(r_.error_here(kInvalidEscape, ReadErrorKind::Syntax));
      }
    }
  }

  // Consumes a scalar of the wrong type and describes it; arrays and objects
  // are not consumed. A syntax error on the way is returned instead.
  ReadError invalid_type(std::string_view expecting) {
    // Looks at the byte without skipping whitespace, so callers must have done that already.
    const int c = r_.pos_ < n_ ? p_[r_.pos_] : -1;
    std::string found;
    switch (c) {
      case 'n':
        ++r_.pos_;
        // A misspelt literal such as "nul" is reported as a syntax error, not as a wrong type.
        if (auto e = ident("ull"); !e) return e.error();
        found = "null";
        break;
      case 't':
        ++r_.pos_;
        if (auto e = ident("rue"); !e) return e.error();
        found = "boolean `true`";
        break;
      case 'f':
        ++r_.pos_;
        if (auto e = ident("alse"); !e) return e.error();
        found = "boolean `false`";
        break;
      case '"': {
        ++r_.pos_;
        std::string s;
        if (auto e = string(s); !e) return e.error();
        found = "string " + debug_quoted(s);
        break;
      }
      // The bracket stays unread, so the position given for a container is just before it, whereas
      // for a scalar it is just after the value.
      case '[': found = "sequence"; break;
      case '{': found = "map"; break;
      default:
        if (c == '-' || (c >= 0 && is_digit(static_cast<unsigned char>(c)))) {
          auto n = number();
          if (!n) return n.error();
          found = describe(*n);
          break;
        }
        if (c < 0) return r_.error_at_peek(kEofValue, ReadErrorKind::Syntax);
        return r_.error_at_peek("expected value", ReadErrorKind::Syntax);
    }
    return r_.error_here("invalid type: " + found + ", expected " + std::string(expecting), ReadErrorKind::InvalidType);
  }

  ReadResult<nlohmann::json> value();
  ReadResult<void> skip();

 private:
  // Advances over bytes that need no attention inside a string; returns the
  // byte it stopped at (unconsumed) or 0 at the end.
  unsigned char scan_plain() {
    // Goes eight bytes at a time while has_special finds nothing, then byte by byte to the exact
    // stop. The second loop also covers a tail shorter than eight bytes, so load8 does not read
    // past the text.
    std::size_t i = r_.pos_;
    while (n_ - i >= 8 && !has_special(load8(p_ + i))) i += 8;
    while (i < n_) {
      const unsigned char c = p_[i];
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    r_.pos_ = i;
    return i < n_ ? p_[i] : 0;
  }

  // Four hex digits after "\u". Fewer than four bytes left: end of string.
  ReadResult<void> hex_escape(std::uint16_t& unit) {
    if (n_ - r_.pos_ < 4) {
      // Moves to the end so that the error names the end of the text instead of the start of the
      // escape.
      r_.pos_ = n_;
      return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
    }
    int v = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(static_cast<char>(p_[r_.pos_ + k]));
      ok = ok && h >= 0;
      // Masking keeps the shift well defined after a bad digit; ok already remembers the failure.
      v = (v << 4) | (h & 0xF);
    }
    // All four bytes are consumed even when one is bad, so the error position is always just
    // behind the group.
    r_.pos_ += 4;
    if (!ok) return read_fail(r_.error_here(kInvalidEscape, ReadErrorKind::Syntax));
    unit = static_cast<std::uint16_t>(v);
    return {};
  }

  // One escape after its backslash.
  ReadResult<void> escape(std::string& out) {
    if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
    switch (p_[r_.pos_++]) {
      case '"': out.push_back('"'); return {};
      case '\\': out.push_back('\\'); return {};
      case '/': out.push_back('/'); return {};
      case 'b': out.push_back('\b'); return {};
      case 'f': out.push_back('\f'); return {};
      case 'n': out.push_back('\n'); return {};
      case 'r': out.push_back('\r'); return {};
      case 't': out.push_back('\t'); return {};
      case 'u': break;
      default: return read_fail(r_.error_here(kInvalidEscape, ReadErrorKind::Syntax));
    }
    std::uint16_t lead = 0;
    if (auto e = hex_escape(lead); !e) return e;
    if (lead >= 0xDC00 && lead <= 0xDFFF) return read_fail(r_.error_here("lone leading surrogate in hex escape", ReadErrorKind::Syntax));
    if (lead < 0xD800 || lead > 0xDBFF) {
      append_utf8(out, lead);
      return {};
    }
    // A leading surrogate must be followed by "\u" and a trailing one.
    for (char expected : {'\\', 'u'}) {
      if (r_.pos_ >= n_) return read_fail(r_.error_here(kEofString, ReadErrorKind::Syntax));
      if (p_[r_.pos_++] != expected) return read_fail(r_.error_here("unexpected end of hex escape", ReadErrorKind::Syntax));
    }
    std::uint16_t trail = 0;
    if (auto e = hex_escape(trail); !e) return e;
    if (trail < 0xDC00 || trail > 0xDFFF) return read_fail(r_.error_here("lone leading surrogate in hex escape", ReadErrorKind::Syntax));
    append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(lead - 0xD800) << 10) | (trail - 0xDC00)));
    return {};
  }

  // For a float that from_chars found out of range: whether the number text
  // from `start` to the current offset is at least 1 in magnitude (overflow)
  // rather than tiny (underflow to zero).
  bool magnitude_at_least_one(std::size_t start) const {
    std::size_t i = start;
    if (p_[i] == '-') ++i;
    long long digits_before_point = 0;  // from the first non-zero digit on
    long long zeros_after_point = 0;    // before the first non-zero digit
    bool nonzero = false, after_point = false;
    for (; i < r_.pos_ && p_[i] != 'e' && p_[i] != 'E'; ++i) {
      if (p_[i] == '.') {
        after_point = true;
      } else if (!nonzero && p_[i] == '0') {
        if (after_point) ++zeros_after_point;
      } else {
        nonzero = true;
        if (!after_point) ++digits_before_point;
      }
    }
    long long exp = 0;
    if (i < r_.pos_) {
      ++i;
      bool neg = false;
      if (p_[i] == '+' || p_[i] == '-') neg = p_[i++] == '-';
      // The cap keeps an exponent of any length from overflowing the counter and is still far
      // beyond what a double can hold.
      for (; i < r_.pos_; ++i) exp = std::min(exp * 10 + (p_[i] - '0'), 1'000'000'000'000LL);
      if (neg) exp = -exp;
    }
    // Power of ten when the number is written as 0.ddd with a non-zero first digit, so anything
    // above 0 means at least 1. "0.001e5" has two zeros after the point: -2 + 5 = 3, and the value
    // is 100. "1e-400" gives -399.
    const long long magnitude = (digits_before_point > 0 ? digits_before_point : -zeros_after_point) + exp;
    return nonzero && magnitude > 0;
  }

  Reader& r_;
  const unsigned char* p_;
  std::size_t n_;
};

// Builds a tree by calling itself for each element and member; enter() limits how deep that goes.
// Commas, closing brackets and the nesting count are left to has_next and next_key, so the tree
// follows the same syntax rules as step-by-step reading.
ReadResult<nlohmann::json> ReaderAccess::value() {
  const int c = skip_ws();
  switch (c) {
    case -1: return read_fail(r_.error_at_peek(kEofValue, ReadErrorKind::Syntax));
    case 'n':
      ++r_.pos_;
      if (auto e = ident("ull"); !e) return read_fail(e.error());
      return nlohmann::json(nullptr);
    case 't':
      ++r_.pos_;
      if (auto e = ident("rue"); !e) return read_fail(e.error());
      return nlohmann::json(true);
    case 'f':
      ++r_.pos_;
      if (auto e = ident("alse"); !e) return read_fail(e.error());
      return nlohmann::json(false);
    case '"': {
      ++r_.pos_;
      std::string s;
      if (auto e = string(s); !e) return read_fail(e.error());
      return nlohmann::json(std::move(s));
    }
    case '[': {
      if (auto e = enter(); !e) return read_fail(e.error());
      nlohmann::json array = nlohmann::json::array();
      while (true) {
        auto more = r_.has_next();
        if (!more) return read_fail(more.error());
        // has_next has already consumed the closing bracket and given back the nesting level.
        if (!*more) return array;
        auto element = value();
        if (!element) return element;
        array.push_back(std::move(*element));
      }
    }
    case '{': {
      if (auto e = enter(); !e) return read_fail(e.error());
      nlohmann::json object = nlohmann::json::object();
      while (true) {
        auto key = r_.next_key();
        if (!key) return read_fail(key.error());
        if (!*key) return object;
        auto member = value();
        if (!member) return member;
        object[std::move(**key)] = std::move(*member);  // a repeated key keeps the later value
      }
    }
    default:
      break;
  }
  if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
    auto n = number();
    if (!n) return read_fail(n.error());
    switch (n->type) {
      // Integers keep their signedness in the tree and do not pass through a double, so large ids
      // stay exact.
      case Number::Type::Unsigned: return nlohmann::json(n->u);
      case Number::Type::Signed: return nlohmann::json(n->i);
      case Number::Type::Float: break;
    }
    return nlohmann::json(n->f);
  }
  return read_fail(r_.error_at_peek("expected value", ReadErrorKind::Syntax));
}

// Iterative: the open containers are a byte stack on the heap, so hostile
// depth cannot exhaust the C stack. Mirrors the lenient scanner that skips
// unknown members: after a ',' a closing bracket is simply no value.
ReadResult<void> ReaderAccess::skip() {
  // Separate from the reader's depth count, so kRecursionLimit does not apply to skipped values.
  std::string open;  // '[' or '{' per open container
  while (true) {
    int c = skip_ws();
    bool opened = false;
    switch (c) {
      case -1: return read_fail(r_.error_at_peek(kEofValue, ReadErrorKind::Syntax));
      case 'n': ++r_.pos_; if (auto e = ident("ull"); !e) return e; break;
      case 't': ++r_.pos_; if (auto e = ident("rue"); !e) return e; break;
      case 'f': ++r_.pos_; if (auto e = ident("alse"); !e) return e; break;
      case '"': ++r_.pos_; if (auto e = skip_string(); !e) return e; break;
      case '[':
      case '{':
        ++r_.pos_;
        open.push_back(static_cast<char>(c));
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
          if (auto e = skip_number(); !e) return e;
          break;
        }
        return read_fail(r_.error_at_peek("expected value", ReadErrorKind::Syntax));
    }
    // No container is open, so the scalar just read was the whole value.
    if (open.empty()) return {};
    // A comma is allowed only after a value. For "[1,2]" it is refused right after '[' and
    // accepted after the 1.
    bool accept_comma = !opened;
    char frame = open.back();
    // Runs after each value or opening bracket. It closes as many containers as end here and stops
    // once another value is due.
    while (true) {
      c = skip_ws();
      if (c < 0) return read_fail(r_.error_at_peek(frame == '[' ? kEofList : kEofObject, ReadErrorKind::Syntax));
      if (c == ',' && accept_comma) {
        ++r_.pos_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++r_.pos_;
        open.pop_back();
        if (open.empty()) return {};
        frame = open.back();
        // The container just closed counts as a value of its parent, so a comma may follow.
        accept_comma = true;
        continue;
      }
      if (accept_comma) return read_fail(r_.error_at_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`", ReadErrorKind::Syntax));
      break;
    }
    // Inside an object the key and the colon are consumed here, so the outer loop always starts at
    // a value.
    if (frame == '{') {
      c = skip_ws();
      if (c < 0) return read_fail(r_.error_at_peek(kEofObject, ReadErrorKind::Syntax));
      if (c != '"') return read_fail(r_.error_at_peek("key must be a string", ReadErrorKind::Syntax));
      ++r_.pos_;
      if (auto e = skip_string(); !e) return e;
      c = skip_ws();
      if (c < 0) return read_fail(r_.error_at_peek(kEofObject, ReadErrorKind::Syntax));
      if (c != ':') return read_fail(r_.error_at_peek("expected `:`", ReadErrorKind::Syntax));
      ++r_.pos_;
    }
  }
}

// --- Reader ----------------------------------------------------------------

Reader::Reader(std::string_view text) : text_(text) {}

ReadError Reader::error_at(std::size_t offset, std::string message, ReadErrorKind kind) const {
  offset = std::min(offset, text_.size());
  const std::string_view head = text_.substr(0, offset);
  const std::size_t nl = head.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.begin() + line_start, '\n'));
  return ReadError{std::move(message), 1 + lines, offset - line_start, kind};
}

// For errors found after consuming the offending byte: the offset then equals that byte's column
// counted from 1.
ReadError Reader::error_here(std::string message, ReadErrorKind kind) const {
  return error_at(pos_, std::move(message), kind);
}

ReadError Reader::error_at_peek(std::string message, ReadErrorKind kind) const {
  // For errors found while the offending byte is still unread: one further gives its column, held
  // at the end of the text.
  return error_at(std::min(pos_ + 1, text_.size()), std::move(message), kind);
}

std::string Reader::missing_field_message(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string Reader::duplicate_field_message(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

// Judges by the first byte only, so "nul" still answers Null and the following read reports the
// error. Whitespace is consumed, the value is not.
ReadResult<ValueKind> Reader::peek_kind() {
  const int c = ReaderAccess(*this).skip_ws();
  switch (c) {
    case -1: return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
    case 'n': return ValueKind::Null;
    case 't':
    case 'f': return ValueKind::Bool;
    case '"': return ValueKind::String;
    case '[': return ValueKind::Array;
    case '{': return ValueKind::Object;
    default: break;
  }
  if (c == '-' || is_digit(static_cast<unsigned char>(c))) return ValueKind::Number;
  return read_fail(error_at_peek("expected value", ReadErrorKind::Syntax));
}

ReadResult<bool> Reader::take_null() {
  ReaderAccess a(*this);
  // The end of the text also answers false, which leaves the error to the read that follows.
  if (a.skip_ws() != 'n') return false;
  ++pos_;
  if (auto e = a.ident("ull"); !e) return read_fail(e.error());
  return true;
}

ReadResult<std::string> Reader::read_string(std::string_view expecting) {
  ReaderAccess a(*this);
  const int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != '"') return read_fail(a.invalid_type(expecting));
  ++pos_;
  std::string out;
  if (auto e = a.string(out); !e) return read_fail(e.error());
  return out;
}

ReadResult<bool> Reader::read_bool(std::string_view expecting) {
  ReaderAccess a(*this);
  const int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != 't' && c != 'f') return read_fail(a.invalid_type(expecting));
  ++pos_;
  if (auto e = a.ident(c == 't' ? "rue" : "alse"); !e) return read_fail(e.error());
  return c == 't';
}

ReadResult<Number> Reader::read_number(std::string_view expecting) {
  ReaderAccess a(*this);
  const int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != '-' && !is_digit(static_cast<unsigned char>(c))) return read_fail(a.invalid_type(expecting));
  // The number comes back in the type its text gave it; range and type rules belong to the
  // callers.
  return a.number();
}

ReadResult<double> Reader::read_f64(std::string_view expecting) {
  auto n = read_number(expecting);
  if (!n) return read_fail(n.error());
  switch (n->type) {
    // Integers are accepted as well; beyond 2^53 they may be rounded to the nearest double.
    case Number::Type::Unsigned: return static_cast<double>(n->u);
    case Number::Type::Signed: return static_cast<double>(n->i);
    case Number::Type::Float: break;
  }
  return n->f;
}

namespace {

// An integer of type T: floats are the wrong type, integers outside T's
// range the wrong value (both reported after the number).
template <class T>
ReadResult<T> read_integer(Reader& reader, std::string_view expecting) {
  auto n = reader.read_number(expecting);
  if (!n) return read_fail(n.error());
  const std::string tail = ", expected " + std::string(expecting);
  switch (n->type) {
    case Number::Type::Unsigned:
      // For a std::uint8_t, 255 passes and 256 is an invalid value.
      if (n->u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n->u);
      return read_fail(reader.error_here("invalid value: " + describe(*n) + tail, ReadErrorKind::InvalidValue));
    case Number::Type::Signed:
      // number() uses Signed only for negative values, so an unsigned T refuses them all and a
      // signed T needs just the lower bound.
      if constexpr (std::is_signed_v<T>) {
        if (n->i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(n->i);
      }
      return read_fail(reader.error_here("invalid value: " + describe(*n) + tail, ReadErrorKind::InvalidValue));
    case Number::Type::Float: break;
  }
  // This also catches "-0" and integers beyond u64 such as 18446744073709551616, because number()
  // delivers those as floats.
  return read_fail(reader.error_here("invalid type: " + describe(*n) + tail, ReadErrorKind::InvalidType));
}

}  // namespace

ReadResult<std::uint64_t> Reader::read_u64(std::string_view expecting) {
  return read_integer<std::uint64_t>(*this, expecting);
}
ReadResult<std::uint32_t> Reader::read_u32(std::string_view expecting) {
  return read_integer<std::uint32_t>(*this, expecting);
}
ReadResult<std::uint16_t> Reader::read_u16(std::string_view expecting) {
  return read_integer<std::uint16_t>(*this, expecting);
}
ReadResult<std::uint8_t> Reader::read_u8(std::string_view expecting) {
  return read_integer<std::uint8_t>(*this, expecting);
}
ReadResult<std::int64_t> Reader::read_i64(std::string_view expecting) {
  return read_integer<std::int64_t>(*this, expecting);
}
ReadResult<std::int32_t> Reader::read_i32(std::string_view expecting) {
  return read_integer<std::int32_t>(*this, expecting);
}

namespace {

// Answers the index in the given list, so callers depend on the order in which they pass the
// values. Comparison is exact, including case.
ReadResult<std::size_t> read_variant_of(Reader& reader, const std::string_view* values, std::size_t count) {
  const auto kind = reader.peek_kind();
  if (!kind) return read_fail(kind.error());
  // A value that is no string is reported as a syntax error at its first byte and is not consumed,
  // unlike in read_string.
  if (*kind != ValueKind::String) return read_fail(reader.error_at_peek("expected value", ReadErrorKind::Syntax));
  auto s = reader.read_string();
  if (!s) return read_fail(s.error());
  for (std::size_t i = 0; i < count; ++i) {
    if (values[i] == *s) return i;
  }
  return read_fail(reader.unknown_variant(*s, one_of(values, count)));
}

}  // namespace

ReadResult<std::size_t> Reader::read_variant(std::initializer_list<std::string_view> values) {
  // The elements of an initializer_list lie next to each other, so its begin pointer works like an
  // array.
  return read_variant_of(*this, values.begin(), values.size());
}

ReadResult<std::size_t> Reader::read_variant(const std::vector<std::string_view>& values) {
  return read_variant_of(*this, values.data(), values.size());
}

ReadResult<void> Reader::begin_object(std::string_view expecting) {
  ReaderAccess a(*this);
  const int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != '{') return read_fail(a.invalid_type(expecting));
  return a.enter();
}

// Returns the next key with the offset behind the colon, or an empty optional once the object is
// closed. The caller must read or skip exactly one value after each key, because the next call
// expects a comma or '}' there.
ReadResult<std::optional<std::string>> Reader::next_key() {
  ReaderAccess a(*this);
  // Asked before anything is consumed, since after the comma the text no longer shows whether a
  // member came first.
  const bool first = a.at_container_start();
  int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofObject, ReadErrorKind::Syntax));
  if (c == '}') {
    a.leave();
    return std::optional<std::string>();
  }
  if (!first) {
    if (c != ',') return read_fail(error_at_peek("expected `,` or `}`", ReadErrorKind::Syntax));
    ++pos_;
    c = a.skip_ws();
  }
  // An empty object has returned above, so a '}' here can only follow a comma.
  if (c == '}') return read_fail(error_at_peek("trailing comma", ReadErrorKind::Syntax));
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != '"') return read_fail(error_at_peek("key must be a string", ReadErrorKind::Syntax));
  ++pos_;
  std::string key;
  if (auto e = a.string(key); !e) return read_fail(e.error());
  c = a.skip_ws();
  // Recorded after the whitespace behind the key and before the colon is consumed.
  key_end_ = pos_;
  if (c < 0) return read_fail(error_at_peek(kEofObject, ReadErrorKind::Syntax));
  if (c != ':') return read_fail(error_at_peek("expected `:`", ReadErrorKind::Syntax));
  ++pos_;
  return std::optional<std::string>(std::move(key));
}

ReadResult<void> Reader::begin_array(std::string_view expecting) {
  ReaderAccess a(*this);
  const int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  if (c != '[') return read_fail(a.invalid_type(expecting));
  return a.enter();
}

// Consumes the comma between elements but not the element, so it must be called exactly once per
// element. A second call would meet the element where it expects a comma.
ReadResult<bool> Reader::has_next() {
  ReaderAccess a(*this);
  const bool first = a.at_container_start();
  int c = a.skip_ws();
  if (c < 0) return read_fail(error_at_peek(kEofList, ReadErrorKind::Syntax));
  if (c == ']') {
    a.leave();
    return false;
  }
  // "[,1]" also gets true here; reading the element then fails at the comma.
  if (first) return true;
  if (c != ',') return read_fail(error_at_peek("expected `,` or `]`", ReadErrorKind::Syntax));
  ++pos_;
  c = a.skip_ws();
  if (c == ']') return read_fail(error_at_peek("trailing comma", ReadErrorKind::Syntax));
  if (c < 0) return read_fail(error_at_peek(kEofValue, ReadErrorKind::Syntax));
  return true;
}

ReadResult<void> Reader::skip_value() { return ReaderAccess(*this).skip(); }

ReadResult<nlohmann::json> Reader::read_value() { return ReaderAccess(*this).value(); }

ReadResult<void> Reader::finish() {
  // Whitespace may follow the document, but no other byte.
  if (ReaderAccess(*this).skip_ws() >= 0) return read_fail(error_at_peek("trailing characters", ReadErrorKind::Syntax));
  return {};
}

ReadResult<nlohmann::json> parse_value(std::string_view text) {
  return read_document(text, [](Reader& reader) { return reader.read_value(); });
}

// --- Fields ----------------------------------------------------------------

Fields::Fields(std::initializer_list<std::string_view> names) : names_(names), seen_(names.size(), false) {}

// Answers the position of the key in the list given to the constructor, which callers use to pick
// the field. An unknown key is not an error and gives an empty optional, so the caller decides
// what happens to its value; repeats of unknown keys are not noticed.
ReadResult<std::optional<std::size_t>> Fields::take(const Reader& reader, std::string_view key) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] != key) continue;
    if (seen_[i]) return read_fail(reader.duplicate_field(key));
    // Marked as soon as the key is seen, before its value has been read.
    seen_[i] = true;
    return std::optional<std::size_t>(i);
  }
  return std::optional<std::size_t>();
}

// Walks the declared names, not `required`, so with several fields missing the one declared first
// is reported.
ReadResult<void> Fields::require(const Reader& reader, std::initializer_list<std::size_t> required) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (seen_[i]) continue;
    if (std::find(required.begin(), required.end(), i) != required.end()) {
      return read_fail(reader.missing_field(names_[i]));
    }
  }
  return {};
}

// To be called after the object has been read to its end; before that, fields still to come would
// count as missing.
ReadResult<void> Fields::require_all(const Reader& reader) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!seen_[i]) return read_fail(reader.missing_field(names_[i]));
  }
  return {};
}

ReadResult<std::string> read_one_text(Reader& reader, std::string_view expecting, std::string_view key) {
  std::string text;
  Fields fields({key});
  // The index passed to the callback is ignored because only one name is known.
  auto done = read_members(reader, expecting, fields, [&](std::size_t) -> ReadResult<void> {
    auto value = reader.read_string();
    if (!value) return read_fail(value.error());
    text = std::move(*value);
    return {};
  });
  if (!done) return read_fail(done.error());
  // Tells a missing member apart from one that holds an empty string, which `text` alone could not
  // show.
  if (auto ok = fields.require_all(reader); !ok) return read_fail(ok.error());
  return text;
}

}  // namespace veltro::json
