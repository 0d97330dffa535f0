#include "install/target_folder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/fsx.hpp"

namespace veltro {

namespace fs = std::filesystem;

bool is_recorded_folder(const fs::path& folder, const std::vector<fs::path>& recorded) {
  const fs::path normal = folder.lexically_normal();
  return std::any_of(recorded.begin(), recorded.end(),
                     [&](const fs::path& r) { return !r.empty() && r.lexically_normal() == normal; });
}

tl::expected<void, InstallError> check_target_replaceable(const InstallPlanRecord& record) {
  if (record.target_recorded || !platform::exists_no_follow(record.target_dir)) return {};
  return tl::unexpected(InstallError{InvalidInput{
      "targetDir",
      fmt::format("„{}“ ist schon da und wurde nicht von Veltro Studio installiert. Veltro Studio ersetzt "
                  "den Ordner nicht: Benenne ihn um oder wähle einen anderen Programmordner.",
                  record.plan.target.dir)}});
}

}  // namespace veltro
