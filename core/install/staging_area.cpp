/*
 * Decides by a marker file whether the staging folder below a programs root may be used, and by
 * name which entries in it count as the application's. Claiming creates and marks a new folder or
 * accepts a marked one; adopting marks an existing real folder. Nothing is cached, so each call
 * judges what is on disk at that moment.
 */
#include "install/staging_area.hpp"

#include <system_error>

#include <fmt/format.h>

#include "install/journal.hpp"
#include "paths/names.hpp"
#include "platform/fsx.hpp"
#include "util/fs.hpp"
#include "util/id.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// Only the marker's name and file type are tested, so this wording can change without disowning
// existing areas.
constexpr std::string_view kMarkerText = "Arbeitsordner von Veltro Studio für Installationen.\n";

bool is_regular_file_no_follow(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link with the marker's name does not count.
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

tl::expected<void, InstallError> write_marker(const fs::path& area) {
  if (auto marked = write_atomic(area / kStagingMarkerName, kMarkerText); !marked) {
    return tl::unexpected(InstallError{std::move(marked.error())});
  }
  return {};
}

bool id_followed_by(std::string_view name, std::string_view suffix) {
  // The strict size comparison leaves at least one character for the id, so a bare suffix is
  // refused.
  return name.size() > suffix.size() && name.ends_with(suffix) &&
         is_id_text(name.substr(0, name.size() - suffix.size()));
}

}  // namespace

bool is_own_staging_area(const fs::path& programs_root) {
  const fs::path area = staging_area(programs_root);
  return platform::is_directory_no_follow(area) && is_regular_file_no_follow(area / kStagingMarkerName);
}

tl::expected<void, InstallError> claim_staging_area(const fs::path& programs_root,
                                                    const std::optional<fs::path>& home) {
  const fs::path area = staging_area(programs_root);
  if (!platform::exists_no_follow(area)) {
    std::error_code ec;
    fs::create_directories(programs_root, ec);
    if (ec) return tl::unexpected(InstallError{IoError{IoOp::CreateDir, programs_root, os_error_from(ec)}});
    // Only a folder made here is known to hold nothing but ours.
    const bool created = fs::create_directory(area, ec);
    if (ec) return tl::unexpected(InstallError{IoError{IoOp::CreateDir, area, os_error_from(ec)}});
    // create_directory reports false without an error when the folder has appeared since the check
    // above; such a folder is not marked but has to pass the ownership test below.
    if (created) return write_marker(area);
  }
  if (is_own_staging_area(programs_root)) return {};
  return tl::unexpected(InstallError{InvalidInput{
      "programsDir",
      fmt::format(
          "Im Programmordner liegt schon ein Ordner „{}“, der nicht von Veltro Studio stammt. Veltro Studio "
          "nutzt ihn nicht für Installationen und lässt ihn, wie er ist: Benenne ihn um oder wähle einen "
          "anderen Programmordner.",
          display_path(area, home))}});
}

tl::expected<void, InstallError> adopt_staging_area(const fs::path& own_programs_root) {
  const fs::path area = staging_area(own_programs_root);
  // Success does not prove that a marker exists: a missing area, a link and a file all return here
  // too.
  if (!platform::is_directory_no_follow(area) || is_own_staging_area(own_programs_root)) return {};
  return write_marker(area);
}

// recover_interrupted_installs removes what passes this test, so loosening it widens what gets
// deleted at start.
bool is_own_staging_entry(std::string_view name) {
  return is_id_text(name) || id_followed_by(name, kMountSuffix) || id_followed_by(name, kJournalSuffix) ||
         (name.size() > kTempFilePrefix.size() && name.starts_with(kTempFilePrefix));
}

}  // namespace veltro
