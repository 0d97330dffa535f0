/*
 * Walks a buffer of chained change records and collects each one's action and UTF-16 name. The
 * first record that does not fit the buffer ends the walk, and those decoded before it are still
 * returned.
 */
#include <cstring>

#include "library/folder_watcher.hpp"

namespace veltro::library {

namespace {

std::uint32_t read_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<NotifyRecord> decode_notify_records(const unsigned char* data, std::size_t size) {
  constexpr std::size_t kHeader = 12;
  std::vector<NotifyRecord> records;
  std::size_t offset = 0;
  while (offset + kHeader <= size) {
    const unsigned char* record = data + offset;
    const std::uint32_t next = read_u32(record);
    const std::uint32_t action = read_u32(record + 4);
    const std::uint32_t length = read_u32(record + 8);
    // No wrap here: the loop condition keeps offset + 12 within size. An odd length would split a
    // char16_t.
    if (length % 2 != 0 || length > size - offset - kHeader) break;
    NotifyRecord decoded;
    decoded.action = action;
    decoded.name.resize(length / 2);
    for (std::size_t i = 0; i < length / 2; ++i) {
      decoded.name[i] = static_cast<char16_t>(record[kHeader + 2 * i] | record[kHeader + 2 * i + 1] << 8);
    }
    records.push_back(std::move(decoded));
    // 0 marks the last record; with a 6-byte name, a next below 18 would land inside this record.
    if (next == 0 || next < kHeader + length) break;
    offset += next;
  }
  return records;
}

}  // namespace veltro::library
