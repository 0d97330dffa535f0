// Detached start on Windows: no console, a process group of its own, null
// standard streams; the handles are released at once, nothing is tracked.

#ifdef _WIN32

#include <windows.h>

#include "launch/launch.hpp"
#include "platform/child_handles_win.hpp"
#include "platform/win_text.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using platform::append_quoted;
using platform::narrow;
using platform::widen;

}  // namespace

std::vector<std::pair<std::string, std::string>> process_environment() {
  std::vector<std::pair<std::string, std::string>> out;
  LPWCH env = GetEnvironmentStringsW();
  for (LPWCH p = env; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
    std::wstring_view entry(p);
    const auto eq = entry.find(L'=', 1);
    if (eq == std::wstring_view::npos) continue;
    out.emplace_back(narrow(entry.substr(0, eq)), narrow(entry.substr(eq + 1)));
  }
  if (env != nullptr) FreeEnvironmentStringsW(env);
  return out;
}

tl::expected<std::uint32_t, LaunchError> spawn_detached(const LaunchCommand& command, Os os) {
  std::wstring block;
  for (const auto& [name, value] : child_environment(process_environment(), command, os)) {
    block += widen(name) + L"=" + widen(value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');

  std::wstring cmd;
  append_quoted(cmd, command.program.wstring());
  for (const auto& arg : command.args) append_quoted(cmd, widen(arg));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  // Only the null streams are inherited: any other inheritable handle open at
  // this moment (the pipes of a version probe running beside) would stay open
  // for as long as the program runs.
  platform::ChildStdHandles child(null_in, null_out, null_out);

  std::wstring dir;
  std::error_code ec;
  if (command.working_dir && std::filesystem::is_directory(*command.working_dir, ec)) dir = command.working_dir->wstring();

  PROCESS_INFORMATION pi{};
  const DWORD flags =
      CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  const bool bare = !command.program.has_parent_path();
  const BOOL ok =
      CreateProcessW(bare ? nullptr : command.program.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags,
                     block.data(), dir.empty() ? nullptr : dir.c_str(), child.startup_info(), &pi);
  const DWORD code = ok ? 0 : GetLastError();
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
  if (!ok) {
    return tl::unexpected(
        LaunchError{LaunchError::Spawn{path_text(command.program), OsError::from_windows(code).text()}});
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<std::uint32_t>(pi.dwProcessId);
}

}  // namespace veltro

#endif  // _WIN32
