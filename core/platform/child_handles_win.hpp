#pragma once

// Start-up information that hands a child process exactly its standard
// handles: any other inheritable handle open at that moment (the pipes of a
// probe running beside) would otherwise stay open for the child's lifetime.

#ifdef _WIN32

#include <windows.h>

#include <array>
#include <string>

namespace veltro::platform {

class ChildStdHandles {
 public:
  ChildStdHandles(HANDLE in, HANDLE out, HANDLE err);
  ~ChildStdHandles();
  ChildStdHandles(const ChildStdHandles&) = delete;
  ChildStdHandles& operator=(const ChildStdHandles&) = delete;

  // For CreateProcessW with EXTENDED_STARTUPINFO_PRESENT.
  STARTUPINFOW* startup_info() { return &info_.StartupInfo; }

 private:
  // The attribute list points into `handles_`, so both live as long as this.
  std::array<HANDLE, 3> handles_{};
  std::string storage_;
  STARTUPINFOEXW info_{};
};

}  // namespace veltro::platform

#endif  // _WIN32
