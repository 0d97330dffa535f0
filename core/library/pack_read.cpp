/*
 * Opens an exchange pack and accepts it only if its manifest and its archive agree. read_pack
 * parses the manifest, checks its entries on their own, and then walks the archive with the
 * normalised keys from that check, so that nothing undeclared gets in and no declared file is
 * missing. The first violation ends the read with an error and no pack. The packed files are not
 * hashed here: their sizes come from the archive's directory, and pack_entry_state compares
 * digests only with files already in the library.
 */
#include "library/pack_read.hpp"

#include <map>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/zip_error.hpp"

namespace veltro::library {

namespace {

namespace fs = std::filesystem;

LibraryError invalid(std::string message) { return LibraryError{LibraryError::PackInvalid{std::move(message)}}; }

// Closes the open entry on each return path of read_manifest_bytes, and so before read_pack can
// let go of the archive the entry belongs to.
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A SHA-256 digest is 32 bytes, written as two hex digits each, hence 64 characters.
bool is_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// The manifest's checks, entry by entry in manifest order; the normalised
// keys come back for the walk over the archive.
tl::expected<std::set<std::string>, LibraryError> check_manifest(const PackManifest& manifest) {
  if (manifest.format_version != 1) {
    return tl::unexpected(invalid(fmt::format("Paketformat {} wird nicht unterstützt", manifest.format_version)));
  }
  if (manifest.entries.size() > kMaxPackEntries) {
    return tl::unexpected(invalid(fmt::format("Mehr als {} Einträge", kMaxPackEntries)));
  }
  std::set<std::string> keys;
  std::uint64_t total = 0;
  for (const auto& entry : manifest.entries) {
    if (auto split = split_rel_path(entry.rel_path); !split) {
      return tl::unexpected(
          invalid(fmt::format("Pfad `{}` ist unsicher: {}", entry.rel_path, rel_path_error_text(split.error()))));
    }
    // The import keeps its own staging and trash folders in there.
    if (is_app_reserved_path(entry.rel_path)) {
      return tl::unexpected(invalid("Das Paket darf nichts in den Ordner .veltro schreiben"));
    }
    if (!is_allowed_pack_file(entry.rel_path)) {
      return tl::unexpected(invalid(fmt::format(
          "Der Dateityp von `{}` ist in Austauschpaketen nicht erlaubt (Programme, Skripte und Verknüpfungen "
          "werden abgelehnt)",
          entry.rel_path)));
    }
    // Compared in normalised form, so two spellings that normalise alike count as a duplicate, not
    // just two equal strings.
    if (!keys.insert(normalize_rel_path(entry.rel_path)).second) {
      return tl::unexpected(invalid(fmt::format("Pfad `{}` kommt doppelt vor", entry.rel_path)));
    }
    if (!is_hex_digest(entry.sha256)) {
      return tl::unexpected(invalid(fmt::format("Prüfsumme von `{}` ist ungültig", entry.rel_path)));
    }
    // The sum stops at the maximum instead of wrapping round to a small number that would pass the
    // limit below: with total at UINT64_MAX - 5 and an entry of 10, 10 > 5 holds and total becomes
    // UINT64_MAX.
    total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
  }
  if (total > kMaxPackTotalBytes) return tl::unexpected(invalid("Das Paket ist entpackt größer als 4 GB"));
  return keys;
}

tl::expected<std::string, LibraryError> read_manifest_bytes(zip_t* archive) {
  const zip_int64_t index = zip_name_locate(archive, std::string(kPackManifestName).c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) return tl::unexpected(invalid("veltropack.json fehlt"));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    return tl::unexpected(invalid("veltropack.json fehlt"));
  }
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return tl::unexpected(invalid("veltropack.json fehlt"));
  // The size means something only when its flag is set. Without it the read goes on, and the loop
  // below keeps to the limit by itself.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxPackManifestBytes) {
    return tl::unexpected(invalid("veltropack.json ist zu groß"));
  }
  std::string bytes;
  char buffer[8192];
  while (bytes.size() < kMaxPackManifestBytes) {
    const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      return tl::unexpected(
          invalid(fmt::format("veltropack.json nicht lesbar: {}", zip_error_reason(zip_file_get_error(file.get())))));
    }
    if (got == 0) break;
    // Cuts the last chunk to the room left: 100 bytes short of the limit, a read of 8192 bytes
    // adds just 100.
    bytes.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(got), kMaxPackManifestBytes - bytes.size()));
  }
  return bytes;
}

}  // namespace

// Closes the archive without writing anything back, which also releases the descriptor that
// zip_fdopen took over.
void ZipDiscard::operator()(zip* archive) const { zip_discard(archive); }

tl::expected<OpenedPack, LibraryError> read_pack(const fs::path& path) {
  const int fd = open_file_read(path);
  if (fd < 0) return tl::unexpected(LibraryError{io_error_read(path, OsError::last_errno())});
  int code = 0;
  // zip_fdopen takes the descriptor over once it succeeds; a failed open
  // leaves it to the caller.
  std::unique_ptr<zip, ZipDiscard> archive(zip_fdopen(fd, ZIP_RDONLY, &code));
  if (!archive) {
    close_fd(fd);
    return tl::unexpected(invalid(fmt::format("Kein gültiges Paket: {}", zip_error_reason(code))));
  }
  // Bounds the walk further down before any entry is looked at.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxPackZipEntries) {
    return tl::unexpected(invalid("Das Paket enthält zu viele Einträge"));
  }

  auto bytes = read_manifest_bytes(archive.get());
  if (!bytes) return tl::unexpected(bytes.error());
  auto manifest = parse_pack_manifest(*bytes);
  if (!manifest) {
    // The user reads the reason in German; the reader's own wording goes to the log.
    spdlog::info("veltropack.json nicht lesbar: {}", manifest.error().text());
    return tl::unexpected(invalid(fmt::format("veltropack.json nicht lesbar: {}", manifest.error().user_text())));
  }
  auto keys = check_manifest(*manifest);
  if (!keys) return tl::unexpected(keys.error());

  // Keyed by the archive's spelling, because the last loop looks up the manifest's own: a file
  // whose name matches only after normalising passes the walk but is then reported as missing.
  std::map<std::string, std::uint64_t> file_sizes;  // "files/" rest as written -> size
  std::set<std::string> sidecars;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      return tl::unexpected(invalid(zip_error_reason(zip_get_error(archive.get()))));
    }
    // Names not marked UTF-8 come as CP437, converted by the reader.
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (raw == nullptr) return tl::unexpected(invalid(zip_error_reason(zip_get_error(archive.get()))));
    const std::string name(raw);
    // Folder entries hold no content, so they need no place in the manifest.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;
    if (name == kPackManifestName) continue;
    if (name.starts_with("files/")) {
      std::string rest = name.substr(6);
      if (!keys->contains(normalize_rel_path(rest))) {
        return tl::unexpected(invalid(fmt::format("`{}` steht nicht im Manifest", name)));
      }
      // A size the directory does not give counts as 0, which then fits only an entry the manifest
      // also lists with 0 bytes.
      file_sizes[std::move(rest)] = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
      continue;
    }
    if (name.starts_with("meta/") && name.size() >= 10 && name.ends_with(".json")) {
      // "meta/" and ".json" take five characters each, and the test for 10 keeps the subtraction
      // from wrapping: "meta/a.png.json" has 15, so the 5 from position 5 on give "a.png".
      std::string rest = name.substr(5, name.size() - 10);
      if (!keys->contains(normalize_rel_path(rest))) {
        return tl::unexpected(invalid(fmt::format("`{}` gehört zu keiner Datei im Manifest", name)));
      }
      sidecars.insert(std::move(rest));
      continue;
    }
    return tl::unexpected(invalid(fmt::format("Unbekannter Eintrag `{}`", name)));
  }
  // The walk showed that each packed file is declared; this is the other direction, that each
  // declared file is packed with the declared size. Sidecars are optional and not asked for.
  for (const auto& entry : manifest->entries) {
    auto found = file_sizes.find(entry.rel_path);
    if (found == file_sizes.end()) return tl::unexpected(invalid(fmt::format("`{}` fehlt im Paket", entry.rel_path)));
    if (found->second != entry.size) {
      return tl::unexpected(invalid(fmt::format("Größe von `{}` passt nicht zum Manifest", entry.rel_path)));
    }
  }
  // The archive moves out still open, so its lifetime now follows the OpenedPack.
  return OpenedPack{std::move(*manifest), std::move(archive), std::move(sidecars)};
}

// Goes from cheap to costly: path, kind of file, size, and the hash of the whole file only when
// the sizes are equal. Identical needs each step to succeed; once something is known to be at the
// target, a failed step answers Conflict, so an unreadable file is not mistaken for the same one.
PackEntryState pack_entry_state(const fs::path& root, const PackEntry& entry) {
  auto path = join_rel_path(root, entry.rel_path);
  if (!path) return PackEntryState::Conflict;
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  // Nothing at the target and a status that cannot be had both answer New.
  if (ec || !fs::exists(status)) return PackEntryState::New;
  // A folder in the file's place, for example, has no content to compare but still blocks the
  // name.
  if (!fs::is_regular_file(status)) return PackEntryState::Conflict;
  const auto size = fs::file_size(*path, ec);
  if (ec || size != entry.size) return PackEntryState::Conflict;
  auto digest = sha256_file_hex(*path);
  if (!digest) return PackEntryState::Conflict;
  return *digest == entry.sha256 ? PackEntryState::Identical : PackEntryState::Conflict;
}

}  // namespace veltro::library
