#pragma once

// The diagnostics archive: one ZIP with the application facts, settings,
// state, catalog status, network report, job history, setup packs and the
// newest log files, every text scrubbed of the home folder and user names.
// Blocking; the command runs it on the blocking pool.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/scrub.hpp"
#include "files/handles.hpp"
#include "util/zip_writer.hpp"

namespace veltro {

inline constexpr std::string_view kDiagnosticsFileName = "veltro-studio-diagnose.zip";
inline constexpr std::string_view kDiagnosticsTempPrefix = ".veltro-diag-";
inline constexpr std::size_t kDiagnosticsLogFiles = 3;
inline constexpr std::size_t kDiagnosticsLogTailBytes = 2 * 1024 * 1024;

// The App's home folder, this process's user names and the profile's
// display name.
ScrubData diagnostics_scrub_data(const App& app, const EnvLookup& env);

// Scrubs `text` and writes it as the entry `name`. A refused entry is an
// internal error with the writer's text, a failed write the IoError (write,
// `target`).
Result<void> add_scrubbed_entry(ZipWriter& zip, const ScrubData& scrub, const std::filesystem::path& target,
                                const std::string& name, std::string_view text);

// The regular files of `dir` (links by their target), newest first by last
// change, those without a readable time last; at most `count`. A folder that
// cannot be listed gives none.
std::vector<std::filesystem::path> newest_log_files(const std::filesystem::path& dir, std::size_t count);

// The last kDiagnosticsLogTailBytes of `bytes` as UTF-8, invalid bytes (a
// character cut at the start included) as U+FFFD.
std::string log_tail_text(std::string_view bytes);

// "packs.txt": "{id} {version}" per loaded pack, then "PROBLEM {folder}:
// {message}" per folder that failed, joined by line feeds, none at the end.
std::string packs_text(const LoadedPacks& packs);

// Writes the archive through a hidden temporary file beside `target`, moves
// it over `target` and registers `target` as an export handle. On any failure
// before the move the temporary file is gone and `target` is as it was.
Result<FileHandleInfo> write_diagnostics_zip(App& app, const std::filesystem::path& target, const EnvLookup& env);
// The same with this process's environment.
Result<FileHandleInfo> write_diagnostics_zip(App& app, const std::filesystem::path& target);

}  // namespace veltro
