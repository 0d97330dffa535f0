// Built only for Windows.
#ifdef _WIN32

#include <windows.h>

#include "platform/win_text.hpp"

namespace veltro::platform {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills the buffer. Passing the length means the
  // view needs no terminator and none is counted.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void append_quoted(std::wstring& cmd, const std::wstring& arg) {
  if (!cmd.empty()) cmd.push_back(L' ');
  // An empty argument has to take the quoted path, or it would disappear from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there n of them become 2n+1, the last one
    // escaping the quote. Elsewhere they are written unchanged.
    cmd.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    cmd.push_back(c);
  }
  cmd.append(backslashes * 2, L'\\');
  cmd.push_back(L'"');
}

}  // namespace veltro::platform

#endif
