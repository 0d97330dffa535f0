/*
 * Parses, prints and orders semantic versions. Parser walks the text once from left to right with
 * a single cursor: three numbers, then an optional pre-release part, then optional build metadata;
 * its helpers advance that cursor, and the first error ends the parse with a message. The ordering
 * relies on a rule the parser enforces, that numeric pre-release identifiers have no leading
 * zeros.
 */
#include "util/semver.hpp"

#include <limits>

namespace veltro {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string quoted(char c) { return std::string("'") + c + "'"; }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  tl::expected<SemVer, std::string> parse() {
    if (s_.empty()) return tl::unexpected(std::string("empty string, expected a semver version"));
    SemVer v;
    auto major = number("major");
    if (!major) return tl::unexpected(major.error());
    v.major = *major;
    if (auto dot = expect_dot("major"); !dot) return tl::unexpected(dot.error());
    auto minor = number("minor");
    if (!minor) return tl::unexpected(minor.error());
    v.minor = *minor;
    if (auto dot = expect_dot("minor"); !dot) return tl::unexpected(dot.error());
    auto patch = number("patch");
    if (!patch) return tl::unexpected(patch.error());
    v.patch = *patch;

    if (pos_ < s_.size() && s_[pos_] == '-') {
      ++pos_;
      auto pre = identifiers("pre-release", true);
      if (!pre) return tl::unexpected(pre.error());
      v.pre = std::move(*pre);
    }
    if (pos_ < s_.size() && s_[pos_] == '+') {
      ++pos_;
      // Build metadata is kept as one string, dots included, so the returned list serves only as a
      // syntax check and the text is cut from the input.
      const std::size_t start = pos_;
      auto build = identifiers("build metadata", false);
      if (!build) return tl::unexpected(build.error());
      v.build = std::string(s_.substr(start, pos_ - start));
    }
    if (pos_ < s_.size()) {
      const char* after = v.build.empty() && v.pre.empty() ? "after patch version number" :
                          v.build.empty() ? "after pre-release identifier" : "after build metadata";
      return tl::unexpected("unexpected character " + quoted(s_[pos_]) + " " + after);
    }
    return v;
  }

 private:
  tl::expected<std::uint64_t, std::string> number(const char* what) {
    const std::string name = std::string(what) + " version number";
    if (pos_ >= s_.size()) return tl::unexpected("unexpected end of input while parsing " + name);
    if (!is_digit(s_[pos_])) {
      return tl::unexpected("unexpected character " + quoted(s_[pos_]) + " while parsing " + name);
    }
    // A lone "0" passes; "01" is refused before any digit is consumed.
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
      return tl::unexpected("invalid leading zero in " + name);
    }
    std::uint64_t value = 0;
    while (pos_ < s_.size() && is_digit(s_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(s_[pos_] - '0');
      // Tests before multiplying, so value never wraps. With value 1844674407370955161 a next
      // digit 5 still fits (the u64 maximum), while 6 lowers the bound to 1844674407370955160 and
      // is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return tl::unexpected("value of " + name + " exceeds u64::MAX");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    return value;
  }

  tl::expected<void, std::string> expect_dot(const char* after) {
    if (pos_ >= s_.size()) {
      const char* next = std::string_view(after) == "major" ? "minor" : "patch";
      return tl::unexpected(std::string("unexpected end of input while parsing ") + next + " version number");
    }
    if (s_[pos_] != '.') {
      return tl::unexpected("unexpected character " + quoted(s_[pos_]) + " after " + after + " version number");
    }
    ++pos_;
    return {};
  }

  // Reads dot-separated segments and leaves the cursor on the first character that belongs to
  // neither a segment nor a dot. A trailing dot, as in "1.0.0-a.", leads to an empty segment and
  // an error.
  tl::expected<std::vector<std::string>, std::string> identifiers(const char* what, bool numeric_rules) {
    std::vector<std::string> out;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < s_.size() && is_ident_char(s_[pos_])) ++pos_;
      std::string_view ident = s_.substr(start, pos_ - start);
      if (ident.empty()) return tl::unexpected(std::string("empty identifier segment in ") + what);
      // With numeric_rules, "01" is refused but "0" and "01a" pass; build metadata may hold "001".
      if (numeric_rules && ident.size() > 1 && ident[0] == '0' &&
          ident.find_first_not_of("0123456789") == std::string_view::npos) {
        return tl::unexpected(std::string("invalid leading zero in ") + what + " identifier");
      }
      out.emplace_back(ident);
      if (pos_ < s_.size() && s_[pos_] == '.') {
        ++pos_;
        continue;
      }
      return out;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Without leading zeros the longer number is the larger, so "9" sorts before "10", and numbers
    // too long for any integer type compare correctly. Equal lengths compare digit by digit.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: "1" comes before "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

// Build metadata takes no part here: 1.0.0+a and 1.0.0+b order as equal.
std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its own pre-releases, so 1.0.0-rc.1 comes before 1.0.0.
  if (pre.empty() || other.pre.empty()) {
    if (pre.empty() && other.pre.empty()) return std::strong_ordering::equal;
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i) {
    if (auto c = compare_identifier(pre[i], other.pre[i]); c != 0) return c;
  }
  // All shared identifiers were equal, so the longer list wins: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return pre.size() <=> other.pre.size();
}

tl::expected<SemVer, std::string> parse_semver(std::string_view text) { return Parser(text).parse(); }

}  // namespace veltro
