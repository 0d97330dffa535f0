#pragma once

// Shell-style patterns matched against one whole file name: "*" any run of
// characters, "?" one character, "[abc]", "[a-z]", "[!x]" (or "[^x]") classes,
// "{a,b}" alternatives (nested allowed) and "\" to take the next character
// literally. Case-sensitive; characters are UTF-8 code points. Matched against
// a relative path, "*" and "?" cross "/" too, and "**/" also stands for no
// folder at all ("**/a.exe" matches "a.exe" as well as "bin/a.exe").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace veltro {

class GlobPattern {
 public:
  // None for a pattern that does not compile: an unclosed "[" or "{", a stray
  // "}", or a trailing "\".
  static std::optional<GlobPattern> compile(std::string_view pattern);
  // The same, with a short German description of why a pattern does not compile.
  static tl::expected<GlobPattern, std::string> parse(std::string_view pattern);

  bool matches(std::string_view name) const;

 private:
  std::vector<std::u32string> alternatives_;  // braces expanded
};

// True when the text holds a character that makes a path component a pattern.
bool has_glob_chars(std::string_view component);

}  // namespace veltro
