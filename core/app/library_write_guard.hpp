#pragma once

// The one door for writes into the library folder: a new project, a
// template's file, asset copies, exports into the library or a project of
// it, project documents, pack imports and library edits. While the folder is
// out of reach (gone, or an unmounted share's mount point, empty or holding
// something of its own: no .veltro in it) nothing is written into it, so
// nothing lies hidden under the share once it is back.
// The refusal is RootInvalid notADirectory, the answer an unreachable
// library gives everywhere else.

#include <filesystem>

#include "app/app.hpp"

namespace veltro {

// The library root to write into: the open library's, else the one the
// settings name (the library was out of reach at start or went since), by
// the one rule of library_root_reachable. NotConfigured without a root.
Result<std::filesystem::path> library_root_for_writing(const App& app);

}  // namespace veltro
