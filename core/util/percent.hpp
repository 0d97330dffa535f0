#pragma once

// Percent-decoding of values that arrive URL-encoded: request paths, dropped
// file URIs, encoded header values, host names.

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace veltro {

enum class PercentDecodeError : std::uint8_t {
  TruncatedEscape,  // a "%" with fewer than two bytes after it
  BadEscape,        // a "%" not followed by two hex digits
  NulByte,          // the decoded bytes hold a NUL
  InvalidUtf8,      // the decoded bytes are not strict UTF-8 (text only)
};

// Each "%XX" (two hex digits, either case) replaced by its byte, every other
// byte kept ("+" stays "+"). A NUL is refused: the result ends up as a file
// name, a header value or a host, where a NUL would cut it short.
tl::expected<std::string, PercentDecodeError> percent_decode_bytes(std::string_view text);

// The same for values that must be text: the result is strict UTF-8 too.
tl::expected<std::string, PercentDecodeError> percent_decode_text(std::string_view text);

}  // namespace veltro
