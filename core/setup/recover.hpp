#pragma once

// Setups that the process did not finish (closed, crashed, power lost) leave
// their journal behind; at the next start each one is rolled back as a whole.
// An apply that stopped on an error leaves its journal too; a later apply of
// the same pack and scope rolls that one back the same way before it begins.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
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

// The same for the journals in the state applying of one pack and scope only,
// for the caller that holds that pair's job: nothing of another apply that may
// be running is touched, no temporary file included. Gives the number of
// setups rolled back, or the first backup that could not be put back (its
// journal stays).
tl::expected<std::size_t, IoError> roll_back_unfinished_setups(const std::filesystem::path& setup_dir,
                                                               FontRegistry& fonts, std::string_view pack_id,
                                                               std::string_view scope_id);

}  // namespace veltro
