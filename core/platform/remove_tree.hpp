#pragma once

// Removing a whole folder tree robustly. Unpacked programs and installers
// leave read-only entries behind that make the first removal fail; those
// marks are cleared and the removal is tried once more. Links inside the tree
// are removed as links: what they point to is never touched.

#include <filesystem>
#include <functional>

#include <tl/expected.hpp>

#include "error/core_error.hpp"

namespace veltro::platform {

// Removes `folder` with everything in it; a folder that does not exist is no
// error. When the first removal fails for another reason, the read-only marks
// in the tree are cleared and the removal is repeated; its failure is
// IoError {Remove, folder, the system's error}.
tl::expected<void, IoError> remove_tree(const std::filesystem::path& folder);

// Walks the tree from `folder` down without following links and clears the
// read-only mark of every entry that has it, keeping its other attributes: on
// Windows FILE_ATTRIBUTE_READONLY; elsewhere the owner's write permission is
// added (folders also get the owner's read and search permission, so their
// entries can be listed and removed). Failures are ignored.
void clear_read_only_tree(const std::filesystem::path& folder);

// Seams for tests.
namespace detail {

struct RemoveTreeHooks {
  std::function<tl::expected<void, OsError>(const std::filesystem::path&)> remove_all;
  std::function<void(const std::filesystem::path&)> clear_read_only;
};

// std::filesystem::remove_all and clear_read_only_tree.
RemoveTreeHooks default_remove_tree_hooks();

tl::expected<void, IoError> remove_tree(const std::filesystem::path& folder, const RemoveTreeHooks& hooks);

}  // namespace detail

}  // namespace veltro::platform
