#include "scheme_helpers.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro::desktop {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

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
  const auto file_epoch_in_sys = file_clock::to_sys(file_time<seconds>{seconds{0}}).time_since_epoch();
  const __int128 nanos = static_cast<__int128>(duration_cast<nanoseconds>(t.time_since_epoch()).count()) +
                         static_cast<__int128>(file_epoch_in_sys.count()) * 1'000'000'000;
  if (nanos < 0) return std::nullopt;
  return static_cast<unsigned __int128>(nanos);
}

}  // namespace

std::optional<std::string> percent_decode_path(std::string_view path) {
  const auto first = path.find_first_not_of('/');
  if (first == std::string_view::npos) return std::string();
  path.remove_prefix(first);

  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (path.size() - i < 3) return std::nullopt;
    const int hi = hex_value(path[i + 1]);
    const int lo = hex_value(path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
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
    if (entry_ec) continue;
    entries.push_back({it->path(), modified});
  }
  if (entries.size() <= kPreviewCacheLimit) return;

  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  const std::size_t excess = entries.size() - kPreviewCacheLimit;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code remove_ec;
    // Only files go: std::filesystem::remove would also take an empty folder.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entries[i].path, remove_ec))) continue;
    std::filesystem::remove(entries[i].path, remove_ec);
  }
}

}  // namespace veltro::desktop
