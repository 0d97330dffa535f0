// The volume queries on Windows. Built only for Windows.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

#include "platform/volume_space.hpp"
#include "platform/win_text.hpp"

namespace veltro::platform {

namespace {

OsError last_windows_error() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (text != nullptr) {
    message = narrow(text);
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return OsError::from_windows(static_cast<int>(code), std::move(message));
}

class WindowsVolumeProbe final : public VolumeProbe {
 public:
  tl::expected<std::uint64_t, OsError> available_bytes(const std::filesystem::path& folder) const override {
    const std::wstring& path = folder.native();
    // Room for the longer of the path and a drive root; a relative folder's
    // root is the current drive's.
    std::vector<wchar_t> root(path.size() + MAX_PATH + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
      return tl::unexpected(last_windows_error());
    }
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(root.data(), &available, nullptr, nullptr)) {
      return tl::unexpected(last_windows_error());
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }
};

}  // namespace

const VolumeProbe& system_volume_probe() {
  static const WindowsVolumeProbe probe;
  return probe;
}

}  // namespace veltro::platform

#endif
