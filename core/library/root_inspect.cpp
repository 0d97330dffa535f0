/*
 * Gathers what is known of a picked folder into a LibraryCandidate and writes that as JSON. The
 * probe runs first, because its result decides whether the folder is refused outright, listed with
 * a problem, or counted at all.
 */
#include "library/root_inspect.hpp"

#include <array>
#include <system_error>

#include "json/writer.hpp"
#include "library/library_file.hpp"
#include "paths/names.hpp"
#include "util/id.hpp"

namespace veltro::library {

namespace fs = std::filesystem;

std::string_view root_problem_json(RootProblem problem) {
  // Indexed by the value of RootProblem, so the order must match the enum.
  static constexpr std::array<std::string_view, 4> kNames{"notWritable", "insideAppData", "systemDirectory",
                                                          "veryLarge"};
  return kNames[static_cast<std::size_t>(problem)];
}

tl::expected<LibraryCandidate, LibraryError> inspect_library_root(const fs::path& root, const InspectInputs& inputs) {
  LibraryCandidate candidate;
  if (auto invalid = probe_library_root(root, inputs.folders, inputs.os, inputs.program_files)) {
    const auto* reason = std::get_if<LibraryError::RootInvalid>(&invalid->v);
    // Without a directory there is nothing to describe, so this reason alone becomes an error.
    if (!reason || reason->reason == RootInvalidReason::NotADirectory) return tl::unexpected(std::move(*invalid));
    switch (reason->reason) {
      case RootInvalidReason::NotWritable: candidate.problems.push_back(RootProblem::NotWritable); break;
      case RootInvalidReason::InsideAppData: candidate.problems.push_back(RootProblem::InsideAppData); break;
      default: candidate.problems.push_back(RootProblem::SystemDirectory); break;
    }
  }
  // The probe reports one reason at most, so the front is the only problem there can be yet.
  const bool system_dir = !candidate.problems.empty() && candidate.problems.front() == RootProblem::SystemDirectory;
  if (!system_dir) {
    const auto count = count_library_root(root, inputs.now);
    candidate.file_count = count.file_count;
    candidate.total_bytes = count.total_bytes;
    candidate.project_count = count.project_count;
    // 200,000 files are enough, 199,999 are not unless time ran out. After a timeout the counts
    // cover only the part walked.
    if (count.timed_out || count.file_count >= kVeryLargeFileCount) {
      candidate.problems.push_back(RootProblem::VeryLarge);
    }
  }
  candidate.candidate_id = new_id();
  candidate.path = display_path(root, inputs.home);
  std::error_code ec;
  // Tests for a regular file only; its content is not read here. A missing file gives false.
  candidate.initialized = fs::is_regular_file(fs::status(library_file_path(root), ec));
  candidate.sync_tool = detect_sync_tool(root);
  return candidate;
}

std::string library_candidate_json(const LibraryCandidate& c) {
  json::Writer w;
  w.begin_object();
  w.member("candidateId", c.candidate_id);
  w.member("path", c.path);
  w.member("fileCount", c.file_count);
  w.member("totalBytes", c.total_bytes);
  w.member("projectCount", c.project_count);
  w.member("initialized", c.initialized);
  w.key("syncTool");
  // Without a tool the key is still written, with null as its value.
  if (c.sync_tool) {
    w.string(sync_tool_json(*c.sync_tool));
  } else {
    w.null();
  }
  w.key("problems").begin_array();
  for (auto problem : c.problems) w.string(root_problem_json(problem));
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace veltro::library
