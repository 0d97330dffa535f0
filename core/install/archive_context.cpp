#include "install/archive_context.hpp"

#include <cerrno>
#include <system_error>

#include <spdlog/spdlog.h>
#include <unicode/utf8.h>

#include "paths/rel_path.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBufferBytes = 1024 * 1024;

std::chrono::steady_clock::time_point now(const ExtractContext& ctx) {
  return ctx.clock ? ctx.clock() : std::chrono::steady_clock::now();
}

// Code points of a UTF-8 text; an invalid sequence reads as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    f(c < 0 ? UChar32{0xFFFD} : c);
  }
}

bool is_control(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

fs::path without_trailing_separator(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

tl::unexpected<ArchiveError> io_failure(IoOp op, const fs::path& path, OsError source) {
  return tl::unexpected(ArchiveError{IoError{op, path, std::move(source)}});
}

// Remembers a folder or file this run made. Only the topmost ones are kept:
// taking those out takes out everything below them.
void note_made(ExtractContext& ctx, const fs::path& path, bool is_dir) {
  const fs::path parent = path.parent_path();
  if (parent.native() == ctx.root.native() || !ctx.made_dirs.contains(parent.native())) ctx.made.push_back(path);
  if (is_dir) ctx.made_dirs.insert(path.native());
}

// Creates `dir` and whatever of its parents is missing. Most archives list a
// folder before its content, so the folder itself is tried first.
tl::expected<void, OsError> make_dirs(ExtractContext& ctx, const fs::path& dir) {
  if (dir.native() == ctx.root.native() || ctx.created_dirs.contains(dir.native())) return {};
  auto made = make_dir(dir);
  if (made) {
    note_made(ctx, dir, true);
    return {};
  }
  if (made.error().kind == OsErrorKind::NotFound) {
    const fs::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) return made;
    if (auto parents = make_dirs(ctx, parent); !parents) return parents;
    ctx.created_dirs.insert(parent.native());
    made = make_dir(dir);
    if (made) {
      note_made(ctx, dir, true);
      return {};
    }
  }
  // A folder that is there already will do; a file or link of that name will not.
  if (made.error().kind == OsErrorKind::AlreadyExists && is_real_dir(dir)) return {};
  return made;
}

// Adds what reached the file to `stored`, also when a later write fails.
tl::expected<void, OsError> write_all(int fd, const char* data, std::size_t size, std::uint64_t& stored) {
  while (size > 0) {
    const long written = write_fd(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    stored += static_cast<std::uint64_t>(written);
  }
  return {};
}

// A full disk says how much of the entry was still to come, so the user
// learns how much room is missing; the free space is not known here.
tl::unexpected<ArchiveError> write_failure(const fs::path& destination, OsError source, std::uint64_t missing) {
  if (source.kind == OsErrorKind::StorageFull) return tl::unexpected(ArchiveError{DiskFull{destination, missing, 0}});
  return io_failure(IoOp::Write, destination, std::move(source));
}

ArchiveError too_large(const ExtractContext& ctx) { return ArchiveError{ArchiveError::TooLarge{ctx.limits.max_bytes}}; }

// The ratio check of readers that count the archive bytes they read.
bool over_streaming_ratio(const ExtractContext& ctx) {
  if (!ctx.archive_bytes_read || ctx.bytes_written <= kRatioFloorBytes) return false;
  std::uint64_t read = ctx.archive_bytes_read->load(std::memory_order_relaxed);
  std::uint64_t allowed = 0;
  if (__builtin_add_overflow(read, std::uint64_t{65536}, &read)) return false;
  if (__builtin_mul_overflow(read, ctx.limits.max_ratio, &allowed)) return false;
  return ctx.bytes_written > allowed;
}

}  // namespace

ExtractContext::ExtractContext(const ExtractRequest& request)
    : root(without_trailing_separator(request.staging)),
      strip_components(request.strip_components),
      limits(request.limits),
      progress(request.progress),
      cancel(request.cancel),
      clock(request.clock) {
  // One second back, so the first finished entry reports at once.
  last_progress = now(*this) - std::chrono::seconds(1);
}

ArchiveError unsafe_entry(std::string_view name, UnsafeEntryReason reason) {
  return ArchiveError{ArchiveError::UnsafeEntry{entry_label(name), reason}};
}

ArchiveError archive_invalid(std::string message) { return ArchiveError{ArchiveError::Invalid{std::move(message)}}; }

std::string archive_file_unreadable(const OsError& error) {
  spdlog::warn("Archivdatei nicht lesbar: {}", error.text());
  return "Archivdatei nicht lesbar: " + error.user_text();
}

std::string entry_label(std::string_view name) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t end = 0;
  for (std::size_t chars = 0; chars < kEntryLabelChars && end < length; ++chars) U8_FWD_1(s, end, length);
  return std::string(name.substr(0, static_cast<std::size_t>(end)));
}

tl::expected<std::optional<AcceptedEntry>, ArchiveError> sanitize_entry_path(ExtractContext& ctx,
                                                                             std::string_view name) {
  using Reason = UnsafeEntryReason;
  const auto refuse = [&](Reason reason) { return tl::unexpected(unsafe_entry(name, reason)); };

  if (ctx.cancel.is_cancelled()) return tl::unexpected(ArchiveError{Cancelled{}});
  if (name.empty()) return refuse(Reason::InvalidCharacters);
  bool control = false;
  for_each_code_point(name, [&](UChar32 c) { control = control || is_control(c); });
  if (control) return refuse(Reason::InvalidCharacters);
  if (name.front() == '/' || name.front() == '\\') return refuse(Reason::AbsolutePath);
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return refuse(Reason::AbsolutePath);

  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const std::string_view part = name.substr(begin, i - begin);
    if (!part.empty() && part != ".") parts.push_back(part);
    begin = i + 1;
  }
  // Also in the parts that are stripped: such a name is hostile whatever is kept.
  for (std::string_view part : parts) {
    if (part == "..") return refuse(Reason::ParentTraversal);
  }
  if (parts.size() <= ctx.strip_components) return std::optional<AcceptedEntry>{};
  const auto kept = std::span(parts).subspan(ctx.strip_components);

  std::string rel;
  fs::path destination = ctx.root;
  for (std::string_view part : kept) {
    if (auto ok = check_path_component(part); !ok) {
      return refuse(ok.error() == RelPathError::ReservedName ? Reason::ReservedName : Reason::InvalidCharacters);
    }
    if (!rel.empty()) rel += '/';
    rel += part;
    destination /= fs::path(std::string(part));
  }

  if (ctx.entries + 1 > ctx.limits.max_entries) return tl::unexpected(too_large(ctx));
  if (!ctx.seen_keys.insert(normalize_rel_path(rel)).second) return refuse(Reason::DuplicateEntry);
  return AcceptedEntry{std::move(rel), std::move(destination)};
}

tl::expected<void, ArchiveError> ensure_extract_dir(ExtractContext& ctx, const fs::path& dir) {
  if (ctx.created_dirs.contains(dir.native())) return {};
  if (auto made = make_dirs(ctx, dir); !made) return io_failure(IoOp::CreateDir, dir, made.error());
  ctx.created_dirs.insert(dir.native());
  return {};
}

tl::expected<void, ArchiveError> extract_folder_entry(ExtractContext& ctx, const fs::path& dir) {
  if (auto ok = ensure_extract_dir(ctx, dir); !ok) return ok;
  ctx.entries += 1;
  report_progress(ctx);
  return {};
}

tl::expected<void, ArchiveError> check_entry_size(ExtractContext& ctx, const fs::path& destination,
                                                  EntryReader& reader, bool check, std::uint64_t declared,
                                                  std::uint32_t mode) {
  if (destination.has_parent_path()) {
    if (auto ok = ensure_extract_dir(ctx, destination.parent_path()); !ok) return ok;
  }
  std::uint64_t stored = 0;  // bytes of this entry in the file
  const auto missing = [&]() -> std::uint64_t { return check && declared > stored ? declared - stored : 0; };
  // Create-new: an existing file is an error, never overwritten, and a link
  // in its place is not followed.
  auto created = create_file_exclusive(destination, mode);
  if (!created) return write_failure(destination, std::move(created.error()), missing());
  Fd file(*created);
  note_made(ctx, destination, false);

  std::vector<char>& buffer = ctx.write_buffer;
  if (buffer.size() < kWriteBufferBytes) buffer.assign(kWriteBufferBytes, 0);
  std::size_t filled = 0;
  const auto flush = [&]() -> tl::expected<void, ArchiveError> {
    if (auto ok = write_all(file.get(), buffer.data(), filled, stored); !ok) {
      return write_failure(destination, std::move(ok.error()), missing());
    }
    filled = 0;
    return {};
  };

  std::uint64_t count = 0;
  for (;;) {
    if (ctx.cancel.is_cancelled()) return tl::unexpected(ArchiveError{Cancelled{}});
    if (buffer.size() - filled < kEntryChunkBytes) {
      if (auto ok = flush(); !ok) return ok;
    }
    auto got = reader.read(std::span(buffer.data() + filled, kEntryChunkBytes));
    if (!got) return tl::unexpected(archive_invalid("Lesefehler: " + got.error()));
    const std::size_t n = *got;
    if (n == 0) break;
    count += n;
    if (check && count > declared) return tl::unexpected(archive_invalid("Eintrag ist größer als im Archiv angegeben"));
    filled += n;
    ctx.bytes_written += n;
    if (ctx.bytes_written > ctx.limits.max_bytes) return tl::unexpected(too_large(ctx));
    if (over_streaming_ratio(ctx)) return tl::unexpected(too_large(ctx));
  }
  if (auto ok = flush(); !ok) return ok;
  // An interrupted close has still released the descriptor.
  if (auto closed = file.close(); !closed && closed.error().kind != OsErrorKind::Interrupted) {
    return io_failure(IoOp::Write, destination, closed.error());
  }
  ctx.entries += 1;
  report_progress(ctx);
  return {};
}

void push_progress(ExtractContext& ctx) {
  ctx.progress.push(ExtractProgress{ctx.entries_total, ctx.entries, ctx.bytes_written});
}

void report_progress(ExtractContext& ctx) {
  const auto t = now(ctx);
  if (t - ctx.last_progress < kExtractProgressInterval) return;
  ctx.last_progress = t;
  push_progress(ctx);
}

std::uint32_t extracted_file_mode(std::optional<std::uint32_t> archive_mode) {
  return archive_mode && (*archive_mode & 0111) != 0 ? 0755 : 0644;
}

void discard_extracted(ExtractContext& ctx) {
  for (auto it = ctx.made.rbegin(); it != ctx.made.rend(); ++it) {
    std::error_code ec;
    fs::remove_all(*it, ec);
    if (ec) spdlog::warn("Entpackter Rest nicht entfernt: {}: {}", path_text(*it), ec.message());
  }
  ctx.made.clear();
  ctx.made_dirs.clear();
}

}  // namespace veltro
