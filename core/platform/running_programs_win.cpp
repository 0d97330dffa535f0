// The process list on Windows: the Toolhelp snapshot, with the full image path
// of each process queried with the least access right that allows it.
// Protected and vanished processes cannot be opened and are left out.

#ifdef _WIN32

#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "platform/running_programs.hpp"

namespace veltro::platform {

namespace fs = std::filesystem;

std::vector<fs::path> running_executables() {
  std::vector<fs::path> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::wstring buffer(32768, L'\0');
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process == nullptr) continue;
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size) && size > 0) {
      out.emplace_back(std::wstring(buffer.data(), size));
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return out;
}

}  // namespace veltro::platform

#endif  // _WIN32
