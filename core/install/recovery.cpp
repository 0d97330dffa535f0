#include "install/recovery.hpp"

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "detect/text_path.hpp"
#include "install/journal.hpp"
#include "install/staging_area.hpp"
#include "paths/rel_path.hpp"
#include "platform/fsx.hpp"
#include "platform/remove_tree.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Where a folder a journal or the state names may be acted on: strictly
// inside `root` once links are resolved, and not inside `excluded` (the
// staging area, for installation folders).
class Confinement {
 public:
  explicit Confinement(const fs::path& root) : root_(root) {
    std::error_code ec;
    auto canonical = fs::canonical(root, ec);
    if (!ec) canonical_root_ = simplify_verbatim_path(canonical);
  }

  bool holds(const fs::path& path, const std::optional<fs::path>& excluded = std::nullopt) const {
    if (!canonical_root_ || !path.is_absolute()) return false;
    auto resolved = resolve_in_root(root_, path);
    if (!resolved || *resolved == *canonical_root_) return false;
    if (excluded) {
      auto in_excluded = resolve_in_root(*excluded, path);
      if (in_excluded) return false;
    }
    return true;
  }

 private:
  fs::path root_;
  std::optional<fs::path> canonical_root_;
};

void delete_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The old copies that journals still name, each with its journal.
using OldCopies = std::map<fs::path, fs::path>;

// A plain rename, tried once.
bool rename_once(const fs::path& from, const fs::path& to) { return rename_replacing(from, to).has_value(); }

// Step 3 for one journal; false when a registration could not be saved (the
// error is in `failure` and the journal stays). A journal whose old copy is
// still there afterwards stays too, named in `old_copies`: it is what tells
// that copy apart from a folder of the user's with a name like it.
bool recover_journal(const fs::path& journal_path, const Confinement& in_root, const Confinement& in_staging,
                     const fs::path& staging_area, StateStore& state, RecoveryCounts& counts,
                     OldCopies& old_copies, std::optional<InstallError>& failure) {
  auto text = read_file(journal_path);
  if (!text) {
    delete_file(journal_path);
    return true;
  }
  auto journal = parse_install_journal(*text);
  if (!journal) {
    delete_file(journal_path);
    return true;
  }
  const bool old_ok = !journal->old_dir || in_root.holds(*journal->old_dir, staging_area);
  if (!in_staging.holds(journal->staging_dir) || !in_root.holds(journal->target_dir, staging_area) || !old_ok) {
    spdlog::warn("Installationsjournal {} nennt einen Ordner außerhalb des Programmordners; nicht angewendet",
                 path_text(journal_path));
    delete_file(journal_path);
    return true;
  }

  const auto& target = journal->target_dir;
  if (journal->state == kJournalRenamed && platform::exists_no_follow(target)) {
    const auto& installation = journal->installation;
    const bool known = state.read([&](const PersistedState& s) {
      for (const auto& stored : s.installations) {
        if (stored.id == installation.id) return true;
      }
      return false;
    });
    if (!known) {
      auto saved = state.update([&](PersistedState& copy) {
        copy.installations.push_back(installation);
        copy.preferred.try_emplace(installation.program_id, installation.id);
      });
      if (!saved) {
        failure = InstallError{std::get<IoError>(std::move(saved.error().v))};
        return false;
      }
      ++counts.registered;
    }
    if (journal->old_dir) (void)platform::remove_tree(*journal->old_dir);
  } else {
    if (journal->old_dir && platform::exists_no_follow(*journal->old_dir)) {
      if (!platform::exists_no_follow(target)) {
        if (rename_once(*journal->old_dir, target)) ++counts.restored;
      } else {
        (void)platform::remove_tree(*journal->old_dir);
      }
    }
    if (platform::exists_no_follow(journal->staging_dir)) {
      (void)platform::remove_tree(journal->staging_dir);
      ++counts.removed;
    }
  }
  if (journal->old_dir && platform::exists_no_follow(*journal->old_dir)) {
    old_copies.emplace(journal->old_dir->lexically_normal(), journal_path);
    return true;
  }
  delete_file(journal_path);
  return true;
}

// Step 5: old copies beside the recorded installations inside the root, of
// those a journal names; a folder that only looks like one is the user's.
// Once a copy is gone its journal goes too.
void restore_old_copies(const Confinement& in_root, const fs::path& staging_area, StateStore& state,
                        const OldCopies& old_copies, RecoveryCounts& counts) {
  if (old_copies.empty()) return;
  const auto installations = state.read([](const PersistedState& s) { return s.installations; });
  for (const auto& installation : installations) {
    const fs::path& folder = installation.path;
    if (!folder.has_parent_path() || !folder.has_filename()) continue;
    if (!in_root.holds(folder, staging_area)) continue;
    const std::string prefix = fs_path_to_text(folder.filename()) + ".old-";
    std::vector<fs::path> copies;
    std::error_code ec;
    fs::directory_iterator it(folder.parent_path(), ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!fs_path_to_text(it->path().filename()).starts_with(prefix)) continue;
      if (old_copies.contains(it->path().lexically_normal())) copies.push_back(it->path());
    }
    for (const auto& copy : copies) {
      if (!platform::exists_no_follow(folder)) {
        if (rename_once(copy, folder)) ++counts.restored;
      } else {
        (void)platform::remove_tree(copy);
      }
      if (!platform::exists_no_follow(copy)) delete_file(old_copies.at(copy.lexically_normal()));
    }
  }
}

}  // namespace

tl::expected<RecoveryCounts, InstallError> recover_interrupted_installs(const fs::path& programs_root,
                                                                        StateStore& state) {
  RecoveryCounts counts;
  const fs::path area = staging_area(programs_root);
  const Confinement in_root(programs_root);
  OldCopies old_copies;

  // A ".staging" without our marker is not ours: nothing in it is touched.
  if (is_own_staging_area(programs_root)) {
    std::vector<fs::path> journals;
    std::vector<fs::path> leftovers;
    std::error_code ec;
    fs::directory_iterator it(area, ec);
    if (ec) return tl::unexpected(InstallError{IoError{IoOp::Read, area, os_error_from(ec)}});
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path entry = it->path();
      const std::string name = fs_path_to_text(entry.filename());
      // Only what we write there; the marker and anything else stay.
      if (!is_own_staging_entry(name)) continue;
      if (ends_with(name, kJournalSuffix)) {
        journals.push_back(entry);
      } else {
        leftovers.push_back(entry);
      }
    }

    const Confinement in_staging(area);
    for (const auto& journal : journals) {
      std::optional<InstallError> failure;
      if (!recover_journal(journal, in_root, in_staging, area, state, counts, old_copies, failure)) {
        return tl::unexpected(std::move(*failure));
      }
    }
    for (const auto& entry : leftovers) {
      if (platform::is_directory_no_follow(entry)) {
        (void)platform::remove_tree(entry);
        ++counts.removed;
      } else {
        delete_file(entry);
      }
    }
  }

  restore_old_copies(in_root, area, state, old_copies, counts);
  return counts;
}

}  // namespace veltro
