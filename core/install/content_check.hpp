#pragma once

// The content check of an install: after unpacking, copying or running the
// installer, the staging folder must hold the program the catalog promises.
// The check finds its launcher and says how the installation is started
// later. It only looks; nothing in the staging folder is created, moved or
// deleted. Blocking: it may walk the whole staging folder.

#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "catalog/catalog.hpp"
#include "error/core_error.hpp"
#include "state/state.hpp"

namespace veltro {

// The `kind` of every installation the pipeline records: "veltro".
std::string_view managed_install_kind();

// A catalog path joined onto the staging folder, or VerificationFailed
// carrying the path rule's display text when the path is unsafe.
tl::expected<std::filesystem::path, InstallError> content_path_error(
    tl::expected<std::filesystem::path, RelPathError> joined);

// The launcher of the program in `staging`, relative to it with "/"
// separators:
// - dmg: macApp {macAppName}, when that bundle is a folder holding the file
//   Contents/MacOS/{launch.exe};
// - appImage: appImage {fileName, "squashfs-root/AppRun" when an unpacked
//   tree's start script lies beside it};
// - every other kind: exe {launch.exe} when that is a file; else, with
//   launch.exeGlob, the byte-wise first file (links never count) whose whole
//   relative path matches the pattern.
// Links are followed for the promised paths themselves. Every failure is
// VerificationFailed ("Inhalt unerwartet: ...").
tl::expected<StoredLauncher, InstallError> locate_launcher(const std::filesystem::path& staging,
                                                           const ArtifactSpec& artifact);

}  // namespace veltro
