#pragma once

// The scripted stand-in for the native file dialogs in end-to-end builds:
// a test writes the answers, in order, into "e2e-dialog-answers.json" in the
// XDG config folder (a JSON array of path texts or null for a cancel); each
// dialog takes the first answer and writes the rest back. Each dialog also
// appends what it was asked as one JSON line to "e2e-dialog-requests.jsonl"
// in the same folder. Compiled into every build so it is tested, but only an
// end-to-end build (VELTRO_E2E) routes dialogs here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_port.hpp"

namespace veltro::shell {

inline constexpr std::string_view kScriptedAnswersFile = "e2e-dialog-answers.json";
inline constexpr std::string_view kScriptedRequestsFile = "e2e-dialog-requests.jsonl";

// The first queued answer: a path, or none for null, an empty or missing
// queue and a file that is not an array of strings and nulls (then left as
// it is).
std::optional<std::filesystem::path> take_scripted_answer(const std::filesystem::path& folder);

// One line {"kind":"save"|"folder","title":...,"proposedName":...|null,
// "filter":{"name":...,"extensions":[...]}|null}.
void record_dialog_request(const std::filesystem::path& folder, std::string_view kind, std::string_view title,
                           const std::optional<std::string>& proposed_name, const std::optional<FileFilter>& filter);

// The open-file dialog's line, which lists all its filters in place of the
// one: {"kind":"open","title":...,"proposedName":null,"filters":[{"name":...,
// "extensions":[...]},...]}.
void record_open_dialog_request(const std::filesystem::path& folder, std::string_view title,
                                const std::vector<FileFilter>& filters);

}  // namespace veltro::shell
