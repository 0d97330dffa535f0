/*
 * Runs several starts inside one process against the same folder and checks which of them owns the
 * listening socket. The first acquire yields the primary role and a guard that holds the socket; a
 * second one gets neither. The primary answers a notifier only while it calls serve_pending, so it
 * has to keep polling. Destroying the guard gives the role up and removes the socket file.
 */
#include "gtk/single_instance.hpp"

#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"

namespace veltro::shell {
namespace {

// Keeps just the permission bits, without the file type, so the result compares directly with an
// octal mode.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(SingleInstance, FolderIsPrivateAndBelowTheRuntimeFolderWhenThereIsOne) {
  EXPECT_EQ(instance_folder(std::string("/run/user/1000")), "/run/user/1000/de.veltro.studio");
  // Unset, empty and relative values all lead to the same kind of fallback: an absolute path whose
  // last part carries a suffix after the dash.
  for (const std::optional<std::string>& runtime : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>("relative/dir")}) {
    const auto folder = instance_folder(runtime);
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(folder.filename().string().rfind("de.veltro.studio-", 0), 0u) << folder;
  }

  test::TempDir dir;
  const auto folder = dir.path() / "instance";
  // The folder exists with a wider mode beforehand, so the 0700 below shows that acquire also
  // tightens a folder it did not create.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  auto first = SingleInstance::acquire(folder);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(SingleInstance, OnlyTheFirstStartIsPrimaryUntilItEnds) {
  test::TempDir dir;
  const auto folder = dir.path() / "instance";
  {
    auto first = SingleInstance::acquire(folder);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_EQ(first->role, InstanceRole::Primary);
    ASSERT_TRUE(first->guard.has_value());
    EXPECT_GE(first->guard->listen_fd(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.sock"));

    auto second = SingleInstance::acquire(folder);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->role, InstanceRole::Secondary);
    EXPECT_FALSE(second->guard.has_value());
  }
  // The first one ended: its socket is gone and the next start is primary.
  EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
  auto again = SingleInstance::acquire(folder);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->role, InstanceRole::Primary);
}

TEST(SingleInstance, ALaterStartReachesThePrimary) {
  test::TempDir dir;
  const auto folder = dir.path() / "instance";
  auto first = SingleInstance::acquire(folder);
  ASSERT_TRUE(first.has_value() && first->guard.has_value());
  // This runs on the only thread so far, so a serve_pending that waited for a client would hang
  // here.
  EXPECT_EQ(first->guard->serve_pending(), 0);  // nobody waiting

  // The notifier waits for its answer and needs its own thread, because this one has to serve it.
  auto notified = std::async(std::launch::async, [&] { return SingleInstance::notify_primary(folder); });
  int served = 0;
  // The request is answered as soon as the primary looks at its socket.
  while (served == 0 && notified.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    // If the notifier ends unanswered, the loop ends too and served stays 0, so the test fails
    // instead of hanging.
    served += first->guard->serve_pending();
  }
  EXPECT_EQ(served, 1);
  EXPECT_TRUE(notified.get());
}

TEST(SingleInstance, NobodyAnswersWithoutAPrimaryAndOverlongPathsAreRefused) {
  test::TempDir dir;
  EXPECT_FALSE(SingleInstance::notify_primary(dir.path(), 1));

  // A Unix socket address holds 108 bytes of path on Linux. One folder name of 120 characters
  // exceeds that, yet is still valid for the file system.
  const auto deep = dir.path() / std::string(120, 'x');
  std::filesystem::create_directories(deep);
  auto acquired = SingleInstance::acquire(deep);
  ASSERT_FALSE(acquired.has_value());
  EXPECT_NE(acquired.error().find("zu lang"), std::string::npos) << acquired.error();
  EXPECT_FALSE(SingleInstance::notify_primary(deep, 1));
}

}  // namespace
}  // namespace veltro::shell
