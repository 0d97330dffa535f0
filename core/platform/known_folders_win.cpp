// The Windows known folders. Built only for Windows.
#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.hpp"

namespace veltro::platform {

namespace {

// Asks the shell for one folder and copies the answer into a path. Any failure becomes an empty
// optional, and the error code is dropped.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
    result = std::filesystem::path(raw);
  }
  // The shell allocates the text and the caller has to free it, whether or not the call succeeded.
  // CoTaskMemFree accepts null, so no test is needed.
  CoTaskMemFree(raw);
  return result;
}

class WindowsKnownFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> home() const override { return known_folder(FOLDERID_Profile); }
  std::optional<std::filesystem::path> documents() const override { return known_folder(FOLDERID_Documents); }
  std::optional<std::filesystem::path> data_home() const override { return known_folder(FOLDERID_LocalAppData); }
  // The same folder as data_home; app_folders keeps the two apart with its "data" and "cache"
  // subfolders.
  std::optional<std::filesystem::path> cache_home() const override { return known_folder(FOLDERID_LocalAppData); }
  std::optional<std::filesystem::path> config_home() const override {
    return known_folder(FOLDERID_RoamingAppData);
  }
};

}  // namespace

std::unique_ptr<KnownFolders> system_known_folders() { return std::make_unique<WindowsKnownFolders>(); }

}  // namespace veltro::platform

#endif
