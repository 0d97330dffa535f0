/*
 * Builds up a library folder in steps and returns at the first failure. The steps keep what they
 * find, so a call that stopped half-way can be repeated. ensure_library_file runs last and fills a
 * new file with the defaults.
 */
#include "library/root_init.hpp"

#include <system_error>

#include "library/library_file.hpp"
#include "library/root_candidates.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/time.hpp"

namespace veltro::library {

namespace fs = std::filesystem;

std::string_view readme_text() {
  return "Dies ist ein Veltro-Studio-Ordner.\n"
         "\n"
         "Er ist ein ganz normaler Ordner: Alles darin sind gewöhnliche Dateien, die du auch ohne die App öffnen "
         "kannst.\n"
         "Der Ordner `.veltro` enthält nur Beschreibungen (Stichworte, Kollektion, Status) zu den Dateien; bitte "
         "nicht löschen.\n"
         "Zum Teilen reicht ein Sync-Werkzeug deiner Wahl (zum Beispiel Syncthing, Nextcloud, Dropbox oder "
         "OneDrive).\n";
}

tl::expected<void, LibraryError> initialize_library_root(const fs::path& root) {
  for (std::string_view rel : {".veltro/meta", "Projekte", "Vorlagen", "3D", "Motive", "Schriften", "Paletten"}) {
    // Nested paths are made whole: ".veltro/meta" also provides the .veltro folder that
    // library.json goes into.
    auto made = create_dirs_in_root(root, rel);
    if (!made) {
      return std::visit([](const auto& e) { return tl::unexpected(LibraryError{e}); }, made.error().v);
    }
  }
  std::error_code ec;
  const fs::path readme = root / kReadmeName;
  // Looks at the name itself without following a link, so even a dangling link counts as a readme
  // and is not replaced. A missing name shows as an error code.
  static_cast<void>(fs::symlink_status(readme, ec));
  if (ec) {
    if (auto written = write_atomic(readme, readme_text()); !written) return tl::unexpected(LibraryError{written.error()});
  }
  return ensure_library_file(root);
}

tl::expected<void, LibraryError> ensure_library_file(const fs::path& root) {
  auto existing = read_library_file(root);
  if (!existing) return tl::unexpected(std::move(existing.error()));
  // Only a file that is absent gets past here; one that failed to read returned above, so defaults
  // never overwrite it.
  if (*existing) return {};
  LibraryFile file;
  file.format_version = kFormatVersion;
  file.name = default_library_name(root);
  file.collections = default_collections();
  file.created_at = now_rfc3339();
  if (auto written = write_library_file(library_file_path(root), file); !written) {
    return tl::unexpected(LibraryError{written.error()});
  }
  return {};
}

}  // namespace veltro::library
