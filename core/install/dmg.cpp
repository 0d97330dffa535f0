/*
 * Installs an application bundle from a disk image by running the system's tools one after
 * another. The image is attached, its mount point is read from the property list that hdiutil
 * prints, and the bundle is copied while a scope guard holds the mount. The guard detaches before
 * the copy is checked, so the checks depend on the destination alone. A tool that fails on the way
 * to the copy ends the install, while a negative verdict on the finished copy is only recorded in
 * the result.
 */
#include "install/dmg.hpp"

#include <plist/plist.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <limits>

#include "detect/text_path.hpp"
#include "install/tool_output.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

tl::unexpected<InstallError> tool_failure(std::string text) {
  return tl::unexpected(InstallError{InstallError::Process{std::move(text)}});
}

}  // namespace

std::optional<std::string> plist_mount_point(std::string_view xml) {
  // libplist takes the length as 32 bits; a longer text would be cut off silently by the cast.
  if (xml.empty() || xml.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
  if (root == nullptr) return std::nullopt;
  std::optional<std::string> found;
  if (plist_get_node_type(root) == PLIST_DICT) {
    // The nodes fetched here and below still belong to root, so only root is freed, after the loop
    // has finished with them.
    plist_t entities = plist_dict_get_item(root, "system-entities");
    if (entities != nullptr && plist_get_node_type(entities) == PLIST_ARRAY) {
      const std::uint32_t count = plist_array_get_size(entities);
      for (std::uint32_t i = 0; i < count && !found; ++i) {
        plist_t entity = plist_array_get_item(entities, i);
        // Entities without a mount point are normal, such as a partition map, and are passed over
        // until the first one that has it.
        if (entity == nullptr || plist_get_node_type(entity) != PLIST_DICT) continue;
        plist_t mount = plist_dict_get_item(entity, "mount-point");
        if (mount == nullptr || plist_get_node_type(mount) != PLIST_STRING) continue;
        char* value = nullptr;
        // libplist allocates this string for the caller, hence the copy and the free.
        plist_get_string_val(mount, &value);
        if (value != nullptr) {
          found = std::string(value);
          std::free(value);
        }
      }
    }
  }
  plist_free(root);
  return found;
}

MountedImage::~MountedImage() { detach_dmg(mount_point_, *runner_); }

void detach_dmg(const std::filesystem::path& mount_point, const ProcessRunner& runner) {
  auto ran = runner.run_with_timeout(std::filesystem::path(kHdiutilPath), {"detach", path_text(mount_point), "-force"},
                                     duration_cast<milliseconds>(kHdiutilTimeLimit));
  if (!ran) {
    spdlog::warn("dmg konnte nicht ausgehängt werden ({}): {}", path_text(mount_point), ran.error().source.text());
  }
}

tl::expected<DmgChecks, InstallError> install_from_dmg(const ProcessRunner& runner, const std::filesystem::path& image,
                                                       const std::filesystem::path& mount_base,
                                                       const std::string& bundle_name,
                                                       const std::filesystem::path& destination) {
  // -mountrandom makes hdiutil choose a random folder name below mount_base, so the mount point
  // can be learned only from the -plist output.
  auto attached = runner.run_with_timeout(
      std::filesystem::path(kHdiutilPath),
      {"attach", "-nobrowse", "-readonly", "-noautoopen", "-mountrandom", path_text(mount_base), "-plist",
       path_text(image)},
      duration_cast<milliseconds>(kHdiutilTimeLimit));
  if (!attached) return tool_failure("hdiutil attach: " + attached.error().source.text());
  if (attached->exit_code != 0) {
    return tool_failure("hdiutil attach endete mit " + exit_status_text(attached->exit_code) + ": " +
                        tool_stderr_text(attached->err));
  }
  auto mount_point = plist_mount_point(attached->out);
  if (!mount_point) return tool_failure("hdiutil lieferte keinen Einhängepunkt");

  {
    // Lives only in this block, so the image is detached after the copy and also on both error
    // returns below.
    const MountedImage mounted(fs_path_from_text(*mount_point), runner);
    auto copied = runner.run_with_timeout(std::filesystem::path(kDittoPath),
                                          {path_text(mounted.mount_point() / fs_path_from_text(bundle_name)),
                                           path_text(destination)},
                                          duration_cast<milliseconds>(kDittoTimeLimit));
    if (!copied) return tool_failure("ditto: " + copied.error().source.text());
    if (copied->exit_code != 0) {
      return tool_failure("ditto endete mit " + exit_status_text(copied->exit_code) + ": " +
                          tool_stderr_text(copied->err));
    }
  }

  DmgChecks checks;
  auto signature = runner.run_with_timeout(std::filesystem::path(kCodesignPath),
                                           {"--verify", "--deep", "--strict", path_text(destination)},
                                           duration_cast<milliseconds>(kCodesignTimeLimit));
  // codesign has to run, but a non-zero exit is a verdict and not a failure: codesign_valid just
  // becomes false.
  if (!signature) return tool_failure("codesign: " + signature.error().source.text());
  checks.codesign_valid = signature->exit_code == 0;
  auto assessment = runner.run_with_timeout(std::filesystem::path(kSpctlPath),
                                            {"--assess", "--type", "execute", path_text(destination)},
                                            duration_cast<milliseconds>(kSpctlTimeLimit));
  // Here a tool that could not run also counts as not accepted, and the install still succeeds.
  // The first operand guards the access to the exit code.
  checks.spctl_accepted = assessment && assessment->exit_code == 0;
  return checks;
}

}  // namespace veltro
