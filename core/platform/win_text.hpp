#pragma once

// UTF-8 and UTF-16 conversion and command-line quoting for the Win32 calls.
// Windows only.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace veltro::platform {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// Appends one argument to a command line, space-separated and quoted by the
// rules CommandLineToArgvW reads back.
void append_quoted(std::wstring& cmd, const std::wstring& arg);

}  // namespace veltro::platform

#endif
