/*
 * Decodes in one pass over the input and stops at the first malformed escape; the text variant
 * runs the byte decoder first and then checks its result as UTF-8.
 */
#include "util/percent.hpp"

#include "util/text.hpp"

namespace veltro {

tl::expected<std::string, PercentDecodeError> percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (text.size() - i < 3) return tl::unexpected(PercentDecodeError::TruncatedEscape);
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return tl::unexpected(PercentDecodeError::BadEscape);
    // "%2F" gives 2 * 16 + 15 = 47, the slash. The loop's own increment steps over the third
    // character.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Checked on the output, so a raw NUL is refused as well as "%00".
  if (out.find('\0') != std::string::npos) return tl::unexpected(PercentDecodeError::NulByte);
  return out;
}

tl::expected<std::string, PercentDecodeError> percent_decode_text(std::string_view text) {
  auto bytes = percent_decode_bytes(text);
  if (bytes && !is_valid_utf8(*bytes)) return tl::unexpected(PercentDecodeError::InvalidUtf8);
  return bytes;
}

}  // namespace veltro
