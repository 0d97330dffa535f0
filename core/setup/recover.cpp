#include "setup/recover.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "setup/manifest.hpp"
#include "setup/manifest_store.hpp"
#include "setup/rollback.hpp"
#include "util/fs.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

struct ReadJournal {
  fs::path file;
  SetupJournal journal;
};

bool is_journal_name(const std::string& name) {
  if (name.starts_with(kTempFilePrefix)) return false;
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// A manifest write stopped before its rename leaves its temporary file.
void remove_manifest_leftovers(const fs::path& setup_dir) {
  std::error_code ec;
  fs::directory_iterator it(setup_dir / "manifests", ec);
  if (ec) return;
  std::vector<fs::path> leftovers;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().starts_with(kTempFilePrefix)) leftovers.push_back(it->path());
  }
  for (const fs::path& path : leftovers) fs::remove(path, ec);
}

// Every journal of the folder that reads, before anything changes. At the
// start the temporary files of journal writes that never got renamed into
// place go too; the journal each would have replaced (if any) is read on its
// own.
std::vector<ReadJournal> read_journals(const fs::path& setup_dir, bool at_start) {
  std::vector<ReadJournal> journals;
  std::error_code ec;
  fs::directory_iterator it(setup_dir / "journal", ec);
  if (ec) return journals;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (at_start && name.starts_with(kTempFilePrefix)) {
      std::error_code removed;
      fs::remove(path, removed);
      continue;
    }
    if (!is_journal_name(name)) continue;
    auto bytes = read_file(path);
    if (!bytes) continue;
    auto parsed = parse_journal(*bytes);
    if (!parsed) continue;  // stays for a later look
    journals.push_back(ReadJournal{path, std::move(*parsed)});
  }
  return journals;
}

// Undoes one applying journal and deletes its manifest and backups; a backup
// that could not be put back keeps all of them for another try.
tl::expected<void, IoError> roll_back(const fs::path& setup_dir, FontRegistry& fonts, const ReadJournal& read) {
  const SetupJournal& journal = read.journal;
  RollbackReport report =
      rollback_setup_entries(setup_dir, fonts, journal.roots, journal.entries, journal.fonts, std::nullopt);
  if (!report.failed.empty()) {
    spdlog::warn("Einrichtung {} ließ sich nicht ganz zurückrollen: {}", journal.setup_id,
                 io_error_text(report.failed.front().error));
    return tl::unexpected(std::move(report.failed.front().error));
  }
  std::error_code removed;
  fs::remove(manifest_path(setup_dir, journal.setup_id), removed);
  remove_setup_backups(setup_dir, journal.setup_id);
  spdlog::warn("Einrichtung {} nach Abbruch zurückgerollt", journal.setup_id);
  // The file that was read, whatever id it carries inside.
  fs::remove(read.file, removed);
  return {};
}

}  // namespace

std::size_t recover_interrupted_setups(const fs::path& setup_dir, FontRegistry& fonts) {
  std::size_t rolled_back = 0;
  for (const ReadJournal& read : read_journals(setup_dir, true)) {
    if (read.journal.state != JournalState::Applying) {
      std::error_code removed;
      fs::remove(read.file, removed);
      continue;
    }
    remove_unfinished_writes(read.journal.roots, read.journal.entries);
    if (!roll_back(setup_dir, fonts, read)) continue;
    remove_manifest_leftovers(setup_dir);
    ++rolled_back;
  }
  return rolled_back;
}

tl::expected<std::size_t, IoError> roll_back_unfinished_setups(const fs::path& setup_dir, FontRegistry& fonts,
                                                               std::string_view pack_id, std::string_view scope_id) {
  std::size_t rolled_back = 0;
  for (const ReadJournal& read : read_journals(setup_dir, false)) {
    const SetupJournal& journal = read.journal;
    if (journal.state != JournalState::Applying || journal.pack_id != pack_id || journal.scope_id != scope_id) {
      continue;
    }
    if (auto done = roll_back(setup_dir, fonts, read); !done) return tl::unexpected(std::move(done.error()));
    ++rolled_back;
  }
  return rolled_back;
}

}  // namespace veltro
