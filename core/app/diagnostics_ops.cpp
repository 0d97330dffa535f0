/*
 * Builds the diagnostics ZIP: each source is turned into text, scrubbed and written as one entry
 * to a temporary file, which replaces the target only once the archive is finished and synced. The
 * scrub data is gathered once at the start and serves every entry. An entry that cannot be written
 * ends the run, while a log file that cannot be read is left out. The file handle is registered
 * last, when the archive stands at its final path.
 */
#include "app/diagnostics_ops.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/info.hpp"
#include "app/network_report.hpp"
#include "catalog/store.hpp"
#include "jobs/records.hpp"
#include "json/writer.hpp"
#include "settings/store.hpp"
#include "state/state.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

namespace fs = std::filesystem;

CoreError internal(std::string message) { return CoreError{CoreError::Internal{std::move(message)}}; }

CoreError write_failed(const fs::path& target, OsError source) {
  return CoreError{io_error_write(target, std::move(source))};
}

std::string pretty_catalog_status(const CatalogStatus& status) {
  json::Writer w(json::Style::Pretty);
  write_catalog_status(w, status);
  return w.take();
}

std::string pretty_network_info(const NetworkInfo& info) {
  json::Writer w(json::Style::Pretty);
  write_network_info(w, info);
  return w.take();
}

// Tells an unset variable (none) from one set to an empty text. The value is copied because later
// changes to the environment can invalidate getenv's pointer.
std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

ScrubData diagnostics_scrub_data(const App& app, const EnvLookup& env) {
  return gather_scrub_data(app.paths.home_dir, app.settings.snapshot().profile.display_name, env);
}

Result<void> add_scrubbed_entry(ZipWriter& zip, const ScrubData& scrub, const fs::path& target,
                                const std::string& name, std::string_view text) {
  const std::string scrubbed = scrub_text(scrub, text);
  // The entry is announced with the length of the scrubbed text, since that is what gets written,
  // not `text`.
  if (auto begun = zip.begin_entry(name, scrubbed.size()); !begun) return fail(internal(begun.error()));
  if (auto written = zip.write(scrubbed); !written) return fail(write_failed(target, written.error()));
  return {};
}

std::vector<fs::path> newest_log_files(const fs::path& dir, std::size_t count) {
  struct Found {
    fs::path path;
    std::optional<fs::file_time_type> modified;
  };
  std::vector<Found> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A listing that breaks off midway still yields the files found so far.
    if (ec) break;
    std::error_code entry_ec;
    // An entry whose type cannot be read counts as not regular and is skipped, without ending the
    // listing.
    if (!fs::is_regular_file(it->path(), entry_ec)) continue;
    const auto modified = fs::last_write_time(it->path(), entry_ec);
    found.push_back({it->path(), entry_ec ? std::nullopt : std::optional(modified)});
  }
  // Equal times, and files that both lack one, fall back to the file name, so the choice does not
  // depend on the order in which the folder is listed.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.modified != b.modified) {
      if (!a.modified || !b.modified) return a.modified.has_value();
      return *a.modified > *b.modified;
    }
    return a.path.filename() < b.path.filename();
  });
  std::vector<fs::path> newest;
  for (std::size_t i = 0; i < found.size() && i < count; ++i) newest.push_back(std::move(found[i].path));
  return newest;
}

std::string log_tail_text(std::string_view bytes) {
  // Cuts from the front, as the newest lines of a log stand at its end: of 3 MiB the first 1 MiB
  // goes. The cut counts bytes and can split a character, which the conversion after it has to
  // absorb.
  if (bytes.size() > kDiagnosticsLogTailBytes) bytes.remove_prefix(bytes.size() - kDiagnosticsLogTailBytes);
  return lossy_utf8(bytes);
}

std::string packs_text(const LoadedPacks& packs) {
  std::vector<std::string> lines;
  for (const auto& pack : packs.packs) lines.push_back(pack.id + " " + pack.version);
  for (const auto& problem : packs.problems) lines.push_back(fmt::format("PROBLEM {}: {}", problem.folder, problem.message));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

Result<FileHandleInfo> write_diagnostics_zip(App& app, const fs::path& target, const EnvLookup& env) {
  const ScrubData scrub = diagnostics_scrub_data(app, env);

  fs::path dir = target.parent_path();
  // A bare file name has no parent path; the temporary file then goes into the current folder,
  // which is also where the target lies.
  if (dir.empty()) dir = ".";
  auto temp = detail::create_temp_in(dir, [] {
    // Relies on random_temp_name() starting with kTempFilePrefix: that many characters are cut
    // off, and the random rest follows the diagnostics prefix.
    return std::string(kDiagnosticsTempPrefix) + detail::random_temp_name().substr(kTempFilePrefix.size());
  });
  if (!temp) return fail(write_failed(target, temp.error()));

  {
    // The writer borrows the descriptor of `temp`, so it lives in a block of its own that ends
    // before the file is synced and moved.
    ZipWriter zip(temp->fd());
    auto add = [&](const std::string& name, std::string_view text) {
      return add_scrubbed_entry(zip, scrub, target, name, text);
    };
    // Each source is copied under its own lock just before its entry.
    if (auto r = add("app-info.json", app_info_pretty_json(build_app_info(app))); !r) return fail(r.error());
    if (auto r = add("settings.json", settings_to_pretty_json(settings_view(app.settings.snapshot(), app.paths.home_dir)));
        !r) {
      return fail(r.error());
    }
    auto state = serialize_persisted_state(app.state.snapshot());
    if (!state) return fail(internal("Zustand nicht lesbar: " + state.error()));
    if (auto r = add("state.json", *state); !r) return fail(r.error());
    if (auto r = add("catalog-status.json", pretty_catalog_status(catalog_status_snapshot(app.catalog))); !r) {
      return fail(r.error());
    }
    if (auto r = add("network.json", pretty_network_info(list_network_endpoints(app))); !r) return fail(r.error());
    if (auto r = add("jobs.json", job_history_to_json(recent_jobs(*app.jobs))); !r) return fail(r.error());
    if (auto r = add("packs.txt", packs_text(*app.setup_packs)); !r) return fail(r.error());
    for (const auto& log : newest_log_files(app.paths.logs_dir, kDiagnosticsLogFiles)) {
      auto bytes = read_file(log);
      if (!bytes) continue;
      if (auto r = add("logs/" + path_text(log.filename()), log_tail_text(*bytes)); !r) return fail(r.error());
    }
    if (auto finished = zip.finish(); !finished) return fail(internal(finished.error()));
  }

  // Synced before the move, so that the target's name does not come to stand for contents that
  // have not reached the disk.
  if (auto synced = temp->sync(); !synced) return fail(write_failed(target, synced.error()));
  if (auto placed = persist_with_retry(std::move(*temp), target); !placed) {
    return fail(write_failed(target, placed.error()));
  }
  return register_file_handle(app.file_handles, target, FileSource::Export);
}

Result<FileHandleInfo> write_diagnostics_zip(App& app, const fs::path& target) {
  return write_diagnostics_zip(app, target, process_env);
}

}  // namespace veltro
