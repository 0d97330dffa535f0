#pragma once

// Windows setup programs (NSIS, Inno Setup) run unattended into the staging
// folder, which the content check then examines like an unpacked archive.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "detect/env.hpp"
#include "error/core_error.hpp"

namespace veltro {

inline constexpr std::chrono::seconds kInstallerTimeLimit{900};

// nsis: "/S", "/D={target}"; inno: "/VERYSILENT", "/SUPPRESSMSGBOXES",
// "/NORESTART", "/CURRENTUSER", "/DIR={target}". The folder is appended as it
// is (no quotes): both setup systems take the rest of the entry as the path.
std::vector<std::string> installer_arguments(InstallerType type, const std::filesystem::path& target);

// Runs the setup program itself (no shell) with the 900 s limit. Only exit
// code 0 is success, also for the codes that ask for a restart; its output is
// discarded. Failures are Process "Installer: {runner error}" or
// "Installer endete mit {Some(n) | None}". Blocking.
tl::expected<void, InstallError> run_exe_installer(const ProcessRunner& runner, const std::filesystem::path& installer,
                                                   const std::filesystem::path& target, InstallerType type);

}  // namespace veltro
