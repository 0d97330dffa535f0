#pragma once

// Bringing the programs root back to a consistent state after the process
// stopped during an install: swaps whose new content was already in place are
// finished (and recorded when the state lacks them), all others are rolled
// back, and the staging folders, mount folders and temporary files left in
// the staging area are removed. Only our own staging area (the one carrying
// our marker, install/staging_area.hpp) is entered, and in it only the names
// we write; an old copy beside an installation is touched only while a
// journal names it. Runs once per start, before any install may begin.
//
// Journals hold absolute paths. Only paths inside the programs root (the
// staging folder inside its staging area) are acted on; a journal naming any
// other path is dropped with a warning and its folders are left alone.

#include <cstdint>
#include <filesystem>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "state/state.hpp"

namespace veltro {

struct RecoveryCounts {
  std::uint32_t removed = 0;     // staging and other leftover folders removed
  std::uint32_t restored = 0;    // old copies renamed back into place
  std::uint32_t registered = 0;  // installations recorded from finished swaps
  bool operator==(const RecoveryCounts&) const = default;
};

// The staging area that cannot be listed: InstallError Io {Read, the area}.
// A registration whose state.json cannot be saved fails the call with the
// save error; that journal and the later ones stay for the next start.
tl::expected<RecoveryCounts, InstallError> recover_interrupted_installs(const std::filesystem::path& programs_root,
                                                                        StateStore& state);

}  // namespace veltro
