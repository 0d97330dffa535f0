/*
 * Finds what an installation is started with and returns it as a path relative to the staging
 * folder. locate_launcher picks one of three searches by artifact kind. Each joins the catalog's
 * paths through the path rule before testing them on disk, so a rejected path never reaches the
 * file system. Only the search for a plain executable can fall back to walking the folder and
 * matching a pattern. Failures of the path rule and of the searches leave as the same error kind
 * with a display text.
 */
#include "install/content_check.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "detect/glob.hpp"
#include "paths/rel_path.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// Returning tl::unexpected lets the same helper serve functions with different value types, here
// both paths and launchers.
tl::unexpected<InstallError> content_failure(std::string message) {
  return tl::unexpected(InstallError{InstallError::VerificationFailed{std::move(message)}});
}

// Both tests follow links; a path that cannot be read passes neither.
bool is_existing_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::status(path, ec));
}

// Launchable means that the path exists and is no folder. Permission bits play no part.
bool is_launchable_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

tl::expected<fs::path, InstallError> join_checked(const fs::path& staging, std::string_view rel) {
  return content_path_error(join_rel_path(staging, rel));
}

// Every entry below `staging` that is neither a folder nor a link, as its
// relative path with "/" separators. Unreadable folders and entries are left
// out; links are never followed.
std::vector<std::string> walk_files(const fs::path& staging) {
  std::vector<std::string> files;
  // An explicit stack replaces recursion, so deep trees do not use up the call stack. Each folder
  // carries its relative text along, and a file app.exe in bin is recorded as "bin/app.exe".
  std::vector<std::pair<fs::path, std::string>> pending{{staging, std::string()}};
  while (!pending.empty()) {
    auto [folder, rel] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // The error_code forms do not throw. An error while opening or advancing ends this folder
    // only, and the files found so far stay in the list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entry_ec;
      // symlink_status looks at the entry itself; status would describe a link's target and let
      // the walk leave the staging folder or run in circles.
      const fs::file_status status = it->symlink_status(entry_ec);
      if (entry_ec || fs::is_symlink(status)) continue;
#ifdef _WIN32
      // Junctions and other reparse points are links too.
      const DWORD attributes = GetFileAttributesW(it->path().c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
#endif
      std::string child =
          rel.empty() ? path_text(it->path().filename()) : rel + "/" + path_text(it->path().filename());
      if (fs::is_directory(status)) {
        pending.emplace_back(it->path(), std::move(child));
      } else {
        files.push_back(std::move(child));
      }
    }
  }
  for (auto& file : files) std::replace(file.begin(), file.end(), '\\', '/');
  return files;
}

tl::expected<StoredLauncher, InstallError> locate_mac_app(const fs::path& staging,
                                                          const ArtifactSpec& artifact) {
  if (!artifact.mac_app_name) return content_failure("macAppName fehlt im Katalog");
  const std::string& bundle_name = *artifact.mac_app_name;
  auto bundle = join_checked(staging, bundle_name);
  if (!bundle) return tl::unexpected(std::move(bundle.error()));
  if (!is_existing_folder(*bundle)) return content_failure(fmt::format("{} fehlt im dmg", bundle_name));
  // The executable's name becomes part of this path, so the join below checks it too. For
  // "Demo.app" and "demo" it is "Demo.app/Contents/MacOS/demo". The file only has to exist; the
  // launcher stores just the bundle name.
  const std::string inner = fmt::format("{}/Contents/MacOS/{}", bundle_name, artifact.launch.exe);
  auto executable = join_checked(staging, inner);
  if (!executable) return tl::unexpected(std::move(executable.error()));
  if (!is_launchable_file(*executable)) return content_failure(fmt::format("{} fehlt in der App", inner));
  return StoredLauncher{StoredLauncher::MacApp{bundle_name}};
}

tl::expected<StoredLauncher, InstallError> locate_app_image(const fs::path& staging,
                                                            const ArtifactSpec& artifact) {
  auto file = join_checked(staging, artifact.file_name);
  if (!file) return tl::unexpected(std::move(file.error()));
  if (!is_launchable_file(*file)) return content_failure(fmt::format("{} fehlt", artifact.file_name));
  // The unpacked tree is optional: without it app_run stays empty and the image file alone is
  // enough.
  std::optional<std::string> app_run;
  if (is_launchable_file(staging / "squashfs-root" / "AppRun")) app_run = "squashfs-root/AppRun";
  return StoredLauncher{StoredLauncher::AppImage{artifact.file_name, std::move(app_run)}};
}

tl::expected<StoredLauncher, InstallError> locate_exe(const fs::path& staging, const LaunchSpec& launch) {
  auto exe = join_checked(staging, launch.exe);
  if (!exe) return tl::unexpected(std::move(exe.error()));
  // The exact path wins even if the pattern would match other files. The pattern is not even
  // parsed then, so an invalid one shows up only when the promised file is missing.
  if (is_launchable_file(*exe)) return StoredLauncher{StoredLauncher::Exe{launch.exe}};
  const std::string missing = fmt::format("{} fehlt im entpackten Ordner", launch.exe);
  if (!launch.exe_glob) return content_failure(missing);

  auto glob = GlobPattern::parse(*launch.exe_glob);
  if (!glob)
    return content_failure(fmt::format("ungültiges Muster `{}`: {}", *launch.exe_glob, glob.error()));
  std::vector<std::string> matches;
  for (auto& file : walk_files(staging)) {
    if (glob->matches(file)) matches.push_back(std::move(file));
  }
  if (matches.empty()) return content_failure(missing);
  // All matches first, then the choice: the walk order never decides.
  std::stable_sort(matches.begin(), matches.end());
  return StoredLauncher{StoredLauncher::Exe{std::move(matches.front())}};
}

}  // namespace

std::string_view managed_install_kind() { return "veltro"; }

tl::expected<fs::path, InstallError> content_path_error(tl::expected<fs::path, RelPathError> joined) {
  if (!joined) return content_failure(std::string(rel_path_error_text(joined.error())));
  return std::move(*joined);
}

tl::expected<StoredLauncher, InstallError> locate_launcher(const fs::path& staging,
                                                           const ArtifactSpec& artifact) {
  // There is no default, so a compiler that warns about unhandled enumerators points here when a
  // kind is added. The kinds that break share the search below.
  switch (artifact.kind) {
    case ArtifactKind::Dmg: return locate_mac_app(staging, artifact);
    case ArtifactKind::AppImage: return locate_app_image(staging, artifact);
    case ArtifactKind::Zip:
    case ArtifactKind::SevenZ:
    case ArtifactKind::TarXz:
    case ArtifactKind::TarGz:
    case ArtifactKind::Sfx7z:
    case ArtifactKind::ExeInstaller: break;
  }
  return locate_exe(staging, artifact.launch);
}

}  // namespace veltro
