#pragma once

// Setups that the process did not finish (closed, crashed, power lost) leave
// their journal behind; at the next start each one is rolled back as a whole.

#include <cstddef>
#include <filesystem>

#include "setup/fonts.hpp"

namespace veltro {

// Every journal in the state applying: its files and fonts undone where the
// user has not changed them, its manifest (if the apply got that far) and
// backups deleted. Only "*.json" files are read; the temporary files of a
// journal write that never finished are deleted, and every journal that was
// read is deleted afterwards. A file that does not parse stays, and so does a
// journal (with its manifest and backups) whose backup could not be put back,
// for the next start to try again. Gives the number of setups rolled back;
// never fails.
std::size_t recover_interrupted_setups(const std::filesystem::path& setup_dir, FontRegistry& fonts);

}  // namespace veltro
