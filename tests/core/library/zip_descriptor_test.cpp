// Files that are no zip archive at all (a broken .kra, a renamed picture
// offered as an exchange pack) must not cost an open file descriptor each:
// a long library scan would otherwise run out of them.

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "library/pack_read.hpp"
#include "library/zip_preview.hpp"

namespace veltro::library {
namespace {

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(ZipDescriptors, RefusedArchivesCloseTheirFile) {
  test::TempDir dir;
  const struct {
    const char* name;
    std::string_view bytes;
  } files[] = {
      {"empty.kra", ""},
      {"text.kra", "not a zip archive at all"},
      {"truncated.veltropack", std::string_view("PK\x03\x04\x14\x00\x00\x00", 8)},
  };
  static constexpr std::array<std::string_view, 2> names{"preview.png", "Thumbnails/thumbnail.png"};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const auto path = dir.path() / file.name;
    std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(zip_embedded_preview(path, names));
      EXPECT_FALSE(read_pack(path));
    }
    EXPECT_EQ(open_descriptors(), before);
  }
}

}  // namespace
}  // namespace veltro::library
