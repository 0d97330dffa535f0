/*
 * Works out a file's MIME type from its first bytes, and from its extension where no signature
 * holds. detect_mime takes one sample of the file and hands it to sniff_mime, which tries the
 * signature table row by row: the magic has to match, then an optional refinement names a narrower
 * type or rejects the row. The type views handed back point into static tables and literals, not
 * into the sample, so they stay valid once the buffer is gone. No mutable state is shared between
 * calls.
 */
#include "files/mime.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstdint>

#include "util/fs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace veltro {

namespace {

using namespace std::string_view_literals;
using Sample = std::span<const unsigned char>;

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kZip = "application/zip";

// The length test comes first, so a magic that runs past the end of a short sample is a plain
// mismatch and no byte outside it is read. Callers can therefore pass offsets taken from the file
// itself, as refine_pe and refine_zip do.
bool has(Sample s, std::size_t offset, std::string_view magic) {
  if (s.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (s[offset + i] != static_cast<unsigned char>(magic[i])) return false;
  }
  return true;
}

// Little-endian reads without a bounds check: the caller must have made sure that 2 bytes (le16)
// or 4 bytes (le32) exist at `at`. The bytes 1E 00 give 30.
std::uint32_t le16(Sample s, std::size_t at) { return s[at] | (s[at + 1] << 8); }
// Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or more
// shifted by 24 would reach the sign bit.
std::uint32_t le32(Sample s, std::size_t at) {
  return static_cast<std::uint32_t>(s[at]) | (static_cast<std::uint32_t>(s[at + 1]) << 8) |
         (static_cast<std::uint32_t>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(s[at + 3]) << 24);
}

// --- Refinements: run after a signature's magic matched; none means the
// signature does not hold after all.
using Refine = std::optional<std::string_view> (*)(Sample);

// Telling CR2 apart matters beyond the label: image/tiff is in kPreviewable, so a raw file
// reported as TIFF would be given a vxfile URL.
std::optional<std::string_view> refine_tiff(Sample s) {
  // Canon CR2 raw files are TIFF containers marked "CR\x02" at offset 8.
  if (has(s, 8, "CR\x02"sv)) return "image/x-canon-cr2";
  return "image/tiff";
}

// The last field read covers bytes 14 to 17, hence the minimum of 18. A text file that starts with
// "BM" normally has non-zero bytes at 6 to 9 and gets none here, so its extension can still make
// it text/plain.
std::optional<std::string_view> refine_bmp(Sample s) {
  // "BM" alone is too weak (any text may start so): also want the reserved
  // zero fields and a known info-header size.
  if (s.size() < 18 || le32(s, 6) != 0) return std::nullopt;
  static constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes = {12, 40, 52, 56, 64, 108, 124};
  const std::uint32_t header = le32(s, 14);
  for (std::uint32_t size : kInfoHeaderSizes) {
    if (size == header) return "image/bmp";
  }
  return std::nullopt;
}

// "MZ" only marks the DOS header. Its 4 bytes at offset 60 say where the "PE" header starts: with
// 128 there, bytes 128 to 131 must be "PE" and two zeros. An offset beyond the sample counts as no
// match.
std::optional<std::string_view> refine_pe(Sample s) {
  if (s.size() < 64) return std::nullopt;
  const std::uint32_t pe_offset = le32(s, 60);
  if (!has(s, pe_offset, "PE\0\0"sv)) return std::nullopt;
  return "application/vnd.microsoft.portable-executable";
}

// Zip containers that say what they are in a first, stored member "mimetype".
constexpr std::array<std::string_view, 8> kZipOwnTypes = {
    "image/openraster",
    "application/x-krita",
    "application/epub+zip",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.graphics",
    "application/vnd.oasis.opendocument.image",
};

struct OfficePart {
  std::string_view prefix;
  std::string_view mime;
};
constexpr std::array<OfficePart, 3> kOfficeParts = {{
    {"word/", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xl/", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt/", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
}};

// A view into the sample, not a copy, and without a bounds check: `at + length` must not exceed
// the sample size.
std::string_view bytes_at(Sample s, std::size_t at, std::size_t length) {
  return {reinterpret_cast<const char*>(s.data()) + at, length};
}

// Never rejects the row: whatever stops the walk, the answer is at least application/zip. An
// office file whose telling part name lies beyond the sample is therefore reported as plain zip.
std::optional<std::string_view> refine_zip(Sample s) {
  // Walk the local file headers within the sample. Offsets of a local header:
  // 8 method, 18 compressed size, 26 name length, 28 extra length, 30 name.
  std::size_t pos = 0;
  // The cap of 64 members bounds the work on a sample full of tiny entries. A `pos` that has moved
  // past the sample fails the test in has and ends the walk.
  for (int member = 0; member < 64 && has(s, pos, "PK\x03\x04"sv) && pos + 30 <= s.size(); ++member) {
    const std::size_t name_length = le16(s, pos + 26);
    const std::size_t extra_length = le16(s, pos + 28);
    const std::size_t data_length = le32(s, pos + 18);
    const std::size_t data_at = pos + 30 + name_length + extra_length;
    // The name length comes from the file, so it is checked before the view over the name is made.
    if (pos + 30 + name_length > s.size()) break;
    const std::string_view name = bytes_at(s, pos + 30, name_length);
    // Only an uncompressed member (method 0) can be compared as it stands, and its data must lie
    // wholly in the sample. With an 8-byte name, no extra field and 20 data bytes, the data starts
    // at 30 + 8 = 38 and may read "application/epub+zip"; the next header would be at 58.
    if (member == 0 && name == "mimetype" && le16(s, pos + 8) == 0 && data_at + data_length <= s.size()) {
      const std::string_view own = bytes_at(s, data_at, data_length);
      for (std::string_view known : kZipOwnTypes) {
        // Returns the table's view rather than `own`, which points into the caller's buffer.
        if (own == known) return known;
      }
    }
    // Every member name is tried, since office files commonly begin with entries such as
    // "[Content_Types].xml". This runs before the bit 3 test because the name is usable even when
    // the sizes are not.
    for (const OfficePart& part : kOfficeParts) {
      if (name.starts_with(part.prefix)) return part.mime;
    }
    // Bit 3: sizes follow the data, so the next header cannot be found.
    if ((le16(s, pos + 6) & 0x08) != 0) break;
    pos = data_at + data_length;
  }
  return kZip;
}

std::optional<std::string_view> refine_ftyp(Sample s) {
  struct Brand {
    std::string_view brand;
    std::string_view mime;
  };
  static constexpr std::array<Brand, 12> kBrands = {{
      {"avif", "image/avif"},
      {"avis", "image/avif"},
      {"heic", "image/heic"},
      {"heix", "image/heic"},
      {"hevc", "image/heic-sequence"},
      {"mif1", "image/heif"},
      {"msf1", "image/heif-sequence"},
      {"crx ", "image/x-canon-cr3"},
      {"qt  ", "video/quicktime"},
      {"M4A ", "audio/mp4"},
      {"3gp4", "video/3gpp"},
      {"3gp5", "video/3gpp"},
  }};
  // The row's magic ends at byte 8, but the brand fills bytes 8 to 11, so a shorter sample is
  // rejected.
  if (s.size() < 12) return std::nullopt;
  const std::string_view brand = bytes_at(s, 8, 4);
  for (const Brand& b : kBrands) {
    if (b.brand == brand) return b.mime;
  }
  // Only the major brand is looked at. One that is not listed, such as "mp42", counts as ordinary
  // MP4.
  return "video/mp4";
}

std::optional<std::string_view> refine_ebml(Sample s) {
  // The DocType element sits in the first few dozen bytes of the EBML header.
  const std::string_view head = bytes_at(s, 0, std::min<std::size_t>(s.size(), 64));
  // A plain text search, not a parse of the EBML elements; the 64-byte window keeps a "webm" later
  // in the file from deciding the type.
  if (head.find("webm") != std::string_view::npos) return "video/webm";
  return "video/x-matroska";
}

struct Magic {
  std::size_t offset = 0;
  // Table entries use sv literals because some contain zero bytes: "II*\0"sv keeps all 4, while a
  // view made from a plain C string would stop after 3.
  std::string_view bytes;
};

struct Signature {
  std::string_view mime;  // used when there is no refinement
  Magic first;
  Magic second{};  // empty: not checked
  Refine refine = nullptr;
};

// The one signature table, tried in order; the first that holds wins.
constexpr Signature kSignatures[] = {
    // Images
    {"image/png", {0, "\x89PNG"sv}},
    {"image/jpeg", {0, "\xFF\xD8\xFF"sv}},
    {"image/gif", {0, "GIF"sv}},
    {"image/webp", {8, "WEBP"sv}},
    {"image/tiff", {0, "II*\0"sv}, {}, refine_tiff},
    {"image/tiff", {0, "MM\0*"sv}, {}, refine_tiff},
    {"image/bmp", {0, "BM"sv}, {}, refine_bmp},
    {"image/vnd.adobe.photoshop", {0, "8BPS"sv}},
    {"image/x-xcf", {0, "gimp xcf"sv}},
    // Documents and archives
    {"application/pdf", {0, "%PDF"sv}},
    {"application/zip", {0, "PK\x03\x04"sv}, {}, refine_zip},
    {"application/zip", {0, "PK\x05\x06"sv}},
    {"application/gzip", {0, "\x1F\x8B\x08"sv}},
    {"application/x-xz", {0, "\xFD\x37zXZ\0"sv}},
    {"application/x-7z-compressed", {0, "7z\xBC\xAF\x27\x1C"sv}},
    {"application/x-bzip2", {0, "BZh"sv}},
    {"application/vnd.rar", {0, "Rar!\x1A\x07"sv}},
    {"application/x-tar", {257, "ustar"sv}},
    {"application/x-sqlite3", {0, "SQLite format 3\0"sv}},
    // Programs and 3D
    {"application/x-executable", {0, "\x7F\x45LF"sv}},
    {"application/vnd.microsoft.portable-executable", {0, "MZ"sv}, {}, refine_pe},
    {"application/wasm", {0, "\0asm"sv}},
    {"application/x-blender", {0, "BLENDER"sv}},
    {"model/gltf-binary", {0, "glTF"sv}},
    // Audio
    {"audio/mpeg", {0, "ID3"sv}},
    {"audio/mpeg", {0, "\xFF\xFB"sv}},
    {"audio/mpeg", {0, "\xFF\xF3"sv}},
    {"audio/mpeg", {0, "\xFF\xF2"sv}},
    {"audio/flac", {0, "fLaC"sv}},
    {"audio/ogg", {0, "OggS"sv}},
    {"audio/wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    {"audio/aiff", {0, "FORM"sv}, {8, "AIFF"sv}},
    {"audio/midi", {0, "MThd"sv}},
    // Video
    {"video/x-msvideo", {0, "RIFF"sv}, {8, "AVI "sv}},
    {"video/mp4", {4, "ftyp"sv}, {}, refine_ftyp},
    {"video/x-matroska", {0, "\x1A\x45\xDF\xA3"sv}, {}, refine_ebml},
    // Fonts
    {"font/otf", {0, "OTTO"sv}},
    {"font/ttf", {0, "\0\x01\0\0\0"sv}},
    {"font/woff", {0, "wOFF"sv}},
    {"font/woff2", {0, "wOF2"sv}},
};

struct ExtensionType {
  std::string_view ext;
  std::string_view mime;
};

// Keys are lower case without a dot, as mime_for_extension compares exactly. Kinds that also have
// a signature use the same type text here, so both routes agree.
constexpr ExtensionType kExtensionTypes[] = {
    {"md", "text/plain"},
    {"txt", "text/plain"},
    {"csv", "text/plain"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"kra", "application/x-krita"},
    {"ora", "image/openraster"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"xcf", "image/x-xcf"},
    {"glb", "model/gltf-binary"},
    {"gltf", "model/gltf+json"},
    {"obj", "model/obj"},
    {"stl", "model/stl"},
    {"blend", "application/x-blender"},
    {"kdenlive", "application/x-kdenlive"},
    {"mp4", "video/mp4"},
    {"mov", "video/quicktime"},
    {"mkv", "video/x-matroska"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"flac", "audio/flac"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"json", "application/json"},
    {"pdf", "application/pdf"},
};

constexpr std::array<std::string_view, 5> kPreviewable = {"image/png", "image/gif", "image/jpeg",
                                                          "image/webp", "image/tiff"};

}  // namespace

std::string_view mime_for_extension(std::string_view ext) {
  for (const ExtensionType& entry : kExtensionTypes) {
    if (entry.ext == ext) return entry.mime;
  }
  return kOctetStream;
}

std::optional<std::string_view> sniff_mime(std::span<const unsigned char> sample) {
  for (const Signature& sig : kSignatures) {
    if (!has(sample, sig.first.offset, sig.first.bytes)) continue;
    if (!sig.second.bytes.empty() && !has(sample, sig.second.offset, sig.second.bytes)) continue;
    if (sig.refine == nullptr) return sig.mime;
    // A refinement that returns none does not end the search; the rows after it are still tried.
    if (auto refined = sig.refine(sample)) return refined;
  }
  return std::nullopt;
}

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  std::optional<std::filesystem::path> last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    // ".." is recorded rather than skipped, so "a/.." yields none below instead of the misleading
    // name "a".
    last = part;
  }
  if (!last || *last == "..") return std::nullopt;
  return path_text(*last);
}

std::string_view file_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, not an extension: ".profile" gives empty, "a.tar.gz"
  // gives "gz", and "name." also gives empty.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string detect_mime(const std::filesystem::path& path) {
  std::array<unsigned char, kMimeSampleSize> buffer;
  std::size_t length = 0;
#ifdef _WIN32
  // Named pipes are no ordinary paths on Windows.
  const int fd = open_file_read(path);
#else
  int fd = -1;
  do {
    // O_NONBLOCK: a named pipe must not stall a registration; for files it changes nothing.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
#endif
  if (fd >= 0) {
    long n = -1;
    do {
      n = read_fd(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    // End of file and a failed read both leave the length at 0. No signature matches an empty
    // sample, so the extension then decides. The buffer is not initialised; only the first
    // `length` bytes may be used.
    if (n > 0) length = static_cast<std::size_t>(n);
    close_fd(fd);
  }

  if (auto sniffed = sniff_mime(std::span<const unsigned char>(buffer.data(), length))) {
    return std::string(*sniffed);
  }
  const std::string name = file_name_text(path).value_or(std::string());
  // Lower-casing is needed for the exact table lookup: "PHOTO.JPG" becomes "jpg" and gives
  // image/jpeg.
  return std::string(mime_for_extension(unicode_lower(file_name_extension(name))));
}

// register_file_handle sets a handle's URL only when this holds, so adding a type to kPreviewable
// also gives its files a URL.
bool is_previewable_mime(std::string_view mime) {
  for (std::string_view type : kPreviewable) {
    if (type == mime) return true;
  }
  return false;
}

}  // namespace veltro
