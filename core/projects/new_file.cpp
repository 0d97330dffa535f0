/*
 * Turns a typed name into a free path inside the project and creates the file there.
 * new_file_rel_path cleans the name, resolves the target, looks whether it is taken and then calls
 * copy_file_new, which creates the file exclusively and removes it again if filling, syncing or
 * closing fails. The early look gives a message naming the file; the exclusive create is what
 * holds when another process takes the name in between.
 */
#include "projects/new_file.hpp"

#include <algorithm>
#include <system_error>

#include "paths/names.hpp"
#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro::projects {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts characters.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Where the last `count` characters of the UTF-8 text begin; its end when it
// has fewer.
std::size_t start_of_last_chars(std::string_view text, std::size_t count) {
  // Walks back byte by byte and counts a character only at its lead byte. For "aé" (3 bytes) and
  // count 1 it passes the continuation byte at 2, counts the lead byte at 1 and returns 1. A count
  // left over at the start means the text was too short.
  std::size_t at = text.size();
  while (count > 0 && at > 0) {
    --at;
    if (!is_continuation(text[at])) --count;
  }
  return count > 0 ? text.size() : at;
}

tl::unexpected<ProjectError> invalid(std::string reason) {
  return tl::unexpected(ProjectError{InvalidInput{"fileName", std::move(reason)}});
}

ProjectError from_root_error(const RootPathError& error) {
  // Rewraps whichever alternative the path check returned, so each alternative of RootPathError
  // must also be one ProjectError can hold.
  return std::visit([](const auto& inner) { return ProjectError{inner}; }, error.v);
}

tl::expected<void, OsError> write_all(int fd, std::string_view bytes) {
  // One write may take fewer bytes than offered: if 6 of 10 go out, the remaining 4 are offered in
  // the next round.
  while (!bytes.empty()) {
    const long put = write_fd(fd, bytes.data(), bytes.size());
    if (put < 0) return tl::unexpected(OsError::last_errno());
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// The content into the open target; the error names the file at fault.
tl::expected<void, ProjectError> fill(int target_fd, const fs::path& target, const NewFileContent& content,
                                      int source_fd) {
  if (const auto* bytes = std::get_if<NewFileBytes>(&content)) {
    if (auto put = write_all(target_fd, bytes->bytes); !put) {
      return tl::unexpected(ProjectError{io_error_write(target, put.error())});
    }
    return {};
  }
  // Not bytes, so the variant must hold a copy; only this branch uses `source_fd`, which is not
  // open for byte content.
  const auto& source = std::get<NewFileCopy>(content).source;
  std::string buffer(kCopyBlock, '\0');
  while (true) {
    const long got = read_fd(source_fd, buffer.data(), buffer.size());
    if (got < 0) return tl::unexpected(ProjectError{io_error_read(source, OsError::last_errno())});
    // Zero bytes read means the end of the source, so an empty source gives an empty target and
    // still succeeds.
    if (got == 0) return {};
    if (auto put = write_all(target_fd, std::string_view(buffer.data(), static_cast<std::size_t>(got))); !put) {
      return tl::unexpected(ProjectError{io_error_write(target, put.error())});
    }
  }
}

}  // namespace

// Matches the exact reason text that copy_file_new gives. The longer message from the early look
// in new_file_rel_path is a different text and does not match.
bool is_name_taken(const ProjectError& error) {
  const auto* input = std::get_if<InvalidInput>(&error.v);
  return input && input->field == "fileName" && input->reason == kFileExistsReason;
}

tl::expected<void, ProjectError> copy_file_new(const fs::path& target, const NewFileContent& content) {
  Fd source;
  if (const auto* copy = std::get_if<NewFileCopy>(&content)) {
    source.assign(open_file_read(copy->source));
    if (!source.valid()) return tl::unexpected(ProjectError{io_error_read(copy->source, OsError::last_errno())});
  }
  // Checking and creating are one step here, so two callers racing for the same name cannot both
  // get it.
  auto created = create_file_exclusive(target, 0644);
  if (!created) {
    if (created.error().kind == OsErrorKind::AlreadyExists) return invalid(std::string(kFileExistsReason));
    return tl::unexpected(ProjectError{io_error_write(target, created.error())});
  }
  Fd out(*created);
  auto filled = fill(out.get(), target, content, source.get());
  // Flushed before closing, and only if the content went in completely; otherwise the first error
  // is kept.
  if (filled && sync_fd(out.get()) != 0) {
    filled = tl::unexpected(ProjectError{io_error_write(target, OsError::last_errno())});
  }
  if (filled) {
    // The close result counts too, since a write error may show up only there.
    if (auto closed = out.close(); !closed) filled = tl::unexpected(ProjectError{io_error_write(target, closed.error())});
  }
  if (!filled) {
    // Only the file made here goes: the name was free when it was created.
    out.reset();
    std::error_code ec;
    // A failed removal is ignored so that the caller gets the error that caused it.
    fs::remove(target, ec);
    return filled;
  }
  return {};
}

tl::expected<NewFileName, ProjectError> new_file_name(std::string_view extension, std::string_view file_name) {
  std::size_t dots = 0;
  while (dots < extension.size() && extension[dots] == '.') ++dots;
  const std::string ext = unicode_lower(extension.substr(dots));
  std::string name(trim_unicode_space(file_name));
  if (name.empty()) return invalid("Der Dateiname darf nicht leer sein");
  // Compared on as many characters of the typed name as the ending has: lower
  // case may change a character's byte length (the Kelvin sign becomes "k").
  const std::string ending = "." + ext;
  const std::size_t cut = start_of_last_chars(name, char_count(ending));
  // With extension "png", "Plakat.PNG" becomes "Plakat", while "Plakat.png.png" loses one ending
  // only and becomes "Plakat.png". The extension is added back when the path is built.
  if (cut < name.size() && unicode_lower(std::string_view(name).substr(cut)) == ending) name.resize(cut);
  return NewFileName{sanitize_file_name(name), ext};
}

tl::expected<NewFile, ProjectError> new_file_rel_path(const fs::path& project_folder, ProjectFolder folder,
                                                      std::string_view extension, std::string_view file_name,
                                                      const NewFileContent& content) {
  auto name = new_file_name(extension, file_name);
  if (!name) return tl::unexpected(std::move(name.error()));
  const std::string rel =
      std::string(project_folder_text(folder)) + "/" + name->name + "." + name->extension;
  auto target = prepare_target_in_root(project_folder, rel);
  if (!target) return tl::unexpected(from_root_error(target.error()));
  // Looks at the entry itself without following links, so even a link pointing nowhere counts as
  // taken.
  auto present = real_fs_probe().symlink_attributes(*target);
  if (present) return invalid("Die Datei " + name->name + "." + name->extension + " gibt es in diesem Projekt schon");
  // Only a missing entry is a free name; anything else that stops the look
  // is reported rather than taken as free.
  if (present.error().kind != OsErrorKind::NotFound) {
    return tl::unexpected(ProjectError{IoError{IoOp::Metadata, *target, present.error()}});
  }
  if (auto inside = ensure_path_in_root(project_folder, *target); !inside) {
    return tl::unexpected(from_root_error(inside.error()));
  }
  if (auto written = copy_file_new(*target, content); !written) return tl::unexpected(std::move(written.error()));
  std::error_code ec;
  const auto written_at = fs::last_write_time(*target, ec);
  // The file is already written at this point, so an unreadable timestamp falls back to the
  // current time instead of failing the call.
  return NewFile{last_file_info(rel, ec ? utc_now() : file_time_utc(written_at)), *target};
}

}  // namespace veltro::projects
