#pragma once

// The last check of every extraction: no symbolic link in the staging folder
// may lead outside it. The readers never create links; this catches any that
// got there some other way.

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "install/archive_context.hpp"
#include "util/folder_list.hpp"

namespace veltro {

tl::expected<void, ArchiveError> check_extracted_links(const ExtractContext& ctx,
                                                       FolderOpener& opener = real_folder_opener());

}  // namespace veltro
