/*
 * Checks, repairs and builds UTF-8 at the byte level, with ASCII-only case, hex and quoting
 * helpers beside it. One routine, utf8_sequence_length, decides what is valid for both the checker
 * and the repairer, so the two agree on what counts as a fault. Trimming works from its own
 * white-space byte patterns and does not validate the rest of the text.
 */
#include "util/text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "platform/win_text.hpp"
#endif

namespace veltro {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid
// (overlong, a surrogate, above U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char c = p[i];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could only begin overlong two-byte forms and F5 upwards would pass U+10FFFF, so
  // neither is accepted as a first byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // Four first bytes narrow the range of the second: E0 needs at least A0 and F0 at least 90 to
    // exclude overlong forms, ED stops at 9F before the surrogates, and F4 stops at 8F to stay
    // within U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so p[i + 1] is read only when the whole sequence fits. E2 82 at
  // the end of a text has 2 bytes left where 3 are needed and gives 0.
  if (s.size() - i < len || p[i + 1] < lo || p[i + 1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
  }
  return len;
}

std::uint64_t load8(const unsigned char* p) {
  std::uint64_t v;
  // Copied because p may have any alignment. The byte order of the result does not matter to a
  // caller that only tests the high bit of each byte.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Length of the white-space character at the start of `t` in its shortest
// UTF-8 form, or 0: ASCII white space plus U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t leading_space(std::string_view t) {
  if (t.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(t[0]);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0d)) return 1;
  if (t.size() >= 2 && c0 == 0xc2 &&
      (static_cast<unsigned char>(t[1]) == 0x85 || static_cast<unsigned char>(t[1]) == 0xa0))
    return 2;
  if (t.size() >= 3) {
    const auto c1 = static_cast<unsigned char>(t[1]), c2 = static_cast<unsigned char>(t[2]);
    if (c0 == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;
    if (c0 == 0xe2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8a) || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf))
      return 3;
    if (c0 == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;
    if (c0 == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;
  }
  return 0;
}

// Tries suffixes of one, two and three bytes and accepts one only if a white-space character fills
// it exactly. For a text ending in E3 80 80, the suffixes 80 and 80 80 give no match and the third
// gives 3.
std::size_t trailing_space(std::string_view t) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (t.size() >= n && leading_space(t.substr(t.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the JSON reader runs every string through here.
    if (n - i >= 8 && (load8(p + i) & kHighs) == 0) {
      i += 8;
      continue;
    }
    const std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Steps over a single byte, so a cut-off E2 82 becomes two replacement characters and a
      // valid character right after a bad byte is still found.
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch: its top 4 bits give E2, the middle 6 give 82 and the low 6 give
    // AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

#ifdef _WIN32
// Windows paths are UTF-16; the conversion puts U+FFFD for unpaired surrogates.
std::string path_text(const std::filesystem::path& path) { return platform::narrow(path.native()); }
#else
std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }
#endif

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The result is a view into the caller's storage and must not outlive it. A text of white space
// alone ends up empty, which also stops both loops.
std::string_view trim_unicode_space(std::string_view text) {
  while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace veltro
