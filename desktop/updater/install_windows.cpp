// The Windows installation: the downloaded installer takes over. It is
// started in the configured mode with the request to start the program again
// when it is done, and this process ends at once so that no file of the
// program stays in use.
#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include <fmt/format.h>

#include "updater/install.hpp"
#include "util/id.hpp"
#include "util/text.hpp"

namespace veltro::shell {

namespace {

enum class PackageKind { Msi, Exe };

PackageKind package_kind(const std::filesystem::path& package) {
  std::wstring ext = package.extension().wstring();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return ext == L".msi" ? PackageKind::Msi : PackageKind::Exe;
}

// msiexec's switches for the three modes.
std::wstring msi_mode_switch(std::string_view mode) {
  if (mode == "quiet") return L"/quiet";
  if (mode == "basicUi") return L"/qb";
  return L"/passive";
}

// The release installer's own switches: /P shows only the progress, /S runs
// silently, none shows the full wizard; /R starts the program when done.
std::wstring exe_mode_switch(std::string_view mode) {
  if (mode == "quiet") return L"/S";
  if (mode == "basicUi") return L"";
  return L"/P";
}

std::wstring quoted(const std::filesystem::path& path) { return L"\"" + path.wstring() + L"\""; }

// The installer's file name from the download address, or a fixed one.
std::string installer_file_name(const std::string& url) {
  std::string name = url.substr(0, url.find_first_of("?#"));
  name = name.substr(name.find_last_of('/') + 1);
  const std::string lower = ascii_lower(name);
  const bool usable = (lower.ends_with(".msi") || lower.ends_with(".exe")) &&
                      name.find_first_of("\\:*\"<>|") == std::string::npos;
  return usable ? name : "VeltroStudio-setup.exe";
}

class InstallerRunner final : public UpdateInstaller {
 public:
  explicit InstallerRunner(std::string mode) : mode_(std::move(mode)) {}

  tl::expected<std::filesystem::path, UpdateError> stage_path(const PendingUpdate& update) override {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ec) / ("VeltroStudio-update-" + new_id());
    if (ec || !std::filesystem::create_directories(folder, ec) || ec) {
      return tl::unexpected(
          update_failed(fmt::format("no temporary folder for the update: {}", ec.message())));
    }
    return folder / installer_file_name(update.download_url);
  }

  tl::expected<void, UpdateError> install(const std::filesystem::path& package) override {
    std::wstring file;
    std::wstring parameters;
    if (package_kind(package) == PackageKind::Msi) {
      file = L"msiexec.exe";
      parameters = L"/i " + quoted(package) + L" " + msi_mode_switch(mode_) + L" AUTOLAUNCHAPP=True";
    } else {
      file = package.wstring();
      parameters = exe_mode_switch(mode_) + L" /R";
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    if (!::ShellExecuteExW(&info)) {
      return tl::unexpected(update_failed(fmt::format("the update installer could not be started: error {}",
                                                      static_cast<unsigned long>(::GetLastError()))));
    }
    // The installer replaces the program's files and starts it again; this
    // process must be gone by then.
    run_restart_cleanup();
    ::ExitProcess(0);
  }

  UpdateError restart() override { return update_failed("the update installer starts the program itself"); }

  void discard(const std::filesystem::path& package) noexcept override {
    std::error_code ignored;
    std::filesystem::remove_all(package.parent_path(), ignored);
  }

 private:
  std::string mode_;
};

}  // namespace

tl::expected<std::unique_ptr<UpdateInstaller>, UpdateError> make_platform_installer(
    std::string install_mode) {
  return std::make_unique<InstallerRunner>(std::move(install_mode));
}

}  // namespace veltro::shell

#endif  // _WIN32
