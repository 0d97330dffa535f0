#pragma once

// Names that sync tools give to the copies they make after an edit conflict.

#include <optional>
#include <string_view>

#include "library/model.hpp"

namespace veltro::library {

// The mark of a conflict copy with the relPath of the file it copies (the
// copied file need not exist): Syncthing ".sync-conflict-", the "_conflict-"
// form, and Dropbox's " (... conflicted copy ...)". Markers are case-sensitive.
std::optional<LibraryConflict> detect_conflict_copy(std::string_view rel_path);

}  // namespace veltro::library
