/*
 * Exercises use_library_root against a real app in a temporary directory, checking that the
 * settings, the state and the open library end up naming the same root. A test makes a folder,
 * turns it into a candidate id through inspection, and passes that id to use_library_root. The
 * fixture then reads the root back from the three places separately, so a call that updates just
 * some of them shows up as a mismatch. Events are gathered as short strings, which lets a test
 * compare their order as well as their content.
 */
#include "app/library_root_ops.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/test_app.hpp"
#include "library/library_file.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LibraryRootOps : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(test::test_app_params(dir_.path()), make_event_sink([this](AppEvent e) {
                                 // Guards events_ because the sink runs on whichever thread emits
                                 // the event.
                                 std::lock_guard lock(mutex_);
                                 if (auto* changed = std::get_if<LibraryChanged>(&e)) {
                                   events_.push_back(std::string(library_change_reason_json(changed->reason)));
                                 } else if (std::holds_alternative<ProjectsChanged>(e)) {
                                   events_.push_back("projects");
                                 }
                               }));
    ASSERT_TRUE(app_);
  }
  void TearDown() override {
    if (app_) {
      // Exclusive lock, since this changes which library is open; open_root only reads and takes a
      // shared one.
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
  }
  fs::path folder(const std::string& name) {
    const auto path = dir_.path() / "Ordner" / name;
    fs::create_directories(path);
    return path;
  }
  // A failed inspection is reported as a non-fatal failure and yields an empty id, so the calling
  // test carries on.
  std::string candidate(const fs::path& root) {
    auto inspected = inspect_root_candidate(*app_, root, {});
    EXPECT_TRUE(inspected) << (inspected ? "" : core_error_text(inspected.error()));
    return inspected ? inspected->candidate_id : "";
  }
  std::optional<std::string> settings_root() { return settings_snapshot(app_->settings).library_root; }
  std::optional<fs::path> state_root() { return app_->state.snapshot().library_root; }
  std::optional<fs::path> open_root() {
    std::shared_lock lock(app_->library.lock);
    if (!app_->library.open) return std::nullopt;
    return app_->library.open->library.root;
  }

  // Declared before app_ and therefore destroyed after it.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(LibraryRootOps, InitialisesRecordsOpensAndAnnouncesTheCandidate) {
  const auto root = folder("Bibliothek");
  // Written before the root is used so that the scan has one file to find, which gives the
  // entry_count of 1 checked below.
  std::ofstream(root / "a.png") << "x";
  const auto id = candidate(root);
  auto status = use_library_root(*app_, {id, true}, {});
  ASSERT_TRUE(status) << core_error_text(status.error());
  EXPECT_TRUE(status->initialized);
  EXPECT_EQ(status->format_version, 1u);
  EXPECT_EQ(status->collections.size(), 3u);
  EXPECT_TRUE(fs::exists(root / "LIESMICH.txt"));
  EXPECT_EQ(settings_root(), path_text(root));
  EXPECT_EQ(state_root(), root);
  EXPECT_EQ(open_root(), root);
  // The refresh ran before the call returned, since no task runner was given.
  EXPECT_EQ(events_, (std::vector<std::string>{"rootChanged", "projects", "scan"}));
  auto now = library_status(*app_);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->entry_count, 1u);
  // The candidate stays usable.
  EXPECT_TRUE(use_library_root(*app_, {id, false}, {}));
}

TEST_F(LibraryRootOps, AnUnknownCandidateIsANotFoundPlan) {
  auto status = use_library_root(*app_, {"unbekannt", true}, {});
  ASSERT_FALSE(status);
  // The error carries the requested id back unchanged.
  EXPECT_EQ(status.error(), (CoreError{CoreError::NotFound{EntityKind::Plan, "unbekannt"}}));
  EXPECT_EQ(settings_root(), std::nullopt);
}

TEST_F(LibraryRootOps, AFolderThatDoesNotOpenIsNeverRecorded) {
  const auto first = folder("Erste");
  // A working root comes first, so each failure below has a previous value that must survive in
  // all three places.
  ASSERT_TRUE(use_library_root(*app_, {candidate(first), true}, {}));
  // A newer library file refuses to open; a file where a folder belongs
  // refuses initialisation. Neither may leave its root in settings or state.
  const auto newer = folder("Neuer");
  fs::create_directories(newer / ".veltro");
  // Format version 2 is one above the version 1 that a freshly initialised library reports.
  std::ofstream(library::library_file_path(newer))
      << R"({"formatVersion":2,"name":"N","collections":[],"createdAt":"2030-01-01T00:00:00Z"})";
  const auto blocked = folder("Blockiert");
  std::ofstream(blocked / "Projekte") << "Datei";
  struct Case {
    fs::path root;
    bool initialize;
  };
  // The newer library is tried with both flags: asking for initialisation must not get round the
  // version refusal.
  for (const Case& c : {Case{newer, false}, Case{newer, true}, Case{blocked, true}}) {
    auto status = use_library_root(*app_, {candidate(c.root), c.initialize}, {});
    EXPECT_FALSE(status) << c.root;
    EXPECT_EQ(settings_root(), path_text(first)) << c.root;
    EXPECT_EQ(state_root(), first) << c.root;
    EXPECT_EQ(open_root(), first) << c.root;
  }
  const auto gone = folder("Weg");
  // Inspected while the folder still exists, so the failure has to come from use_library_root
  // checking the path again, not from the inspection.
  const auto id = candidate(gone);
  fs::remove(gone);
  auto status = use_library_root(*app_, {id, true}, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            (CoreError{LibraryError{LibraryError::RootInvalid{RootInvalidReason::NotADirectory}}}));
}

TEST_F(LibraryRootOps, TwoCallsAtOnceLeaveSettingsStateAndLibraryAgreeing) {
  const auto a = folder("A");
  const auto b = folder("B");
  const auto id_a = candidate(a);
  const auto id_b = candidate(b);
  std::mutex m;
  std::condition_variable cv;
  bool b_done = false;
  UseRootServices first;
  // The first call lingers between recording and installing; a second call
  // that is let through meanwhile would finish inside that gap.
  first.recorded = [&] {
    std::unique_lock lock(m);
    // Waiting releases m, so the main thread can set b_done. When the calls are serialised, b
    // cannot finish during the gap and the wait runs out after 2 s. If b did slip through, b_done
    // would end the wait early and a would be installed after b was recorded: state says b, open
    // library says a.
    cv.wait_for(lock, 2s, [&] { return b_done; });
  };
  std::thread t([&] { EXPECT_TRUE(use_library_root(*app_, {id_a, false}, first)); });
  // Start the second call only once the first holds the gap.
  while (!app_->state.snapshot().library_root) std::this_thread::yield();
  EXPECT_TRUE(use_library_root(*app_, {id_b, false}, {}));
  {
    std::lock_guard lock(m);
    b_done = true;
  }
  cv.notify_all();
  // The thread uses locals of this test by reference, so it must end before they go out of scope,
  // and before the roots are compared.
  t.join();
  // Whichever root won is accepted; the three places just have to agree on it.
  const auto recorded = state_root();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(open_root(), recorded);
  EXPECT_EQ(settings_root(), path_text(*recorded));
}

}  // namespace
}  // namespace veltro
