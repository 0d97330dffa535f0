#pragma once

// Phrases of the English messages the archive, ZIP, compression and image
// libraries write. None of them may reach a text the user reads.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace veltro::test {

inline bool has_library_english(std::string_view text) {
  static constexpr std::array<std::string_view, 18> kPhrases = {
      "invalid", "unknown",   "incorrect", "error",           "damaged",  "truncated",    "unexpected",
      "not a ",  "malformed", "premature", "failed",          "header",   "crc",          "compressed data",
      "document", "no such",  "too far",   "end of file"};
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::any_of(kPhrases.begin(), kPhrases.end(),
                     [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
}

}  // namespace veltro::test
