#pragma once

// What the root chooser shows of a picked folder before anything is written
// to it: counts, whether it already is a library, its sync tool and the
// problems that speak against it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "error/core_error.hpp"
#include "error/enums.hpp"
#include "library/root_candidates.hpp"
#include "library/root_count.hpp"

namespace veltro::library {

enum class RootProblem : std::uint8_t { NotWritable, InsideAppData, SystemDirectory, VeryLarge };
std::string_view root_problem_json(RootProblem problem);

struct LibraryCandidate {
  std::string candidate_id;
  std::string path;  // display form
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint32_t project_count = 0;
  bool initialized = false;
  std::optional<SyncTool> sync_tool;
  std::vector<RootProblem> problems;
  bool operator==(const LibraryCandidate&) const = default;
};

struct InspectInputs {
  AppFolders folders;
  Os os = Os::Linux;
  std::vector<std::filesystem::path> program_files;
  std::optional<std::filesystem::path> home;
  SteadyClock now;  // unset: the steady clock
};

// RootInvalid notADirectory when the folder is missing or no folder; the
// other failed checks become problems. A system folder is not counted.
tl::expected<LibraryCandidate, LibraryError> inspect_library_root(const std::filesystem::path& root,
                                                                  const InspectInputs& inputs);

std::string library_candidate_json(const LibraryCandidate& candidate);

}  // namespace veltro::library
