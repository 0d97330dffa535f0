/*
 * Turns a request path into plain text, derives a fixed-length cache name from a file's path, size
 * and time, and trims a preview folder by age. The three public functions do not call one another
 * and share no state. Failures come back as an empty optional or end the work quietly, since the
 * file system calls here take an error code.
 */
#include "scheme_helpers.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "util/hash.hpp"
#include "util/percent.hpp"
#include "util/text.hpp"

namespace veltro::desktop {

namespace {

// Lowest byte first, padded with zeros up to the given width: 258 in 8 bytes becomes 02 01 and six
// zero bytes. The fixed width keeps the key the same on every machine.
template <class Unsigned>
void append_le(std::string& out, Unsigned value, std::size_t bytes) {
  for (std::size_t k = 0; k < bytes; ++k) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
    value >>= 8;
  }
}

// Nanoseconds since 1970 of a file time, or none before 1970. Worked out in
// 128 bits because the file clock's epoch is not 1970 and the sum may leave
// the 64-bit range of either clock.
std::optional<unsigned __int128> unix_nanos(std::filesystem::file_time_type t) {
  using namespace std::chrono;
  // The distance between the two epochs is taken in whole seconds and scaled to nanoseconds only
  // in the 128-bit sum below.
  const auto file_epoch_in_sys = file_clock::to_sys(file_time<seconds>{seconds{0}}).time_since_epoch();
  const __int128 nanos = static_cast<__int128>(duration_cast<nanoseconds>(t.time_since_epoch()).count()) +
                         static_cast<__int128>(file_epoch_in_sys.count()) * 1'000'000'000;
  if (nanos < 0) return std::nullopt;
  return static_cast<unsigned __int128>(nanos);
}

}  // namespace

// Slashes are stripped before decoding, so an encoded one at the front survives: "//a%2Fb" gives
// "a/b" and "/%2Fa" gives "/a". A path of slashes alone is an empty string, not a failure.
std::optional<std::string> percent_decode_path(std::string_view path) {
  const auto first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return std::string();
  path.remove_prefix(first);

  auto decoded = percent_decode_text(path);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::string preview_cache_key(const std::filesystem::path& source, std::uint64_t size,
                              std::optional<std::filesystem::file_time_type> modified) {
  std::string input = path_text(source);
  append_le(input, size, 8);
  if (modified) {
    if (auto nanos = unix_nanos(*modified)) append_le(input, *nanos, 16);
  }
  std::string key = sha256_hex(input);
  key.resize(32);
  return key;
}

void prune_preview_cache(const std::filesystem::path& folder) {
  struct Entry {
    std::filesystem::path path;
    std::filesystem::file_time_type modified;
  };

  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;

  std::vector<Entry> entries;
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    const auto modified = it->last_write_time(entry_ec);
    // An entry whose time cannot be read, such as a dangling link, is neither counted nor deleted.
    if (entry_ec) continue;
    entries.push_back({it->path(), modified});
  }
  if (entries.size() <= kPreviewCacheLimit) return;

  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  // The list is sorted oldest first, so with 43 entries the excess is 3 and the first three are
  // the candidates.
  const std::size_t excess = entries.size() - kPreviewCacheLimit;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code remove_ec;
    // Only files go: std::filesystem::remove would also take an empty folder.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entries[i].path, remove_ec))) continue;
    std::filesystem::remove(entries[i].path, remove_ec);
  }
}

}  // namespace veltro::desktop
