#pragma once

// An install replaces only the installation it replaces: a target folder
// that is already there is set aside and deleted only when it is the folder
// of an installation the state records. Any other folder of that name (the
// user's own, in a programs folder the user chose) is never moved.

#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/plan_record.hpp"

namespace veltro {

// Whether `folder` is one of `recorded` (the folders of the state's
// installations), compared as lexically normal paths.
bool is_recorded_folder(const std::filesystem::path& folder,
                        const std::vector<std::filesystem::path>& recorded);

// Ok when the record's target is absent or the record may replace it;
// otherwise InvalidInput {"targetDir", a German reason naming the folder as
// the plan shows it}. Checks the disk now.
tl::expected<void, InstallError> check_target_replaceable(const InstallPlanRecord& record);

}  // namespace veltro
