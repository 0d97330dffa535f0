#pragma once

// Text helpers for turning system values into UTF-8 shown to users.

#include <filesystem>
#include <string>
#include <string_view>

namespace veltro {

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

}  // namespace veltro
