#include "install/exe_installer.hpp"

#include "install/tool_output.hpp"
#include "util/text.hpp"

namespace veltro {

std::vector<std::string> installer_arguments(InstallerType type, const std::filesystem::path& target) {
  const std::string folder = path_text(target);
  if (type == InstallerType::Nsis) return {"/S", "/D=" + folder};
  return {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CURRENTUSER", "/DIR=" + folder};
}

tl::expected<void, InstallError> run_exe_installer(const ProcessRunner& runner, const std::filesystem::path& installer,
                                                   const std::filesystem::path& target, InstallerType type) {
  auto ran = runner.run_with_timeout(installer, installer_arguments(type, target),
                                     std::chrono::duration_cast<std::chrono::milliseconds>(kInstallerTimeLimit));
  if (!ran) return tl::unexpected(InstallError{InstallError::Process{"Installer: " + ran.error().source.text()}});
  if (ran->exit_code == 0) return {};
  return tl::unexpected(InstallError{InstallError::Process{"Installer endete mit " + exit_status_text(ran->exit_code)}});
}

}  // namespace veltro
