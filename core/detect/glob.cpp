#include "detect/glob.hpp"

#include <algorithm>
#include <cstdint>

namespace veltro {

namespace {

// Decodes UTF-8; a byte that starts no valid sequence stands for itself, so
// odd names still match "*" and "?".
std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The leading bits give the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool valid = len > 0 && i + len <= text.size();
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c >> 6) != 2) valid = false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
      // 0xE9, one character for "?".
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      out.push_back(0xDC00 + b);  // lone surrogate: never equal to a decoded character
      // Only the offending byte is consumed, so decoding picks up again at the very next one.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Expands the braces of `p` from position `pos` into full alternatives.
// Returns false for unbalanced braces.
bool expand(const std::u32string& p, std::vector<std::u32string>& out) {
  // Find the first top-level "{" that is not escaped and not inside a class.
  std::size_t open = std::u32string::npos;
  // Braces inside a class are ordinary members, so "[{]" opens no alternatives.
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == U'\\') {
      ++i;
      continue;
    }
    if (in_class) {
      if (p[i] == U']') in_class = false;
      continue;
    }
    if (p[i] == U'[') {
      in_class = true;
      // A "]" right after "[" (or "[!") belongs to the class.
      if (i + 1 < p.size() && (p[i + 1] == U'!' || p[i + 1] == U'^')) ++i;
      // Stepping over this "]" keeps the loop from ending the class too early.
      if (i + 1 < p.size() && p[i + 1] == U']') ++i;
      continue;
    }
    // A "}" met before any "{" has no partner. One behind a complete group is caught here as well,
    // when the recursion scans the joined text.
    if (p[i] == U'}') return false;
    if (p[i] == U'{') {
      open = i;
      break;
    }
  }
  // Nothing left to expand: the pattern is a finished alternative. A class still open at this
  // point is left for class_problem to report.
  if (open == std::u32string::npos) {
    out.push_back(p);
    return true;
  }
  int depth = 0;
  std::vector<std::u32string> parts;
  std::u32string current;
  std::size_t close = std::u32string::npos;
  for (std::size_t i = open + 1; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'\\' && i + 1 < p.size()) {
      // The backslash is kept with its character, since the recursive call and the matcher both
      // need to see the escape.
      current.push_back(c);
      current.push_back(p[++i]);
      continue;
    }
    if (c == U'{') ++depth;
    if (c == U'}') {
      if (depth == 0) {
        close = i;
        break;
      }
      --depth;
    }
    // Only commas at depth 0 separate; those of a nested group stay in the part and are split when
    // the recursion reaches that group.
    if (c == U',' && depth == 0) {
      parts.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(c);
  }
  if (close == std::u32string::npos) return false;
  parts.push_back(std::move(current));
  const std::u32string head = p.substr(0, open);
  const std::u32string tail = p.substr(close + 1);
  for (const auto& part : parts) {
    // Replaces the first group and expands the rest again: "a{b,c}{d,e}" becomes "ab{d,e}" and
    // "ac{d,e}", then abd, abe, acd and ace.
    if (!expand(head + part + tail, out)) return false;
  }
  return true;
}

// Why the classes and escapes of an expanded pattern do not close, or null.
const char* class_problem(const std::u32string& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == U'\\') {
      if (i + 1 >= p.size()) return "\\ am Ende des Musters";
      ++i;
      continue;
    }
    if (p[i] != U'[') continue;
    std::size_t j = i + 1;
    if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) ++j;
    if (j < p.size() && p[j] == U']') ++j;
    while (j < p.size() && p[j] != U']') ++j;
    if (j >= p.size()) return "[ ohne schließende ]";
    i = j;
  }
  return nullptr;
}

// Adds the forms in which each unescaped "**/" that starts the pattern or
// follows a "/" matches no folder.
void add_empty_double_star_forms(std::vector<std::u32string>& alternatives) {
  for (std::size_t k = 0; k < alternatives.size(); ++k) {
    const std::u32string p = alternatives[k];  // copy: the vector may grow
    for (std::size_t i = 0; i + 2 < p.size(); ++i) {
      if (p[i] == U'\\') {
        ++i;
        continue;
      }
      const bool at_start = i == 0 || p[i - 1] == U'/';
      if (!at_start || p[i] != U'*' || p[i + 1] != U'*' || p[i + 2] != U'/') continue;
      std::u32string shorter = p.substr(0, i) + p.substr(i + 3);
      // Different removals can lead to the same text, so a form already in the list is not added
      // twice.
      if (std::find(alternatives.begin(), alternatives.end(), shorter) == alternatives.end()) {
        alternatives.push_back(std::move(shorter));
      }
    }
  }
}

// Matches the class starting at p[pi] == '['; sets `next` past its "]".
bool class_matches(const std::u32string& p, std::size_t pi, char32_t c, std::size_t& next) {
  std::size_t j = pi + 1;
  bool negate = false;
  if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
    negate = true;
    ++j;
  }
  bool hit = false;
  bool first = true;
  while (j < p.size() && (first || p[j] != U']')) {
    first = false;
    char32_t lo = p[j];
    // A "-" right before the closing "]" is a plain member: "[a-]" matches "a" or "-", while
    // "[a-c]" also takes "b".
    if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
      const char32_t hi = p[j + 2];
      if (lo <= c && c <= hi) hit = true;
      j += 3;
    } else {
      if (lo == c) hit = true;
      ++j;
    }
  }
  next = j + 1;
  // Negation flips the result: for "[!a-c]" and "d" there is no hit, so the class matches.
  return hit != negate;
}

bool match_at(const std::u32string& p, std::size_t pi, const std::u32string& s, std::size_t si) {
  // Iterative with one backtrack point per "*", the usual wildcard scheme.
  std::size_t star_p = std::u32string::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      const char32_t c = p[pi];
      if (c == U'*') {
        // Remembers where the star stands and first lets it match nothing. A later star overwrites
        // the earlier one, whose span need not be reconsidered.
        star_p = pi++;
        star_s = si;
        continue;
      }
      if (c == U'?') {
        ++pi;
        ++si;
        continue;
      }
      if (c == U'[') {
        std::size_t next = 0;
        if (class_matches(p, pi, s[si], next)) {
          pi = next;
          ++si;
          continue;
        }
      } else {
        char32_t literal = c;
        std::size_t step = 1;
        if (c == U'\\' && pi + 1 < p.size()) {
          literal = p[pi + 1];
          step = 2;
        }
        if (literal == s[si]) {
          pi += step;
          ++si;
          continue;
        }
      }
    }
    // A mismatch is final without a star to fall back on.
    if (star_p == std::u32string::npos) return false;
    pi = star_p + 1;
    // The last star swallows one more character and the rest of the pattern is tried again. "a*bc"
    // on "abbc" fails at the second "b", then succeeds with the star holding the first.
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // The name is used up, so the pattern matches only if nothing but stars was left.
  return pi == p.size();
}

}  // namespace

// Drops the error text of parse for callers that only need to know whether the pattern compiles.
std::optional<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  auto parsed = parse(pattern);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

tl::expected<GlobPattern, std::string> GlobPattern::parse(std::string_view pattern) {
  const std::u32string p = decode(pattern);
  GlobPattern out;
  if (!expand(p, out.alternatives_)) return tl::unexpected(std::string("{ und } passen nicht zusammen"));
  for (const auto& alt : out.alternatives_) {
    if (const char* problem = class_problem(alt)) return tl::unexpected(std::string(problem));
  }
  // Runs after the checks, so it works on well-formed alternatives only.
  add_empty_double_star_forms(out.alternatives_);
  return out;
}

bool GlobPattern::matches(std::string_view name) const {
  const std::u32string s = decode(name);
  for (const auto& alt : alternatives_) {
    if (match_at(alt, 0, s, 0)) return true;
  }
  return false;
}

// Only "*" and "?" count: a component such as "[ab]" or "{a,b}" answers false.
bool has_glob_chars(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

}  // namespace veltro
