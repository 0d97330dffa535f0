// Windows error codes with the system's messages. Built only for Windows.
#ifdef _WIN32

#include <windows.h>

#include "error/os_error.hpp"
#include "platform/win_text.hpp"

namespace veltro {

OsError OsError::from_windows(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 && text != nullptr ? platform::narrow(std::wstring_view(text, length)) : "unknown error";
  if (text != nullptr) LocalFree(text);
  // The system's messages end in a line break.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return from_windows(static_cast<int>(code), std::move(message));
}

OsError OsError::last_windows() { return from_windows(static_cast<unsigned long>(GetLastError())); }

}  // namespace veltro

#endif  // _WIN32
