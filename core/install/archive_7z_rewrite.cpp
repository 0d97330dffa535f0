#include "install/archive_7z_rewrite.hpp"

#include "util/little_endian.hpp"

namespace veltro {

namespace {

constexpr std::uint8_t kWinAttributes = 0x15;
constexpr std::uint32_t kDirectoryAttribute = 0x10;

// 7z's numbers: as many leading one bits in the first byte as bytes follow,
// little-endian; the first byte's remaining bits hold the highest part.
void append_number(std::vector<std::uint8_t>& out, std::uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  const auto leading = static_cast<std::uint8_t>(0xFF00u >> extra);
  const std::uint8_t high = extra < 8 ? static_cast<std::uint8_t>(value >> (8 * extra)) : 0;
  out.push_back(static_cast<std::uint8_t>(leading | high));
  for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

SevenZipView view_with_all_attributes(const SevenZipPartialAttributes& partial,
                                      const std::vector<SevenZipRecord>& records) {
  const std::vector<std::uint8_t>& old = partial.header;
  SevenZipView view;
  std::vector<std::uint8_t>& header = view.header;
  header.reserve(old.size() + records.size() * 4 + 16);
  header.insert(header.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(partial.begin));
  header.push_back(kWinAttributes);
  append_number(header, 2 + records.size() * 4);
  header.push_back(1);  // all defined
  header.push_back(0);  // kept here, not in another stream
  for (const SevenZipRecord& record : records) {
    const std::uint32_t attributes = record.attributes.value_or(record.is_dir ? kDirectoryAttribute : 0);
    header.resize(header.size() + 4);
    put_le(header.data() + header.size() - 4, attributes, 4);
  }
  header.insert(header.end(), old.begin() + static_cast<std::ptrdiff_t>(partial.end), old.end());

  // The new header takes the old one's place: what comes before it stays.
  view.start_header.assign(partial.start_header.begin(), partial.start_header.end());
  std::uint8_t* start = view.start_header.data();
  view.kept = k7zSignatureHeaderBytes + le64(start + 12);
  put_le(start + 20, header.size(), 8);
  put_le(start + 28, crc32_of(header), 4);
  put_le(start + 8, crc32_of(std::span<const std::uint8_t>(start + 12, 20)), 4);
  return view;
}

}  // namespace veltro
