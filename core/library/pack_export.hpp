#pragma once

// Writing an exchange pack: the chosen files streamed into a hidden ZIP file
// beside the target while they are hashed, then their sidecars and the
// manifest, then one rename into place. Nothing appears at the target until
// that rename. Blocking.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "jobs/cancel.hpp"
#include "library/pack_format.hpp"

namespace veltro::library {

inline constexpr std::uint64_t kMaxPackSidecarBytes = 262'144;
inline constexpr std::size_t kPackCopyBuffer = 1'048'576;
inline constexpr std::string_view kPackTempPrefix = ".veltro-pack-";

struct PackExportInput {
  std::filesystem::path root;
  std::vector<std::string> rel_paths;  // request order, repeats kept
  std::filesystem::path target;
  bool include_sidecars = true;
  std::string title;
  std::string created_by;
  std::string app_version;
  std::function<void(const PackEvent&)> progress;
  CancellationToken cancel;
};

// Whether a file of this relative path goes into the pack without deflating
// (formats that are compressed already).
bool pack_stores_uncompressed(std::string_view rel_path);

// The target with ".veltropack" added when its last component has no
// extension.
std::filesystem::path pack_target_with_extension(const std::filesystem::path& chosen);

tl::expected<void, LibraryError> export_pack(const PackExportInput& input);

}  // namespace veltro::library
