// The ZIP writer's failures read in German; libarchive's own text goes to
// the log.

#include "util/zip_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "../library_english.hpp"
#include "../warning_capture.hpp"

namespace veltro {
namespace {

TEST(ZipWriterErrors, AFileThatTakesNoBytesEndsInGerman) {
  // Every write to /dev/full fails with "no space left".
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "/dev/full is not there";
  const test::WarningCapture log;
  std::string error;
  {
    ZipWriter zip(fd);
    ASSERT_TRUE(zip.begin_entry("a.txt", 3));
    ASSERT_TRUE(zip.write("abc"));  // held in the writer's block until the end
    auto finished = zip.finish();
    ASSERT_FALSE(finished);
    error = finished.error();
  }
  ::close(fd);
  EXPECT_EQ(error, "ZIP-Datei konnte nicht geschrieben werden");
  EXPECT_FALSE(test::has_library_english(error)) << error;
  EXPECT_TRUE(log.has_warning_starting("Archivbibliothek meldet beim Schreiben: "));
}

}  // namespace
}  // namespace veltro
