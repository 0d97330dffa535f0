#pragma once

// Archives made at test time. The builders write the bytes of each format
// themselves, so a test can hold what real tools refuse to make (hostile
// names, lying sizes, link and device entries, Windows attributes); the
// program tree is packed by real tools (python3, GNU tar, 7zz) to show the
// readers meet what publishers ship.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/archive.hpp"

namespace veltro::test {

// --- zip -------------------------------------------------------------------

inline constexpr std::uint8_t kZipMsDos = 0;
inline constexpr std::uint8_t kZipUnix = 3;

struct ZipEntrySpec {
  std::string name;  // raw bytes as stored
  std::string data;
  bool deflate = false;
  std::uint8_t made_by = kZipUnix;
  std::uint32_t external = 0100644u << 16;
  std::optional<std::uint64_t> declared_size;  // the uncompressed size written; default the data's
};

ZipEntrySpec zip_file(std::string name, std::string data, std::uint32_t mode = 0100644);
ZipEntrySpec zip_dir(std::string name);  // name should end with "/"
std::string build_zip(const std::vector<ZipEntrySpec>& entries);

// --- tar -------------------------------------------------------------------

struct TarEntrySpec {
  std::string name;
  char type = '0';
  std::string data;
  std::string link;
  std::uint32_t mode = 0644;
  std::vector<std::pair<std::string, std::string>> pax;  // a pax header record before the entry
};

TarEntrySpec tar_file(std::string name, std::string data, std::uint32_t mode = 0644);
TarEntrySpec tar_dir(std::string name);
// Any other type flag: links with their target, devices, pax and GNU records.
TarEntrySpec tar_entry(std::string name, char type, std::string link = {}, std::string data = {});
// Names longer than the header field go into a pax "path" record.
std::string build_tar(const std::vector<TarEntrySpec>& entries, bool end_marker = true);
std::string xz_compress(const std::string& bytes);
std::string gzip_compress(const std::string& bytes);

// --- 7z (uncompressed, one block) ---------------------------------------------

inline constexpr std::uint32_t k7zUnixFlag = 0x8000;
inline constexpr std::uint32_t k7zArchiveAttr = 0x20;
inline constexpr std::uint32_t k7zDirAttr = 0x10;
inline constexpr std::uint32_t k7zReparseAttr = 0x400;

struct SevenZipEntrySpec {
  std::string name;
  std::optional<std::string> data;  // none or empty: an entry without data
  bool is_dir = false;
  // None: left undefined, as 7-Zip does for anti-items.
  std::optional<std::uint32_t> attributes = k7zArchiveAttr;
  bool anti = false;
};

std::string build_7z(const std::vector<SevenZipEntrySpec>& entries);
// An archive without data whose header, given whole, is packed with LZMA2
// into an encoded header, as 7-Zip writes it.
std::string build_7z_packed_header(const std::string& header);
// 7z's variable-length numbers.
std::string sevenzip_number(std::uint64_t n);

// --- the program tree -------------------------------------------------------

// Writes top/bin/tool (0755), top/lib/libtool.so.1, top/share/data.txt and the
// empty folder top/share/empty below `dir`; returns dir/top.
std::filesystem::path make_program_tree(const std::filesystem::path& dir);
// What the tree must look like unpacked with one leading folder stripped.
void expect_program_tree(const std::filesystem::path& staging);

// --- files -----------------------------------------------------------------

void write_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& path);
// Every entry below `root` as a "/"-joined relative path, folders ending in "/", sorted.
std::vector<std::string> tree(const std::filesystem::path& root);
std::uint32_t permission_bits(const std::filesystem::path& path);
// Runs a shell command; true when it exits with 0.
bool run_command(const std::string& command);
bool have_program(const std::string& name);
std::string shell_quote(const std::string& text);

// A request for `archive` into `staging`, with a generous byte limit.
ExtractRequest request_for(const std::filesystem::path& archive, const std::filesystem::path& staging,
                           ArtifactKind kind, std::uint32_t strip = 0);

}  // namespace veltro::test
