/*
 * Unpacks a compressed tar by letting libarchive parse headers out of a TarStream, while the same
 * stream's kept blocks give this code a second look at the raw header bytes. For each entry,
 * extract_tar notes where the next header should begin, then extract_entry checks the name, judges
 * the kind and either writes the entry or ends the extraction with an error. If libarchive refuses
 * a header, header_failure starts at the noted offset and works out the reason to report.
 */
#include "install/archive_tar.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "install/archive_libarchive.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace fs = std::filesystem;

namespace {

// Tar headers and data are laid out in blocks of this size; the offsets below count from the start
// of a header block.
constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kTypeFlagAt = 156;
constexpr std::size_t kChecksumAt = 148;
constexpr std::size_t kSizeAt = 124;
constexpr std::size_t kPrefixAt = 345;
constexpr std::size_t kMagicAt = 257;
// Header records (pax, GNU long names) in front of one entry, looked through
// when libarchive refuses what follows them.
constexpr int kMaxLeadingRecords = 8;
// Caps what header_failure allocates, since the size comes from the archive itself.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

enum class TarKind { File, Folder, Hardlink, Symlink, Device, Unsupported };

// The kind decides in extract_entry whether an entry is written, refused as unsafe or refused as
// unsupported.
struct Judged {
  TarKind kind = TarKind::Unsupported;
  std::string type_name;  // for Unsupported
};

// The checksum field holds the sum of the header's bytes with the field
// itself counted as spaces; both unsigned and signed sums are in use.
bool checksum_matches(const std::array<unsigned char, kTarBlock>& header) {
  // The stored sum is octal text: "000644" followed by a zero byte gives 6*64 + 4*8 + 4 = 420.
  long long stored = 0;
  bool digits = false;
  for (std::size_t i = kChecksumAt; i < kChecksumAt + 8; ++i) {
    const unsigned char c = header[i];
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + (c - '0');
      digits = true;
    } else if (c == ' ' || c == 0) {
      // Blanks before the first digit are skipped; after a digit they end the number.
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
    // The two sums differ only when a byte is 0x80 or higher: 0xC3 adds 195 to the unsigned sum
    // and -61 to the signed one.
    signed_sum += static_cast<signed char>(c);
  }
  // Requiring a digit rejects a blank checksum field, so a block of zeros never passes as a
  // header.
  return digits && (stored == unsigned_sum || stored == signed_sum);
}

// The type flag of the header libarchive has just consumed: the 512 bytes
// before the stream position where the entry's data begins.
std::optional<unsigned char> header_type_flag(struct archive* a, const TarStream& stream) {
  // Only meaningful before any of the entry's data is read, because reading data moves this
  // position on.
  const la_int64_t position = archive_filter_bytes(a, 0);
  if (position < static_cast<la_int64_t>(kTarBlock)) return std::nullopt;
  std::array<unsigned char, kTarBlock> header{};
  // Fails when the header's block has already been reused; judge() then falls back on libarchive's
  // view of the entry.
  if (!stream.copy_out(static_cast<std::uint64_t>(position) - kTarBlock, kTarBlock, header.data())) return std::nullopt;
  if (!checksum_matches(header)) return std::nullopt;
  return header[kTypeFlagAt];
}

std::uint64_t header_size_field(const std::array<unsigned char, kTarBlock>& header) {
  // Base-256 for sizes too large for the octal digits.
  if ((header[kSizeAt] & 0x80) != 0) {
    std::uint64_t value = 0;
    // The first byte only carries the marker bit here; the number is read from the other eleven
    // bytes, most significant first.
    for (std::size_t i = kSizeAt + 1; i < kSizeAt + 12; ++i) value = (value << 8) | header[i];
    return value;
  }
  // Octal digits: "00000001750" gives 512 + 7*64 + 5*8 = 1000. Leading spaces are skipped, and any
  // other non-digit ends the number.
  std::uint64_t value = 0;
  for (std::size_t i = kSizeAt; i < kSizeAt + 12; ++i) {
    const unsigned char c = header[i];
    if (c >= '0' && c <= '7') value = value * 8 + (c - '0');
    else if (c != ' ' || value != 0) break;
  }
  return value;
}

// Rounds up to whole blocks, as entry data is stored: 1000 becomes 1024, 512 stays 512 and 0 stays
// 0.
std::uint64_t padded(std::uint64_t size) { return (size + kTarBlock - 1) / kTarBlock * kTarBlock; }

std::string field_text(const unsigned char* field, std::size_t width) {
  // A field filled to its full width has no zero byte at the end, so the width must bound the
  // search.
  std::size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// The value of the pax "path" record among `records`, if any.
std::optional<std::string> pax_path(std::string_view records) {
  // Each record reads "length key=value" plus a newline, and the length counts the whole record
  // including its own digits. For "12 path=a/b" and its newline, space is 2, the record text is
  // the 12 - 2 - 2 = 8 characters "path=a/b", and the result is "a/b".
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::size_t length = 0;
    for (char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(c - '0');
      // Checked at each digit, so a long run of digits is refused before the number can overflow.
      if (length > records.size()) return std::nullopt;
    }
    // A length that ends at or before the space would make the subtraction below wrap around.
    if (length <= space + 1 || length > records.size()) return std::nullopt;
    const std::string_view record = records.substr(space + 1, length - space - 2);  // without the newline
    if (record.starts_with("path=")) return std::string(record.substr(5));
    records.remove_prefix(length);
  }
  return std::nullopt;
}

// An empty result means the flag is not one handled here. judge() turns that into Unsupported, and
// header_failure takes it as the reason libarchive stopped.
std::optional<TarKind> known_type(unsigned char flag) {
  switch (flag) {
    case '0':
    case '\0':
    // Old archives mark plain files with a zero byte, and '7' is a contiguous file; both are
    // unpacked like '0'.
    case '7': return TarKind::File;
    case '1': return TarKind::Hardlink;
    case '2': return TarKind::Symlink;
    case '3':
    case '4':
    case '6': return TarKind::Device;
    case '5': return TarKind::Folder;
    default: return std::nullopt;
  }
}

std::string unsupported_type_name(unsigned char flag) {
  switch (flag) {
    case 'S': return "GNUSparse";
    case 'L': return "GNULongName";
    case 'K': return "GNULongLink";
    default: return "Other(" + std::to_string(static_cast<int>(flag)) + ")";
  }
}

std::string unsupported_text(const std::string& type_name, std::string_view name) {
  // The name comes from the archive and ends up in a user-visible message, so bytes that are not
  // UTF-8 are replaced by a fixed text.
  const std::string shown = is_valid_utf8(name) ? entry_label(name) : std::string("(kein UTF-8)");
  return "Eintragsart " + type_name + " wird nicht unterstützt (" + shown + ")";
}

// Why libarchive could not read the header at `at` (the decompressed offset
// where the next entry begins), in our words: an entry type it does not know
// is named with its entry; anything else is a damaged or cut archive.
std::string header_failure(struct archive* a, const TarStream& stream, std::uint64_t at) {
  std::optional<std::string> long_name;
  // The bound is inclusive: up to eight leading records and then the entry's own header. Any break
  // leads to the general messages after the loop.
  for (int records = 0; records <= kMaxLeadingRecords; ++records) {
    std::array<unsigned char, kTarBlock> header{};
    if (!stream.copy_out(at, kTarBlock, header.data()) || !checksum_matches(header)) break;
    const unsigned char flag = header[kTypeFlagAt];
    const std::uint64_t size = header_size_field(header);
    if (flag == 'x' || flag == 'L') {
      std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxRecordBytes)), '\0');
      if (size > kMaxRecordBytes ||
          !stream.copy_out(at + kTarBlock, data.size(), reinterpret_cast<unsigned char*>(data.data()))) {
        break;
      }
      if (flag == 'L') {
        // GNU long names are stored with a closing zero byte, which field_text cuts off.
        long_name = field_text(reinterpret_cast<const unsigned char*>(data.data()), data.size());
      } else if (auto path = pax_path(data)) {
        long_name = std::move(*path);
      }
    }
    if (flag == 'x' || flag == 'g' || flag == 'L' || flag == 'K') {
      // Steps over the record's header and its padded data; a record of 1000 bytes moves the
      // offset by 512 + 1024 = 1536. 'g' and 'K' records are passed without reading their data,
      // since they do not supply the name used here.
      at += kTarBlock + padded(size);
      continue;
    }
    // A type that is handled here cannot be why the header was refused, so the cause is reported
    // as damage or a cut file.
    if (known_type(flag)) break;
    std::string name = field_text(header.data(), 100);
    const std::string prefix = field_text(header.data() + kPrefixAt, 155);
    if (std::memcmp(header.data() + kMagicAt, "ustar", 5) == 0 && !prefix.empty()) name = prefix + "/" + name;
    // A name from a leading record wins over the header's own field, which holds at most 100
    // bytes.
    return unsupported_text(unsupported_type_name(flag), long_name.value_or(name));
  }
  // The stream is over and has no room for a full header at this offset, so the archive was cut;
  // otherwise the bytes exist but do not make sense.
  if (stream.ended() && at + kTarBlock > stream.produced()) {
    return libarchive_failure(a, stream.failure(), "tar-Archiv endet vorzeitig");
  }
  return libarchive_failure(a, stream.failure(), "tar-Kopf beschädigt");
}

Judged judge(struct archive* a, struct archive_entry* entry, const TarStream& stream) {
  // Tested before the flag because a sparse file described by pax records can carry the flag of a
  // plain file.
  if (archive_entry_sparse_count(entry) > 0) return {TarKind::Unsupported, "GNUSparse"};
  if (const std::optional<unsigned char> flag = header_type_flag(a, stream)) {
    if (const auto kind = known_type(*flag)) return {*kind, {}};
    return {TarKind::Unsupported, unsupported_type_name(*flag)};
  }
  // The header is out of sight: what libarchive made of it.
  if (archive_entry_hardlink(entry) != nullptr) return {TarKind::Hardlink, {}};
  // Hard links had to be tested first, as the file type has no value of its own for them.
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

// Refusals by name and kind come before sanitize_entry_path and before anything is written.
// Success can also mean that the entry was passed over.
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
    case TarKind::Unsupported: return tl::unexpected(archive_invalid(unsupported_text(judged.type_name, name)));
    case TarKind::File:
    case TarKind::Folder:
    case TarKind::Symlink: break;
  }

  auto accepted = sanitize_entry_path(ctx, name);
  if (!accepted) return tl::unexpected(std::move(accepted.error()));
  // An accepted result without a path means there is nothing to unpack for this entry.
  if (!*accepted) return {};
  const AcceptedEntry& target = **accepted;

  if (judged.kind == TarKind::Folder) return extract_folder_entry(ctx, target.destination);
  if (judged.kind == TarKind::Symlink) {
    // No link is ever made, wherever it points.
    const char* link = entry_link_target_utf8(entry);
    // Both branches refuse the link; whether its target is readable only decides which error is
    // reported.
    if (link == nullptr || *link == '\0' || !is_valid_utf8(link)) {
      return tl::unexpected(archive_invalid("Symlink ohne lesbares Ziel"));
    }
    return tl::unexpected(unsafe_entry(name, UnsafeEntryReason::SymlinkEscape));
  }
  LibarchiveEntryReader reader(a, stream.failure());
  // A negative size is taken as 0, so the conversion to unsigned cannot turn it into a huge
  // number.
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
  // Shared with the context, so the count stays readable after this function's stream is gone.
  ctx.archive_bytes_read = counter;
  TarStream stream(file.get(), compression, counter);

  // Must be in place before headers are read and names fetched. Declaration order matters here:
  // the handle declared next is destroyed first, while the locale, the stream and the file it uses
  // still exist.
  const Utf8NamesScope utf8_names;
  ArchiveReadHandle handle(archive_read_new());
  struct archive* a = handle.get();
  if (a == nullptr) return tl::unexpected(archive_invalid("kein Speicher"));
  archive_read_support_format_tar(a);
  if (archive_read_open(a, &stream, nullptr, &TarStream::read, nullptr) != ARCHIVE_OK) {
    // Opening already reads from the stream, so a failure is looked into from the very first
    // header.
    return tl::unexpected(archive_invalid(header_failure(a, stream, 0)));
  }
  std::uint64_t next_header = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return {};
    // libarchive's codes get more negative with severity, so a mere warning does not stop the
    // extraction.
    if (status < ARCHIVE_WARN) return tl::unexpected(archive_invalid(header_failure(a, stream, next_header)));
    // The entry's data begins where libarchive stands now; the next header follows it.
    const auto data_at = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(a, 0), 0));
    const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    // Has to be worked out before extract_entry reads data and moves the position. With data at
    // 512 and a size of 1000, the next header is expected at 512 + 1024 = 1536.
    next_header = data_at + padded(size);
    if (auto ok = extract_entry(ctx, a, entry, stream); !ok) return ok;
  }
}

}  // namespace veltro
