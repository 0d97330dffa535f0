#pragma once

// Small byte-level text helpers shared across the tree: UTF-8 checks and
// repair for values shown to users, ASCII case, hex digits and trimming.

#include <filesystem>
#include <string>
#include <string_view>

namespace veltro {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The text with every byte that does not belong to a valid UTF-8 sequence
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of one code point (below 0x110000; surrogates
// are not checked).
void append_utf8(std::string& out, char32_t cp);

// A path as UTF-8 text (invalid sequences become U+FFFD).
std::string path_text(const std::filesystem::path& path);

// A text in double quotes with backslash, double quote and control characters
// escaped by a backslash, the way diagnostics show texts and paths.
std::string debug_quote(std::string_view text);

// The value of one hex digit (either case), or -1 for any other byte.
int hex_value(char c);

// "A".."Z" lower-cased; every other byte, UTF-8 included, is kept.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal after ascii_lower: bytes from 0x80 up must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

// The text without Unicode white space (the White_Space property) at either
// end; bytes that are not valid UTF-8 are kept, so are overlong forms of
// white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace veltro
