// A disk that fills while an entry is written: the error says how much of
// that entry was still to come, for every reader. The full disk is a small
// tmpfs, mounted over the staging folder inside a user and mount namespace
// of a child process, so the test needs no privileges and touches no real disk.

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/install/archive_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "error/convert.hpp"
#include "install/archive.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

#ifdef __linux__

constexpr std::uint64_t kDiskBytes = 256 * 1024;
constexpr std::uint64_t kSmallBytes = 64 * 1024;  // fits
constexpr std::uint64_t kBigBytes = 512 * 1024;   // gets what is left of the disk

// What the child learnt, handed back through a pipe.
struct Outcome {
  bool no_namespace = false;
  int error_number = 0;
  bool extracted = false;
  bool disk_full = false;
  std::uint64_t needed = 0, available = 0;
  char path[256] = {};
  char diagnostic[512] = {};
};

Outcome no_namespace(int error_number) {
  Outcome out;
  out.no_namespace = true;
  out.error_number = error_number;
  return out;
}

bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Runs in the child only: it may not touch gtest and ends with _exit.
Outcome extract_in_namespace(const fs::path& archive, const fs::path& staging, ArtifactKind kind) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const std::string size = "size=" + std::to_string(kDiskBytes);
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_proc("/proc/self/setgroups", "deny") ||
      !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("veltro-test", staging.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) {
    return no_namespace(errno);
  }
  auto result = extract_archive(test::request_for(archive, staging, kind));
  Outcome out;
  out.extracted = result.has_value();
  if (result) return out;
  std::snprintf(out.diagnostic, sizeof out.diagnostic, "%s", diagnostic(result.error()).c_str());
  const AppError app = to_app_error(CoreError{InstallError{result.error()}}, std::nullopt);
  if (const auto* full = std::get_if<AppError::DiskFull>(&app.v)) {
    out.disk_full = true;
    out.needed = full->needed_bytes;
    out.available = full->available_bytes;
    std::snprintf(out.path, sizeof out.path, "%s", full->path.c_str());
  }
  return out;
}

Outcome extract_onto_small_disk(const fs::path& archive, const fs::path& staging, ArtifactKind kind) {
  int fds[2];
  if (::pipe(fds) != 0) return no_namespace(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return no_namespace(errno);
  if (pid == 0) {
    ::close(fds[0]);
    const Outcome out = extract_in_namespace(archive, staging, kind);
    const bool sent = ::write(fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  Outcome out;
  std::size_t got = 0;
  while (got < sizeof out) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&out) + got, sizeof out - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != sizeof out) {
    ADD_FAILURE() << "child ended without an answer, status " << status;
    return Outcome{};
  }
  return out;
}

TEST(ArchiveDiskFull, TheErrorCarriesTheBytesTheEntryStillNeeded) {
  const std::string small(kSmallBytes, 's');
  const std::string big(kBigBytes, 'b');
  struct Case {
    const char* label;
    ArtifactKind kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"zip", ArtifactKind::Zip, test::build_zip({test::zip_file("small.bin", small), test::zip_file("big.bin", big)})},
      {"tar.gz", ArtifactKind::TarGz,
       test::gzip_compress(test::build_tar({test::tar_file("small.bin", small), test::tar_file("big.bin", big)}))},
      {"7z", ArtifactKind::SevenZ, test::build_7z({{"small.bin", small}, {"big.bin", big}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir work;
    const fs::path archive = work.path() / "archiv";
    const fs::path staging = work.path() / "staging";
    test::write_bytes(archive, c.bytes);
    fs::create_directories(staging);
    const Outcome out = extract_onto_small_disk(archive, staging, c.kind);
    if (out.no_namespace) {
      GTEST_SKIP() << "no user and mount namespace for a small tmpfs here: " << std::strerror(out.error_number);
    }
    ASSERT_FALSE(out.extracted);
    ASSERT_TRUE(out.disk_full) << out.diagnostic;
    // The small file took its share; the big one got the rest of the disk.
    EXPECT_EQ(out.needed, kBigBytes - (kDiskBytes - kSmallBytes)) << out.diagnostic;
    EXPECT_EQ(out.available, 0u);
    EXPECT_EQ(fs::path(out.path), staging / "big.bin");
  }
}

#endif

}  // namespace
}  // namespace veltro
