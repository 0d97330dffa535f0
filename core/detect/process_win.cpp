// The process runner on Windows: the child starts suspended inside a job
// object, so a time-out (or a helper that outlives the child while holding
// the pipes) ends the whole tree with TerminateJobObject. Two reader threads
// drain the pipes, each capped.

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "detect/env.hpp"
#include "platform/child_handles_win.hpp"
#include "platform/win_text.hpp"

namespace veltro {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDrainGrace = std::chrono::milliseconds(300);

using platform::append_quoted;
using platform::widen;

// Windows treats variable names as case-insensitive, so "Path" and "PATH" must count as the same
// name; the TRUE argument asks for that. Both lengths are passed because `name` is a slice of a
// longer entry and has no terminator of its own.
bool stripped(std::wstring_view name) {
  for (const auto var : STRIPPED_ENV_VARS) {
    const std::wstring wide = widen(var);
    if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), wide.data(), static_cast<int>(wide.size()),
                             TRUE) == CSTR_EQUAL)
      return true;
  }
  return false;
}

// Copies the parent's environment minus the stripped variables into the layout CreateProcessW
// expects: entries that each end in a NUL, then one more NUL to close the block.
std::wstring child_environment_block() {
  std::wstring block;
  LPWCH env = GetEnvironmentStringsW();
  for (LPWCH p = env; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
    std::wstring_view entry(p);
    // Entries such as "=C:=C:\x" keep their leading "=".
    const auto eq = entry.find(L'=', 1);
    // The search for "=" starts at index 1, so "=C:=C:\x" yields the name "=C:" and not an empty
    // one.
    if (stripped(entry.substr(0, eq))) continue;
    block.append(entry);
    block.push_back(L'\0');
  }
  if (env != nullptr) FreeEnvironmentStringsW(env);
  block.push_back(L'\0');
  return block;
}

// Reads until the pipe reports its end, which comes once the last write handle is closed. Bytes
// past `cap` are still read and then dropped, because a child facing a full pipe would block and
// never exit. With cap 100 and 90 bytes stored, a read of 64 adds 10 and later reads add 0.
void read_all(HANDLE pipe, std::string& data, std::size_t cap) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    const std::size_t room = data.size() < cap ? cap - data.size() : 0;
    data.append(buffer, std::min<std::size_t>(room, n));
  }
}

class WinProcessRunner final : public ProcessRunner {
 public:
  explicit WinProcessRunner(std::size_t cap) : cap_(cap) {}

  // A program that ran to its end is a success whatever its exit code. A failed start, a failed
  // wait and a time-out all come back as IoError, and output collected up to then is dropped.
  tl::expected<ProcessOutput, IoError> run_with_timeout(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        std::chrono::milliseconds timeout) const override {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0))
      return tl::unexpected(IoError{IoOp::Spawn, program, OsError::last_windows()});
    if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
      auto error = OsError::last_windows();
      CloseHandle(out_read);
      CloseHandle(out_write);
      return tl::unexpected(IoError{IoOp::Spawn, program, std::move(error)});
    }
    // Both ends of each pipe were created inheritable; the child needs just the write ends, so the
    // read ends are taken back here.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);

    std::wstring cmd;
    append_quoted(cmd, program.wstring());
    for (const auto& arg : args) append_quoted(cmd, widen(arg));
    std::wstring env = child_environment_block();

    platform::ChildStdHandles child(null_in, out_write, err_write);

    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle also kills what is left in the job, so the tree ends even if
    // this process dies first.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW |
                                            EXTENDED_STARTUPINFO_PRESENT,
                                        env.data(), nullptr, child.startup_info(), &pi);
    // The error code has to be taken before the CloseHandle calls below, which may overwrite it.
    auto start_error = started ? OsError{} : OsError::last_windows();
    // The parent must give up its own write ends. While one stays open the readers never see the
    // end of the pipe, and the joins in `finish` would hang.
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (!started) {
      CloseHandle(out_read);
      CloseHandle(err_read);
      CloseHandle(job);
      return tl::unexpected(IoError{IoOp::Spawn, program, std::move(start_error)});
    }
    // The child joins the job before its first instruction runs, so the processes it starts later
    // belong to the job too.
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    const auto deadline = Clock::now() + timeout;

    ProcessOutput output;
    // One thread per pipe: reading them in turn could deadlock with a child that fills the second
    // while the first is still open.
    std::thread out_reader([&] { read_all(out_read, output.out, cap_); });
    std::thread err_reader([&] { read_all(err_read, output.err, cap_); });
    // Runs exactly once on each path from here on. The order matters: termination closes the write
    // ends still held in the job, that lets the readers finish, and only after the joins may the
    // read handles be closed and `output` be used.
    auto finish = [&](bool terminate) {
      if (terminate) TerminateJobObject(job, 1);
      out_reader.join();
      err_reader.join();
      CloseHandle(out_read);
      CloseHandle(err_read);
      CloseHandle(pi.hProcess);
      CloseHandle(job);
    };

    while (true) {
      // Waits in 10 ms slices. The exit is tested before the deadline, so a child that ends in the
      // last slice still counts as finished.
      const DWORD w = WaitForSingleObject(pi.hProcess, 10);
      if (w == WAIT_OBJECT_0) break;
      if (w == WAIT_FAILED) {
        auto error = OsError::last_windows();
        finish(true);
        return tl::unexpected(IoError{IoOp::Spawn, program, std::move(error)});
      }
      if (Clock::now() >= deadline) {
        TerminateJobObject(job, 1);
        // Termination is asynchronous; this holds until the process has really ended.
        WaitForSingleObject(pi.hProcess, INFINITE);
        finish(true);
        return tl::unexpected(
            IoError{IoOp::Spawn, program, OsError::custom(OsErrorKind::Other, "Zeitlimit überschritten")});
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
    output.exit_code = static_cast<std::int32_t>(code);
    // Helpers that inherited the pipes end with the job after a short grace.
    const auto grace_end = std::min(deadline, Clock::now() + kDrainGrace);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    // The grace never runs past the deadline: with 100 ms left it lasts 100 ms, not 300. It ends
    // early once the job has no active process, and a failed query just means another round.
    while (Clock::now() < grace_end) {
      if (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) &&
          info.ActiveProcesses == 0)
        break;
      Sleep(10);
    }
    finish(true);
    return output;
  }

 private:
  // Byte limit for each stream separately, so a result can hold up to twice this.
  std::size_t cap_;
};

}  // namespace

std::shared_ptr<const ProcessRunner> real_process_runner(std::size_t output_cap) {
  return std::make_shared<const WinProcessRunner>(output_cap);
}

}  // namespace veltro

#endif  // _WIN32
