#include "install/archive_tar.hpp"

#include <array>
#include <optional>
#include <string>

#include "install/archive_libarchive.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kTypeFlagAt = 156;
constexpr std::size_t kChecksumAt = 148;

enum class TarKind { File, Folder, Hardlink, Symlink, Device, Unsupported };

struct Judged {
  TarKind kind = TarKind::Unsupported;
  std::string type_name;  // for Unsupported
};

// The checksum field holds the sum of the header's bytes with the field
// itself counted as spaces; both unsigned and signed sums are in use.
bool checksum_matches(const std::array<unsigned char, kTarBlock>& header) {
  long long stored = 0;
  bool digits = false;
  for (std::size_t i = kChecksumAt; i < kChecksumAt + 8; ++i) {
    const unsigned char c = header[i];
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + (c - '0');
      digits = true;
    } else if (c == ' ' || c == 0) {
      if (digits) break;
    } else {
      return false;
    }
  }
  long long unsigned_sum = 0;
  long long signed_sum = 0;
  for (std::size_t i = 0; i < kTarBlock; ++i) {
    const unsigned char c = (i >= kChecksumAt && i < kChecksumAt + 8) ? ' ' : header[i];
    unsigned_sum += c;
    signed_sum += static_cast<signed char>(c);
  }
  return digits && (stored == unsigned_sum || stored == signed_sum);
}

// The type flag of the header libarchive has just consumed: the 512 bytes
// before the stream position where the entry's data begins.
std::optional<unsigned char> header_type_flag(struct archive* a, const TarStream& stream) {
  const la_int64_t position = archive_filter_bytes(a, 0);
  if (position < static_cast<la_int64_t>(kTarBlock)) return std::nullopt;
  std::array<unsigned char, kTarBlock> header{};
  if (!stream.copy_out(static_cast<std::uint64_t>(position) - kTarBlock, kTarBlock, header.data())) return std::nullopt;
  if (!checksum_matches(header)) return std::nullopt;
  return header[kTypeFlagAt];
}

Judged judge(struct archive* a, struct archive_entry* entry, const TarStream& stream) {
  if (archive_entry_sparse_count(entry) > 0) return {TarKind::Unsupported, "GNUSparse"};
  if (const std::optional<unsigned char> flag = header_type_flag(a, stream)) {
    switch (*flag) {
      case '0':
      case '\0':
      case '7': return {TarKind::File, {}};
      case '1': return {TarKind::Hardlink, {}};
      case '2': return {TarKind::Symlink, {}};
      case '3':
      case '4':
      case '6': return {TarKind::Device, {}};
      case '5': return {TarKind::Folder, {}};
      case 'S': return {TarKind::Unsupported, "GNUSparse"};
      case 'L': return {TarKind::Unsupported, "GNULongName"};
      case 'K': return {TarKind::Unsupported, "GNULongLink"};
      default: return {TarKind::Unsupported, "Other(" + std::to_string(static_cast<int>(*flag)) + ")"};
    }
  }
  // The header is out of sight: what libarchive made of it.
  if (archive_entry_hardlink(entry) != nullptr) return {TarKind::Hardlink, {}};
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return {TarKind::File, {}};
    case AE_IFDIR: return {TarKind::Folder, {}};
    case AE_IFLNK: return {TarKind::Symlink, {}};
    case AE_IFCHR:
    case AE_IFBLK:
    case AE_IFIFO: return {TarKind::Device, {}};
    default: return {TarKind::Unsupported, "Other(" + std::to_string(archive_entry_filetype(entry)) + ")"};
  }
}

tl::expected<void, ArchiveError> extract_entry(ExtractContext& ctx, struct archive* a, struct archive_entry* entry,
                                               const TarStream& stream) {
  const char* raw_name = entry_name_utf8(entry);
  if (raw_name == nullptr || !is_valid_utf8(raw_name)) {
    return tl::unexpected(unsafe_entry("(kein UTF-8)", UnsafeEntryReason::InvalidCharacters));
  }
  const std::string name(raw_name);
  const Judged judged = judge(a, entry, stream);
  switch (judged.kind) {
    case TarKind::Hardlink: return tl::unexpected(unsafe_entry(name, UnsafeEntryReason::Hardlink));
    case TarKind::Device: return tl::unexpected(unsafe_entry(name, UnsafeEntryReason::DeviceFile));
    case TarKind::Unsupported:
      return tl::unexpected(
          archive_invalid("Eintragsart " + judged.type_name + " wird nicht unterstützt (" + entry_label(name) + ")"));
    case TarKind::File:
    case TarKind::Folder:
    case TarKind::Symlink: break;
  }

  auto accepted = sanitize_entry_path(ctx, name);
  if (!accepted) return tl::unexpected(std::move(accepted.error()));
  if (!*accepted) return {};
  const AcceptedEntry& target = **accepted;

  if (judged.kind == TarKind::Folder) return extract_folder_entry(ctx, target.destination);
  if (judged.kind == TarKind::Symlink) {
    // No link is ever made, wherever it points.
    const char* link = entry_link_target_utf8(entry);
    if (link == nullptr || *link == '\0' || !is_valid_utf8(link)) {
      return tl::unexpected(archive_invalid("Symlink ohne lesbares Ziel"));
    }
    return tl::unexpected(unsafe_entry(name, UnsafeEntryReason::SymlinkEscape));
  }
  LibarchiveEntryReader reader(a);
  const auto declared = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
  const auto mode = static_cast<std::uint32_t>(archive_entry_mode(entry));
  return check_entry_size(ctx, target.destination, reader, true, declared, extracted_file_mode(mode));
}

}  // namespace

tl::expected<void, ArchiveError> extract_tar(ExtractContext& ctx, const fs::path& archive, TarCompression compression) {
  Fd file(open_file_read(archive));
  if (!file.valid()) return tl::unexpected(ArchiveError{IoError{IoOp::Read, archive, OsError::last_errno()}});
  advise_sequential_read(file.get());

  auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  ctx.archive_bytes_read = counter;
  TarStream stream(file.get(), compression, counter);

  const Utf8NamesScope utf8_names;
  ArchiveReadHandle handle(archive_read_new());
  struct archive* a = handle.get();
  if (a == nullptr) return tl::unexpected(archive_invalid("kein Speicher"));
  archive_read_support_format_tar(a);
  if (archive_read_open(a, &stream, nullptr, &TarStream::read, nullptr) != ARCHIVE_OK) {
    return tl::unexpected(archive_invalid(libarchive_message(a)));
  }
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return tl::unexpected(archive_invalid(libarchive_message(a)));
    if (auto ok = extract_entry(ctx, a, entry, stream); !ok) return ok;
  }
}

}  // namespace veltro
