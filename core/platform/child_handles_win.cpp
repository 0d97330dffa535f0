#ifdef _WIN32

#include "platform/child_handles_win.hpp"

namespace veltro::platform {

ChildStdHandles::ChildStdHandles(HANDLE in, HANDLE out, HANDLE err) {
  // The handle list takes each handle once.
  std::size_t count = 0;
  for (HANDLE handle : {in, out, err}) {
    bool seen = false;
    for (std::size_t i = 0; i < count; ++i) seen = seen || handles_[i] == handle;
    if (!seen) handles_[count++] = handle;
  }

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  storage_.assign(size, '\0');
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  InitializeProcThreadAttributeList(attrs, 1, 0, &size);
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(), count * sizeof(HANDLE),
                            nullptr, nullptr);

  info_.StartupInfo.cb = sizeof info_;
  info_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info_.StartupInfo.hStdInput = in;
  info_.StartupInfo.hStdOutput = out;
  info_.StartupInfo.hStdError = err;
  info_.lpAttributeList = attrs;
}

ChildStdHandles::~ChildStdHandles() { DeleteProcThreadAttributeList(info_.lpAttributeList); }

}  // namespace veltro::platform

#endif  // _WIN32
