// The 7z header reader on hand-made headers: a count that fits the bytes left
// but describes records that are not there.

#include "install/archive_7z_header.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "core/warning_capture.hpp"
#include "util/fs.hpp"

// The sanitizer allocator's own hooks: every allocation and release of the
// process passes them. Weak, so that a build without AddressSanitizer links
// and only goes without the measurement.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_measuring{false};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void on_allocation(const volatile void*, std::size_t size) {
  if (!g_measuring.load(std::memory_order_relaxed)) return;
  const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

void on_release(const volatile void* p) {
  if (!g_measuring.load(std::memory_order_relaxed) || p == nullptr) return;
  g_live.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

// The most heap bytes held at once, above what was held before, while one
// call runs. The hooks stay installed for the process; they count only here.
class AllocationPeak {
 public:
  static bool available() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_get_allocated_size != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(&on_allocation, &on_release) != 0;
    return installed;
  }

  template <class F>
  static std::int64_t of(F&& call) {
    g_live = 0;
    g_peak = 0;
    g_measuring = true;
    call();
    g_measuring = false;
    return g_peak.load();
  }
};

constexpr std::size_t kHeaderBytes = 8u << 20;

// A header of kHeaderBytes: `lead`, a count as large as the bytes after it
// allow at `bytes_each`, then `rest`, then zeros.
std::string header_with_count(const std::string& lead, std::size_t bytes_each, const std::string& rest) {
  std::string header = lead;
  const std::uint64_t count = (kHeaderBytes - lead.size() - 8) / bytes_each;
  header += test::sevenzip_number(count);
  header += rest;
  header.resize(kHeaderBytes, '\0');
  return header;
}

// The header's own reads: a file that cannot be read is said in German, the
// C library's words go to the log.
TEST(SevenZipHeader, AFileThatCannotBeReadIsSaidInGerman) {
  test::TempDir work;
  Fd folder(open_file_read(work.path()));
  ASSERT_TRUE(folder.valid());
  test::WarningCapture log;
  const auto header = read_7z_header(folder.get(), 0, 4096, 16);
  ASSERT_FALSE(header);
  const std::string code = " (os error " + std::to_string(EISDIR) + ")";
  EXPECT_EQ(header.error().message, "Archivdatei nicht lesbar: Ist ein Ordner" + code);
  EXPECT_TRUE(log.has_warning_starting("Archivdatei nicht lesbar: Is a directory" + code));
}

TEST(SevenZipHeader, ADeclaredCountSizesNothingBeforeItsRecordsAreRead) {
  struct Case {
    const char* label;
    std::string header;
  };
  const std::vector<Case> cases = {
      // Main streams, unpack info, the folder count; the first folder has no coder.
      {"folders", header_with_count(std::string("\x01\x04\x07\x0B", 4), 3, std::string("\x00", 1))},
      // Files info, the file count, then names said to be kept in another stream.
      {"files", header_with_count(std::string("\x01\x05", 2), 2, std::string("\x11\x01\x01", 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const std::string archive = test::build_7z_packed_header(c.header);
    ASSERT_LT(archive.size(), 64u * 1024);  // small enough to be a fuzz seed
    test::write_bytes(dir.path() / "a.7z", archive);
    Fd file(open_file_read(dir.path() / "a.7z"));
    ASSERT_TRUE(file.valid());

    tl::expected<SevenZipHeader, SevenZipHeaderError> header = SevenZipHeader{};
    const auto read = [&] {
      header = read_7z_header(file.get(), 0, archive.size(), std::numeric_limits<std::uint64_t>::max());
    };
    std::int64_t peak = 0;
    if (AllocationPeak::available()) {
      peak = AllocationPeak::of(read);
    } else {
      read();
    }
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().message, "Kopf beschädigt");
    // The unpacked header itself, and little beside it: the count's records
    // would have taken several times as much.
    if (AllocationPeak::available()) {
      EXPECT_LT(peak, static_cast<std::int64_t>(2 * kHeaderBytes)) << peak;
    }
  }
  if (!AllocationPeak::available()) GTEST_SKIP() << "ohne AddressSanitizer wird die Belegung nicht gemessen";
}

}  // namespace
}  // namespace veltro
