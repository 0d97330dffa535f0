#pragma once

// The one place where core errors become command errors. The core's internal
// errors are logged here, once, at error level, with the correlation id the
// user also sees; a system error whose text the user reads in German is logged
// with the system's own text at info level.

#include <filesystem>
#include <optional>

#include "error/app_error.hpp"
#include "error/core_error.hpp"

namespace veltro {

AppError to_app_error(const CoreError& error);
AppError to_app_error_owned(CoreError&& error);

AppError app_error_from_io(const IoError& error);
AppError app_error_from_catalog(const CatalogError& error);
AppError app_error_from_download(const DownloadError& error);
AppError app_error_from_verify(const VerifyError& error);

// The same conversions against an explicit home folder for the display form of
// paths (the ones above ask the platform for it).
AppError to_app_error(const CoreError& error, const std::optional<std::filesystem::path>& home);
AppError app_error_from_io(const IoError& error, const std::optional<std::filesystem::path>& home);

}  // namespace veltro
