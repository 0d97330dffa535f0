/*
 * Builds the application's folder set from the system's known folders and creates the logs folder
 * at start-up. prepare_app_paths hands on an error of resolve_app_paths before it touches the
 * disk.
 */
#include "folders.hpp"

#include <system_error>

#include "util/fs.hpp"

namespace veltro::desktop {

IoError missing_home_error() {
  return IoError{IoOp::Metadata, std::nullopt,
                 OsError::custom(OsErrorKind::NotFound, "kein Heimatverzeichnis gefunden")};
}

tl::expected<AppPaths, IoError> resolve_app_paths(const platform::KnownFolders& folders,
                                                  const std::filesystem::path& resource_dir) {
  auto app = platform::app_folders(folders);
  if (!app) return tl::unexpected(missing_home_error());
  auto home = folders.home();
  if (!home) return tl::unexpected(missing_home_error());

  AppPaths paths;
  paths.data_dir = app->data_dir;
  paths.config_dir = app->config_dir;
  paths.cache_dir = app->cache_dir;
  paths.logs_dir = app->data_dir / "logs";
  paths.documents_dir = folders.documents().value_or(*home);
  paths.home_dir = *home;
  paths.resource_dir = resource_dir;
  return paths;
}

tl::expected<AppPaths, IoError> prepare_app_paths(const platform::KnownFolders& folders,
                                                  const std::filesystem::path& resource_dir) {
  auto paths = resolve_app_paths(folders, resource_dir);
  if (!paths) return paths;
  std::error_code ec;
  // The logs folder lies inside data_dir, so this creates the data folder too; the config and
  // cache folders are not created here. The error_code form reports a failure in ec instead of
  // throwing, and an existing folder leaves ec clear.
  std::filesystem::create_directories(paths->logs_dir, ec);
  if (ec) return tl::unexpected(IoError{IoOp::CreateDir, paths->logs_dir, os_error_from(ec)});
  return paths;
}

}  // namespace veltro::desktop
