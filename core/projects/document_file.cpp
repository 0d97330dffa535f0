/*
 * Reads and saves the document files of a project, with a SHA-256 of the file's bytes as their
 * version. Both directions start at check_document_path, which ties the path to a module, and that
 * module must then match the document and its data. A save checks and serialises the document
 * before it touches the disk, then reads the file already there and compares it with the base the
 * caller names. Reading back goes through read_document_at in both cases, so a save accepts as
 * existing file just what a read would accept.
 */
#include "projects/document_file.hpp"

#include <algorithm>
#include <system_error>

#include <spdlog/spdlog.h>

#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"
#include "util/overloaded.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

tl::unexpected<ProjectError> invalid(std::string_view field, std::string reason) {
  return tl::unexpected(ProjectError{InvalidInput{std::string(field), std::move(reason)}});
}

ProjectError from_root_error(const RootPathError& error) {
  return std::visit([](const auto& inner) { return ProjectError{inner}; }, error.v);
}

// Reads at most one byte past `limit`: more is refused as too large, so a
// file that grew after its size was looked at is never loaded whole.
tl::expected<std::string, ProjectError> read_bounded(int fd, const fs::path& path, std::uint64_t limit) {
  std::string bytes;
  char buffer[65536];
  // With a limit of 10 the loop may ask for 11 bytes in all. A file of 10 bytes then gets a
  // request for one more, reads 0 and is returned; a file of 11 fills the string to 11, ends the
  // loop and is refused.
  while (bytes.size() <= limit) {
    const std::size_t want = std::min<std::uint64_t>(sizeof buffer, limit + 1 - bytes.size());
    const long got = read_fd(fd, buffer, want);
    if (got < 0) return tl::unexpected(ProjectError{io_error_read(path, OsError::last_errno())});
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return invalid("relPath", "Das Dokument ist größer als 1 MB");
}

// The document file at `path` as the commands accept it, or none when no file
// is there.
tl::expected<std::optional<DocumentFile>, ProjectError> read_document_at(const fs::path& path,
                                                                         DocumentModule module) {
  Fd fd(open_file_read(path));
  if (!fd.valid()) {
    // errno is taken right after the failed open, before another call can change it.
    const auto error = OsError::last_errno();
    if (error.kind == OsErrorKind::NotFound) return std::optional<DocumentFile>();
    return tl::unexpected(ProjectError{io_error_read(path, error)});
  }
  auto size = fd_file_size(fd.get());
  if (!size) return tl::unexpected(ProjectError{io_error_read(path, size.error())});
  // Refuses a large file by its size before any of it is loaded; read_bounded repeats the limit
  // for what is really read.
  if (*size > kMaxDocumentBytes) return invalid("relPath", "Das Dokument ist größer als 1 MB");
  auto bytes = read_bounded(fd.get(), path, kMaxDocumentBytes);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto doc = parse_project_document(*bytes);
  if (!doc) return tl::unexpected(std::move(doc.error()));
  if (doc->schema_version != 1) return invalid("relPath", "Dokumentversion wird nicht unterstützt");
  // The path's module must match both the stated module and the shape of the data, because the
  // reader picks the shape without looking at "module".
  if (doc->module != module || data_module(doc->data) != module) {
    return invalid("relPath", "Das Dokument gehört zu einem anderen Modul");
  }
  // The version is the hash of the raw bytes, not of the parsed record, so a change in spacing
  // alone also counts as a new version.
  return std::optional<DocumentFile>(DocumentFile{std::move(*doc), sha256_hex(*bytes)});
}

tl::unexpected<ProjectError> changed() {
  return invalid(kDocumentChangedField, std::string(kDocumentChangedReason));
}

// Whether the file found (none when absent) is the one the save was built on.
bool is_base(const DocumentBase& base, const std::optional<DocumentFile>& found) {
  return std::visit(Overloaded{
                        [](const BaseUnnamed&) { return true; },
                        [&](const BaseAbsent&) { return !found; },
                        [&](const BaseVersion& v) { return found && found->version == v.version; },
                    },
                    base);
}

}  // namespace

tl::expected<DocumentModule, ProjectError> check_document_path(std::string_view rel_path) {
  const auto module = document_module_for_path(rel_path);
  if (!module) return invalid("relPath", "Kein Mockup- oder Social-Dokument");
  std::string copy(rel_path);
  // Backslashes count as separators here, so "{folder}\sub\x" has two and is refused like its "/"
  // form. Only the copy is changed.
  for (auto& c : copy) {
    if (c == '\\') c = '/';
  }
  const auto folder = document_module_folder(*module);
  const auto first_slash = copy.find('/');
  const std::string_view first = std::string_view(copy).substr(0, first_slash);
  // Exactly one slash means the file lies directly in the module's folder. Without any slash,
  // `first` is the whole path and the check fails as well.
  const bool one_slash = first_slash != std::string::npos && copy.find('/', first_slash + 1) == std::string::npos;
  if (first != folder || !one_slash) {
    return invalid("relPath", "Dokumente dieser Art liegen direkt im Ordner " + std::string(folder));
  }
  return *module;
}

tl::expected<ProjectDocument, ProjectError> parse_project_document(std::string_view bytes) {
  auto doc = json::read_document(bytes, read_project_document);
  if (!doc) {
    // The log gets the parser's full text, the caller the wording meant for users.
    spdlog::info("Dokument nicht lesbar: {}", doc.error().text());
    return invalid("relPath", "Dokument nicht lesbar: " + doc.error().user_text());
  }
  return std::move(*doc);
}

tl::expected<std::string, std::string> serialize_project_document(const ProjectDocument& document) {
  // What the writer throws becomes an error text, so a save can report it on "document" like its
  // other refusals.
  try {
    json::Writer w(json::Style::Pretty);
    write_project_document(w, document);
    return w.take();
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
}

tl::expected<std::optional<DocumentFile>, ProjectError> read_project_document_file(
    const fs::path& project_folder, std::string_view rel_path) {
  auto module = check_document_path(rel_path);
  if (!module) return tl::unexpected(std::move(module.error()));
  auto path = join_rel_path(project_folder, rel_path);
  if (!path) return tl::unexpected(ProjectError{path.error()});
  // The check for links comes before the open, which would otherwise follow one.
  if (auto clean = ensure_no_links(project_folder, *path); !clean) {
    return tl::unexpected(from_root_error(clean.error()));
  }
  return read_document_at(*path, *module);
}

tl::expected<WrittenDocument, ProjectError> write_project_document_file(const fs::path& project_folder,
                                                                       std::string_view rel_path,
                                                                       const ProjectDocument& document,
                                                                       const DocumentBase& base) {
  auto module = check_document_path(rel_path);
  if (!module) return tl::unexpected(std::move(module.error()));
  if (document.schema_version != 1) return invalid("document", "Nur schemaVersion 1 wird unterstützt");
  if (document.module != *module || data_module(document.data) != *module) {
    return invalid("document", "Das Modul passt nicht zur Dateiendung");
  }
  auto text = serialize_project_document(document);
  if (!text) return invalid("document", text.error());
  if (text->size() > kMaxDocumentBytes) return invalid("document", "Das Dokument ist größer als 1 MB");
  // From here on the disk is touched; a document of the wrong version, module or size has been
  // refused by now and leaves no trace.
  auto target = prepare_target_in_root(project_folder, rel_path);
  if (!target) return tl::unexpected(from_root_error(target.error()));
  if (auto inside = ensure_path_in_root(project_folder, *target); !inside) {
    return tl::unexpected(from_root_error(inside.error()));
  }
  // Only a file this save was built on is replaced; a file the app cannot
  // read (a newer version's, a damaged one) stays as it is.
  auto found = read_document_at(*target, *module);
  // Even BaseUnnamed does not get past an existing file that fails to read, since this error
  // returns before the base is looked at.
  if (!found) return tl::unexpected(std::move(found.error()));
  if (!is_base(base, *found)) return changed();
  // A name that was free stays free until this rename: a file that came
  // meanwhile was not read here.
  auto written = *found ? write_atomic(*target, *text) : write_atomic_new(*target, *text);
  if (!written) {
    // Losing the name to another writer is reported as a changed document, the same answer as a
    // base that no longer fits; other write errors keep their cause.
    if (!*found && written.error().source.kind == OsErrorKind::AlreadyExists) return changed();
    return tl::unexpected(ProjectError{written.error()});
  }
  std::error_code ec;
  const auto written_at = fs::last_write_time(*target, ec);
  // The hash is over the text just written, the same value a later read of these bytes gives, so
  // the caller can use it as the base of the next save. If the file's time cannot be read, the
  // current time stands in, and the finished save is not turned into an error.
  return WrittenDocument{last_file_info(rel_path, ec ? utc_now() : file_time_utc(written_at)), sha256_hex(*text)};
}

}  // namespace veltro::projects
