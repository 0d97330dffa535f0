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

}  // namespace

std::size_t recover_interrupted_setups(const fs::path& setup_dir, FontRegistry& fonts) {
  const fs::path folder = setup_dir / "journal";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;

  // Everything is read before anything changes.
  std::vector<ReadJournal> journals;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (name.starts_with(kTempFilePrefix)) {
      // A journal write that never got renamed into place; the journal it
      // would have replaced (if any) is read on its own.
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

  std::size_t rolled_back = 0;
  for (const auto& [file, journal] : journals) {
    if (journal.state == JournalState::Applying) {
      (void)rollback_setup_entries(setup_dir, fonts, journal.roots, journal.entries, journal.fonts, std::nullopt);
      std::error_code removed;
      fs::remove(manifest_path(setup_dir, journal.setup_id), removed);
      remove_manifest_leftovers(setup_dir);
      remove_setup_backups(setup_dir, journal.setup_id);
      spdlog::warn("Einrichtung {} nach Abbruch zurückgerollt", journal.setup_id);
      ++rolled_back;
    }
    // The file that was read, whatever id it carries inside.
    std::error_code removed;
    fs::remove(file, removed);
  }
  return rolled_back;
}

}  // namespace veltro
