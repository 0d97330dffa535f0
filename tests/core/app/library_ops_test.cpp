#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "app/library_edit_ops.hpp"
#include "app/library_ops.hpp"
#include "app/library_pack_ops.hpp"
#include "app/library_scan_ops.hpp"
#include "core/file_text.hpp"
#include "core/jobs/job_test_support.hpp"
#include "core/library/mount_points.hpp"
#include "desktop/test_app.hpp"
#include "files/handles.hpp"
#include "library/index_cache.hpp"
#include "library/pack_export.hpp"
#include "library/root_init.hpp"
#include "library/sidecar.hpp"
#include "util/hash.hpp"
#include "util/text.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 15s;

class LibraryOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // A library's folder holds its own .veltro.
    fs::create_directories(root() / ".veltro");
    app_ = test::open_test_app(test::test_app_params(dir_.path()), make_event_sink([this](AppEvent e) {
                                 std::lock_guard lock(mutex_);
                                 if (auto* changed = std::get_if<LibraryChanged>(&e)) events_.push_back(*changed);
                                 arrived_.notify_all();
                               }));
    ASSERT_TRUE(app_);
  }
  void TearDown() override {
    // The watcher first, so no new rescan starts; the started ones hold the
    // App and end before it goes.
    if (app_) {
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
    std::vector<std::future<void>> started;
    {
      std::lock_guard lock(mutex_);
      started = std::move(tasks_);
    }
    for (auto& task : started) task.wait();
  }

  fs::path root() const { return dir_.path() / "Bibliothek"; }
  void put(const std::string& rel, const std::string& text = "x") {
    fs::create_directories((root() / rel).parent_path());
    std::ofstream(root() / rel, std::ios::binary) << text;
  }
  void set_root(const fs::path& path) {
    ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
      s.library_root = path_text(path);
      return {};
    }));
  }
  // A library of a file in the root and one in "Motive/", opened without a
  // scan, so its first walk is its first read.
  void open_unread_library() {
    put("a.png");
    put("Motive/b.png");
    set_root(root());
    auto opened = open_library(*app_, root(), {});
    ASSERT_TRUE(opened);
    install_library(*app_, std::move(*opened));
  }
  LibraryTasks tasks() {
    LibraryTasks t;
    t.quiet = 100ms;
    t.spawn = [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::async(std::launch::async, std::move(task)));
      return true;
    };
    return t;
  }
  std::vector<LibraryChanged> wait_for_events(std::size_t n) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kBound, [&] { return events_.size() >= n; });
    return events_;
  }
  // The files of `source` at `rels`, with their sidecars, as a pack; its handle id.
  std::string pack_of(const fs::path& source, const std::vector<std::string>& rels) {
    library::PackExportInput input;
    input.root = source;
    input.rel_paths = rels;
    input.target = dir_.path() / "paket.veltropack";
    input.title = "Paket";
    if (!library::export_pack(input)) return {};
    auto handle = register_file_handle(app_->file_handles, input.target, FileSource::Dialog);
    return handle ? handle->id : std::string();
  }
  std::size_t entry_count() {
    auto status = library_status(*app_);
    return status ? status->entry_count : 0;
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LibraryChanged> events_;
  std::vector<std::future<void>> tasks_;
};

TEST_F(LibraryOps, StartUpOpensRefreshesAndCachesTheConfiguredLibrary) {
  open_configured_library(*app_, {});
  EXPECT_FALSE(library_status(*app_));  // nothing configured

  put("Motive/a.png");
  put("Motive/b.pdf");
  set_root(root());
  open_configured_library(*app_, {});
  auto status = library_status(*app_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->entry_count, 2u);
  EXPECT_TRUE(status->last_scan_at);
  EXPECT_TRUE(status->watching);
  auto cached = library::load_index(library::index_file_path(app_->paths.cache_dir, path_text(root())),
                                    path_text(root()));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->entries.size(), 2u);

  test::LogCapture log;
  set_root(dir_.path() / "fehlt");
  open_configured_library(*app_, {});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Bibliothek " + path_text(dir_.path() / "fehlt") + " nicht geöffnet: "),
            std::string::npos);
  EXPECT_EQ(entry_count(), 2u);  // the open library stays
}

// A library without an index is on its first read from its opening on; the
// walk counts what it found, and the pages hear when it ended. One read
// before is not read for the first time again.
TEST_F(LibraryOps, AFirstReadSaysSoWithItsCountUntilItEnds) {
  ASSERT_NO_FATAL_FAILURE(open_unread_library());
  EXPECT_EQ(library_status(*app_)->first_read, 0u);
  // The walk held before its subfolder: the root's file is the count so far.
  std::optional<std::uint32_t> during;
  library::ScanHooks hooks;
  hooks.before_listing = [&](std::string_view folder) {
    if (folder != "Motive/") return;
    const auto until = std::chrono::steady_clock::now() + kBound;
    do {
      during = library_status(*app_)->first_read;
      if (during == 1u) return;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
  };
  auto scanned = scan_library_job(*app_, {}, {}, LibraryTasks{}, hooks);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(during, 1u);
  EXPECT_FALSE(scanned->first_read);
  EXPECT_FALSE(library_status(*app_)->first_read);

  // At start: the end of a first read is told, a later start's refresh is not.
  fs::remove(app_->library.open->library.index_path);
  const std::size_t events_before = wait_for_events(0).size();
  open_configured_library(*app_, {});
  auto events = wait_for_events(events_before + 1);
  ASSERT_EQ(events.size(), events_before + 1);
  EXPECT_EQ(events.back().reason, LibraryChangeReason::Scan);
  EXPECT_EQ(entry_count(), 2u);
  open_configured_library(*app_, {});
  EXPECT_EQ(wait_for_events(0).size(), events_before + 1);
}

// A scan job whose first read fails says no more that it reads; the next
// walk counts from the start again.
TEST_F(LibraryOps, AFailedFirstReadEndsItsCountAndTheNextWalkCountsAgain) {
  ASSERT_NO_FATAL_FAILURE(open_unread_library());
  library::ScanHooks broken;
  broken.before_listing = [](std::string_view folder) {
    if (folder == "Motive/") throw std::runtime_error("Lesefehler im Unterordner");
  };
  EXPECT_FALSE(scan_library_job(*app_, {}, {}, LibraryTasks{}, broken));
  ASSERT_TRUE(library_status(*app_));
  EXPECT_FALSE(library_status(*app_)->first_read);

  std::optional<std::uint32_t> at_start;
  library::ScanHooks watched;
  watched.before_listing = [&](std::string_view folder) {
    if (folder == "") at_start = library_status(*app_)->first_read;
  };
  ASSERT_TRUE(scan_library_job(*app_, {}, {}, LibraryTasks{}, watched));
  EXPECT_EQ(at_start, 0u);
  EXPECT_FALSE(library_status(*app_)->first_read);
  EXPECT_EQ(entry_count(), 2u);
}

// The refresh at start reads a library for the first time and a scan job
// is cancelled meanwhile: the refresh still reads, with its own count, and
// the page keeps saying so until the refresh is in.
TEST_F(LibraryOps, ACancelledScanJobLeavesTheRefreshReading) {
  ASSERT_NO_FATAL_FAILURE(open_unread_library());
  std::promise<void> at_folder;
  std::promise<void> go_on;
  std::shared_future<void> released = go_on.get_future().share();
  library::ScanHooks held;
  held.before_listing = [&](std::string_view folder) {
    if (folder != "Motive/") return;
    at_folder.set_value();
    released.wait();
  };
  auto start = copy_scan_start(*app_);
  ASSERT_TRUE(start);
  auto refresh = std::async(std::launch::async, [&] {
    return walk_open_library(*app_, *start, nullptr, CancellationToken(), held);
  });
  ASSERT_EQ(at_folder.get_future().wait_for(kBound), std::future_status::ready);
  // The root's file reaches the count after the hook.
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (library_status(*app_)->first_read != 1u && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(library_status(*app_)->first_read, 1u);

  std::string job_id;
  ScanReports reports;
  reports.started = [&](const std::string& id) { job_id = id; };
  library::ScanHooks cancelled;
  cancelled.before_listing = [&](std::string_view folder) {
    if (folder == "") job_cancel(*app_->jobs, job_id);
  };
  EXPECT_FALSE(scan_library_job(*app_, reports, {}, LibraryTasks{}, cancelled));
  EXPECT_EQ(library_status(*app_)->first_read, 1u);

  go_on.set_value();
  auto walked = refresh.get();
  ASSERT_TRUE(walked);
  EXPECT_EQ(library_status(*app_)->first_read, 2u);
  ASSERT_EQ(install_scan_result(*app_, *start, std::move(*walked)), ScanInstall::Installed);
  EXPECT_FALSE(library_status(*app_)->first_read);
  EXPECT_EQ(entry_count(), 2u);
}

TEST_F(LibraryOps, AScanLandsOnlyInTheLibraryItWasMadeFor) {
  put("a.png");
  auto first = open_library(*app_, root(), {});
  ASSERT_TRUE(first);
  const auto old_generation = first->library.generation;
  install_library(*app_, std::move(*first));
  auto second = open_library(*app_, root(), {});
  ASSERT_TRUE(second);
  const auto generation = second->library.generation;
  install_library(*app_, std::move(*second));

  auto scanned = library::scan_library(root(), {}, nullptr, CancellationToken());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(install_scan_result(*app_, ScanStart{root(), old_generation, 0}, *scanned), ScanInstall::OtherLibrary);
  EXPECT_EQ(entry_count(), 0u);

  // An edit during the scan: the result would undo it.
  {
    std::unique_lock lock(app_->library.lock);
    library::IndexEntry edited;
    edited.id = "e";
    edited.rel_path = "b.png";
    library::replace_entry(app_->library.open->library, edited);
  }
  EXPECT_EQ(install_scan_result(*app_, ScanStart{root(), generation, 0}, *scanned), ScanInstall::EditedMeanwhile);
  EXPECT_EQ(entry_count(), 1u);
  EXPECT_EQ(install_scan_result(*app_, ScanStart{root(), generation, 1}, *scanned), ScanInstall::Installed);
  EXPECT_EQ(entry_count(), 1u);
  EXPECT_EQ(app_->library.open->library.entries.begin()->rel_path, "a.png");

  {
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
  EXPECT_EQ(install_scan_result(*app_, ScanStart{root(), generation, 1}, *scanned), ScanInstall::NoLibrary);
  refresh_library_index(*app_);  // nothing open: nothing scanned
  EXPECT_FALSE(library_status(*app_));
}

// A rescan hands back positions in the entries it copied; once another
// install replaced them, the rescan is walked again instead of installed.
TEST_F(LibraryOps, ARescanOfEntriesReplacedMeanwhileIsNotInstalled) {
  put("Motive/a.png");
  put("Motive/b.png");
  set_root(root());
  open_configured_library(*app_, {});
  auto start = copy_scan_start(*app_);
  ASSERT_TRUE(start);
  const auto rescan = [&] {
    auto scanned = library::scan_library(root(), copy_previous_entries(*app_, start->generation), nullptr,
                                         CancellationToken());
    EXPECT_TRUE(scanned);
    return scanned ? std::move(*scanned) : library::ScanResult{};
  };
  auto older = rescan();
  EXPECT_NE(older.base_version, 0u);
  EXPECT_EQ(older.kept.size(), 2u);

  put("Motive/c.png");
  EXPECT_EQ(install_scan_result(*app_, *start, rescan()), ScanInstall::Installed);
  EXPECT_EQ(entry_count(), 3u);
  EXPECT_EQ(install_scan_result(*app_, *start, older), ScanInstall::EditedMeanwhile);
  EXPECT_EQ(entry_count(), 3u);
  auto cached = library::load_index(app_->library.open->library.index_path, path_text(root()));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->entries.size(), 3u);

  // The same root opened again is another store; the old positions mean nothing there.
  auto before_reopening = rescan();
  EXPECT_EQ(before_reopening.kept.size(), 3u);
  auto again = open_library(*app_, root(), {});
  ASSERT_TRUE(again);
  const auto generation = again->library.generation;
  install_library(*app_, std::move(*again));
  EXPECT_EQ(install_scan_result(*app_, ScanStart{root(), generation, app_->library.open->library.edit_serial},
                                before_reopening),
            ScanInstall::EditedMeanwhile);
  start = copy_scan_start(*app_);
  EXPECT_EQ(install_scan_result(*app_, *start, rescan()), ScanInstall::Installed);
  EXPECT_EQ(entry_count(), 3u);
}

// An edit made while a scan walks the folder: the scan's older copy must not
// come back, neither in memory nor in the index cache.
TEST_F(LibraryOps, AnEditDuringAScanOutlivesTheScan) {
  put("Motive/a.png");
  put("Motive/b.png");
  set_root(root());
  open_configured_library(*app_, {});
  std::vector<std::string> ids;
  for (const auto& entry : app_->library.open->library.entries) ids.push_back(entry.id);
  ASSERT_EQ(ids.size(), 2u);

  using Entries = library::EntryStore;
  struct Case {
    std::string name;
    std::function<void()> edit;
    std::function<bool(const Entries&)> kept;
  };
  const std::vector<Case> cases{
      {"one entry",
       [&] {
         library::MetaPatchRequest req;
         req.entry_id = ids[0];
         req.patch.title = "Neuer Titel";
         ASSERT_TRUE(update_library_meta(*app_, req));
       },
       [&](const Entries& e) { return e.at(ids[0]).meta.title == "Neuer Titel"; }},
      {"bulk",
       [&] {
         library::BulkMetaEdit edit;
         edit.entry_ids = ids;
         edit.add_tags = {"rot"};
         ASSERT_TRUE(bulk_library_meta(*app_, edit));
       },
       [&](const Entries& e) {
         return e.at(ids[0]).meta.tags == std::vector<std::string>{"rot"} &&
                e.at(ids[1]).meta.tags == std::vector<std::string>{"rot"};
       }},
  };
  for (const auto& c : cases) {
    bool edited = false;
    ScanReports reports;
    reports.progress = [&](std::uint32_t, std::uint32_t) {
      if (!std::exchange(edited, true)) c.edit();
    };
    auto scanned = scan_library_job(*app_, reports, {}, tasks());
    ASSERT_TRUE(scanned) << c.name;
    EXPECT_TRUE(edited) << c.name;
    EXPECT_EQ(scanned->entry_count, 2u) << c.name;
    EXPECT_TRUE(c.kept(app_->library.open->library.entries)) << c.name;
    auto cached = library::load_index(app_->library.open->library.index_path, path_text(root()));
    ASSERT_TRUE(cached) << c.name;
    const Entries saved(std::move(cached->entries));
    EXPECT_TRUE(c.kept(saved)) << c.name;
  }

  // The collection list lives in library.json, which every install reads again.
  ScanReports reports;
  reports.progress = [&](std::uint32_t, std::uint32_t) {
    if (library_status(*app_)->collections.empty()) {
      ASSERT_TRUE(set_library_collections(*app_, {library::Collection{"messe", "Messe", "#112233"}}));
    }
  };
  auto scanned = scan_library_job(*app_, reports, {}, tasks());
  ASSERT_TRUE(scanned);
  ASSERT_EQ(scanned->collections.size(), 1u);
  EXPECT_EQ(scanned->collections[0].id, "messe");
}

// The sidecar a scan finds for a moved file goes onto its new place only
// where the result is installed: an edit or an import made on that file
// after the walk keeps its own sidecar, on disk and in memory.
TEST_F(LibraryOps, AnEditOrImportAfterTheWalkOutlivesAMovedSidecar) {
  put("Motive/titel.png", "inhalt titel");
  put("Motive/tag.png", "inhalt tag");
  set_root(root());
  open_configured_library(*app_, {});
  // The walk sees this file without a sidecar; the import lands there again.
  put("Motive/import.png", "inhalt import");
  const auto source = dir_.path() / "Quelle" / "import.png";
  fs::create_directories(source.parent_path());
  std::ofstream(source, std::ios::binary) << "inhalt import";
  auto handle = register_file_handle(app_->file_handles, source, FileSource::Dialog);
  ASSERT_TRUE(handle);
  const auto id_at = [&](const std::string& rel) {
    std::string id;
    for (const auto& entry : app_->library.open->library.entries) {
      if (entry.rel_path == rel) id = entry.id;
    }
    return id;
  };

  std::string imported_id;
  struct Case {
    std::string name;  // of Motive/<name>.png, whose content is "inhalt <name>"
    std::function<void(const std::string& rel)> edit;
    std::function<bool(const library::SidecarFile&)> kept;
  };
  const std::vector<Case> cases{
      {"titel",
       [&](const std::string& rel) {
         library::MetaPatchRequest req;
         req.entry_id = id_at(rel);
         req.patch.title = "Neuer Titel";
         ASSERT_TRUE(update_library_meta(*app_, req));
       },
       [](const library::SidecarFile& s) { return s.meta.title == "Neuer Titel"; }},
      {"tag",
       [&](const std::string& rel) {
         library::BulkMetaEdit edit;
         edit.entry_ids = {id_at(rel)};
         edit.add_tags = {"rot"};
         ASSERT_TRUE(bulk_library_meta(*app_, edit));
       },
       [](const library::SidecarFile& s) { return s.meta.tags == std::vector<std::string>{"rot"}; }},
      {"import",
       [&](const std::string& rel) {
         fs::remove(root() / rel);
         library::ImportRequest req;
         req.handle_ids = {handle->id};
         auto imported = import_into_library(*app_, req);
         ASSERT_TRUE(imported);
         ASSERT_EQ(imported->size(), 1u);
         ASSERT_EQ((*imported)[0].rel_path, rel);
         imported_id = (*imported)[0].id;
       },
       [&](const library::SidecarFile& s) { return s.id == imported_id; }},
  };
  for (const auto& c : cases) {
    const std::string rel = "Motive/" + c.name + ".png";
    // The sidecar of a file that went, which had the same content.
    library::SidecarMeta meta;
    meta.title = "Alt";
    meta.created_at = meta.updated_at = "2020-01-01T00:00:00Z";
    const auto orphan = library::sidecar_path(root(), "Alt/" + c.name + ".png");
    fs::create_directories(orphan.parent_path());
    std::ofstream(orphan, std::ios::binary) << library::serialize_sidecar_file(
        library::sidecar_file_from_meta("weg-" + c.name, meta, sha256_hex("inhalt " + c.name)));

    int walks = 0;
    library::ScanHooks hooks;
    hooks.after_walk = [&] {
      if (walks++ == 0) c.edit(rel);
    };
    auto scanned = scan_library_job(*app_, {}, {}, tasks(), hooks);
    ASSERT_TRUE(scanned) << c.name;
    EXPECT_EQ(walks, 2) << c.name;
    auto on_disk = library::read_sidecar(library::sidecar_path(root(), rel));
    ASSERT_TRUE(on_disk && *on_disk) << c.name;
    EXPECT_TRUE(c.kept(**on_disk)) << c.name;
    const auto& entries = app_->library.open->library.entries;
    const auto* entry = entries.find((*on_disk)->id);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->rel_path, rel) << c.name;
    EXPECT_EQ(entry->meta, (*on_disk)->meta) << c.name;
    EXPECT_FALSE(entries.find("weg-" + c.name)) << c.name;
    // Still there for a file of these bytes that has no sidecar.
    EXPECT_TRUE(fs::exists(orphan)) << c.name;
  }
  EXPECT_EQ(entry_count(), 3u);
}

// A folder that a sync tool keeps changing: a refresh is installed during
// every walk of the scan job, which still ends, with what is on disk.
TEST_F(LibraryOps, AScanEndsThoughARefreshIsInstalledDuringEveryWalk) {
  put("Motive/a.png");
  set_root(root());
  open_configured_library(*app_, {});
  int walks = 0;
  library::ScanHooks hooks;
  hooks.after_walk = [&] {
    // Bounded, so a job that would walk for ever fails instead of hanging.
    if (++walks > 5) return;
    put("Motive/neu-" + std::to_string(walks) + ".png");
    refresh_library_index(*app_);
  };
  auto scanned = scan_library_job(*app_, {}, {}, tasks(), hooks);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(walks, 1);
  EXPECT_EQ(scanned->entry_count, 2u);
  std::vector<std::string> paths;
  for (const auto& entry : app_->library.open->library.entries) paths.push_back(entry.rel_path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"Motive/a.png", "Motive/neu-1.png"}));
  auto cached = library::load_index(app_->library.open->library.index_path, path_text(root()));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->entries.size(), 2u);
  EXPECT_EQ(*scanned, *library_status(*app_));

  // A refresh from before the job's walk is no reason to end it.
  auto older = copy_scan_start(*app_);
  ASSERT_TRUE(older);
  walks = 0;
  hooks.after_walk = [&] {
    if (walks++ > 0) return;
    put("Motive/neu-spaet.png");
    auto refreshed = library::scan_library(root(), copy_previous_entries(*app_, older->generation), nullptr,
                                           CancellationToken());
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(install_scan_result(*app_, *older, std::move(*refreshed)), ScanInstall::Installed);
  };
  scanned = scan_library_job(*app_, {}, {}, tasks(), hooks);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(walks, 2);
  EXPECT_EQ(scanned->entry_count, 3u);
}

// What a thread of the scan throws fails the scan and leaves the library as
// it was; the process lives on and the next scan runs. The job ends with the
// scan's error, which the user reads in German; the system's words are logged.
TEST_F(LibraryOps, AThrowingScanThreadFailsTheScanAndKeepsTheLibrary) {
  for (int d = 0; d < 12; ++d) put("Ordner " + std::to_string(d) + "/a.png");
  set_root(root());
  open_configured_library(*app_, {});
  const auto before = library_status(*app_);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->entry_count, 12u);
  put("Neu/neu.png");
  struct Case {
    std::string name;
    std::function<void()> raise;
    std::string german;
  };
  const std::vector<Case> cases{
      {"runtime error", [] { throw std::runtime_error("directory stream broke"); },
       "Die Bibliothek wurde nicht gelesen: Beim Durchsuchen des Ordners ging etwas schief."},
      {"memory", [] { throw std::bad_alloc(); },
       "Die Bibliothek wurde nicht gelesen: Es war nicht genug Arbeitsspeicher frei."},
  };
  for (const auto& c : cases) {
    library::ScanHooks hooks;
    hooks.before_listing = [&](std::string_view folder) {
      if (folder == "Ordner 7/") c.raise();
    };
    test::LogCapture log;
    auto scanned = scan_library_job(*app_, {}, {}, tasks(), hooks);
    ASSERT_FALSE(scanned) << c.name;
    EXPECT_EQ(core_error_text(scanned.error()), c.german) << c.name;
    EXPECT_EQ(library_status(*app_), before) << c.name;
    const auto records = recent_jobs(*app_->jobs);
    ASSERT_FALSE(records.empty()) << c.name;
    const auto& last = records.front();
    EXPECT_EQ(last.info.kind, JobKind::LibraryScan) << c.name;
    EXPECT_EQ(last.outcome, JobOutcome::Failed) << c.name;
    ASSERT_TRUE(last.error) << c.name;
    const auto* internal = std::get_if<AppError::Internal>(&last.error->v);
    ASSERT_NE(internal, nullptr) << c.name;
    EXPECT_EQ(internal->message, c.german) << c.name;
    if (c.name == "runtime error") {
      bool logged = false;
      for (const auto& line : log.lines()) logged |= line.find("directory stream broke") != std::string::npos;
      EXPECT_TRUE(logged) << c.name;
    }
  }

  auto scanned = scan_library_job(*app_, {}, {}, tasks());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->entry_count, 13u);
  // A refresh whose walk throws keeps the library too.
  library::ScanHooks hooks;
  put("Neu/spaet.png");
  hooks.before_listing = [](std::string_view) { throw std::runtime_error("broken"); };
  auto start = copy_scan_start(*app_);
  ASSERT_TRUE(start);
  auto walked = walk_open_library(*app_, *start, nullptr, CancellationToken(), hooks);
  ASSERT_FALSE(walked);
  EXPECT_EQ(library_status(*app_)->entry_count, 13u);
}

// A shared folder that goes away while the library is open (renamed,
// deleted, unmounted): the library lets go of it, as when it was away at
// start, and loses nothing; once it is back, a scan opens it as it was.
// A folder renamed away, or a share no longer mounted (its mount point left,
// empty, holding a hidden file or another disk, but without the library's
// .veltro): the library is out of reach, whoever finds out, nothing of it is
// lost and nothing is written into the mount point.
TEST_F(LibraryOps, AFolderThatGoesAwayClosesTheLibraryAndLosesNothing) {
  put("Motive/a.png", "inhalt a");
  put("Motive/b.png", "inhalt b");
  ASSERT_TRUE(library::initialize_library_root(root()));
  set_root(root());
  open_configured_library(*app_, {});
  ASSERT_EQ(entry_count(), 2u);
  std::string id_a;
  for (const auto& entry : app_->library.open->library.entries) {
    if (entry.rel_path == "Motive/a.png") id_a = entry.id;
  }
  library::MetaPatchRequest req;
  req.entry_id = id_a;
  req.patch.title = "Plakat";
  ASSERT_TRUE(update_library_meta(*app_, req));
  const auto before = library_status(*app_);
  const auto index_path = app_->library.open->library.index_path;
  const auto sidecar = library::sidecar_path(root(), "Motive/a.png");
  ASSERT_TRUE(fs::exists(sidecar));
  const auto away = dir_.path() / "Bibliothek-weg";

  const auto renamed = [&] { fs::rename(root(), away); };
  const auto unmounted = [&](const test::MountPoint& point) {
    return [&, fill = point.fill] {
      fs::rename(root(), away);
      fs::create_directories(root());
      fill(root());
    };
  };
  const auto scan_job = [&] { return scan_library_job(*app_, {}, {}, LibraryTasks{}); };
  const auto refresh = [&]() -> Result<library::LibraryStatus> {
    refresh_library_index(*app_);
    return fail(CoreError{LibraryError{LibraryError::NotConfigured{}}});
  };
  const auto restart = [&]() -> Result<library::LibraryStatus> {
    {
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
    open_configured_library(*app_, {});
    return fail(CoreError{LibraryError{LibraryError::NotConfigured{}}});
  };
  struct Case {
    std::string name;
    std::function<void()> go;
    std::function<Result<library::LibraryStatus>()> notice;  // how the program finds out
    bool job_failed;
    bool told;  // the pages hear of it
  };
  std::vector<Case> cases{
      {"renamed, scan job", renamed, scan_job, true, true},
      {"renamed, refresh", renamed, refresh, false, true},
  };
  for (const auto& point : test::mount_points()) {
    cases.push_back({"unmounted, " + point.name + ", scan job", unmounted(point), scan_job, true, true});
    cases.push_back({"unmounted, " + point.name + ", refresh", unmounted(point), refresh, false, true});
    cases.push_back({"unmounted, " + point.name + ", start", unmounted(point), restart, false, false});
  }
  for (const auto& c : cases) {
    ASSERT_TRUE(library_status(*app_)) << c.name;
    const std::size_t events_before = wait_for_events(0).size();
    const std::string cached_before = test::read_text(index_path);
    c.go();
    const bool mount_point = fs::exists(root());
    const auto left = mount_point ? test::tree_of(root()) : std::map<std::string, std::string>();
    auto noticed = c.notice();
    ASSERT_FALSE(noticed) << c.name;
    if (c.job_failed) {
      const auto* library = std::get_if<LibraryError>(&noticed.error().v);
      ASSERT_NE(library, nullptr) << c.name;
      EXPECT_TRUE(std::holds_alternative<LibraryError::RootInvalid>(library->v)) << c.name;
      const auto records = recent_jobs(*app_->jobs);
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.front().outcome, JobOutcome::Failed) << c.name;
    }
    // Unreachable, as at start: no library, the settings keep the root.
    EXPECT_FALSE(library_status(*app_)) << c.name;
    EXPECT_EQ(settings_snapshot(app_->settings).library_root, path_text(root())) << c.name;
    if (c.told) {
      const auto events = wait_for_events(events_before + 1);
      ASSERT_GT(events.size(), events_before) << c.name;
    }
    // Nothing pruned: the index cache and the sidecars are as they were.
    EXPECT_EQ(test::read_text(index_path), cached_before) << c.name;
    auto cached = library::load_index(index_path, path_text(root()));
    ASSERT_TRUE(cached) << c.name;
    EXPECT_EQ(cached->entries.size(), 2u) << c.name;
    EXPECT_TRUE(fs::exists(away / ".veltro/meta/Motive/a.png.json")) << c.name;

    // Still away: the retry says so and opens nothing.
    auto retried = scan_job();
    ASSERT_FALSE(retried) << c.name;
    EXPECT_TRUE(is_root_invalid(retried.error())) << c.name;
    EXPECT_FALSE(library_status(*app_)) << c.name;
    EXPECT_EQ(test::read_text(index_path), cached_before) << c.name;
    // Nor is anything written into the mount point.
    if (mount_point) EXPECT_EQ(test::tree_of(root()), left) << c.name;

    fs::remove_all(root());  // the mount point, where there is one
    fs::rename(away, root());
    auto back = scan_job();
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->entry_count, 2u) << c.name;
    EXPECT_EQ(back->root, before->root) << c.name;
    EXPECT_TRUE(back->initialized) << c.name;
    const auto* entry = app_->library.open->library.entries.find(id_a);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->meta.title, "Plakat") << c.name;
  }
}

// Only the library file deleted while the app was closed, the files and
// their sidecars left: the folder is there, so it opens at start or on
// "Erneut versuchen", its library file made again and its tags kept.
TEST_F(LibraryOps, ALibraryWithoutItsLibraryFileButWithItsFilesOpens) {
  struct Road {
    std::string name;
    std::function<void()> open;
  };
  const std::vector<Road> roads{
      {"start", [&] { open_configured_library(*app_, {}); }},
      {"retry", [&] { ASSERT_TRUE(scan_library_job(*app_, {}, {}, LibraryTasks{})); }},
  };
  put("Motive/a.png", "inhalt a");
  put("Motive/b.png", "inhalt b");
  ASSERT_TRUE(library::initialize_library_root(root()));
  set_root(root());
  for (const auto& road : roads) {
    open_configured_library(*app_, {});
    ASSERT_EQ(entry_count(), 2u) << road.name;
    std::string id_a;
    for (const auto& entry : app_->library.open->library.entries) {
      if (entry.rel_path == "Motive/a.png") id_a = entry.id;
    }
    library::MetaPatchRequest req;
    req.entry_id = id_a;
    req.patch.tags = std::vector<std::string>{"plakat"};
    ASSERT_TRUE(update_library_meta(*app_, req)) << road.name;
    {
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
    ASSERT_TRUE(fs::remove(root() / ".veltro/library.json")) << road.name;

    road.open();
    const auto status = library_status(*app_);
    ASSERT_TRUE(status) << road.name;
    EXPECT_TRUE(status->initialized) << road.name;
    EXPECT_EQ(status->entry_count, 2u) << road.name;
    EXPECT_TRUE(fs::is_regular_file(root() / ".veltro/library.json")) << road.name;
    const auto* entry = app_->library.open->library.entries.find(id_a);
    ASSERT_NE(entry, nullptr) << road.name;
    EXPECT_EQ(entry->meta.tags, std::vector<std::string>{"plakat"}) << road.name;
    EXPECT_TRUE(fs::exists(library::sidecar_path(root(), "Motive/a.png"))) << road.name;
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
}

// The library file deleted while the library is open: the folder is still
// there, so the library stays and writes its file again, collections and
// all. It still counts as a library with a library file, so a share that is
// then dropped leaves it out of reach, not empty.
TEST_F(LibraryOps, ALibraryFileThatGoesWhileOpenIsWrittenAgain) {
  put("Motive/a.png");
  ASSERT_TRUE(library::initialize_library_root(root()));
  set_root(root());
  open_configured_library(*app_, {});
  ASSERT_EQ(entry_count(), 1u);
  const std::vector<library::Collection> collections{{"herbst", "Herbst", "#aa5500"}};
  ASSERT_TRUE(set_library_collections(*app_, collections));
  ASSERT_TRUE(fs::remove(root() / ".veltro/library.json"));

  refresh_library_index(*app_);
  const auto status = library_status(*app_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->initialized);
  EXPECT_EQ(status->collections, collections);
  EXPECT_EQ(status->entry_count, 1u);
  EXPECT_NE(test::read_text(root() / ".veltro/library.json").find("Herbst"), std::string::npos);

  fs::rename(root(), dir_.path() / "Bibliothek-weg");
  fs::create_directories(root());
  refresh_library_index(*app_);
  EXPECT_FALSE(library_status(*app_));
}

// The watcher sees the root itself go, or its look at the root finds it
// out of reach where no event comes (a parent renamed, a share dropped with
// its mount point left): the library closes within a bounded time, without
// waiting for a rescan, and its cache stays.
// Watched or not (a system with no watch left opens the library without a
// watcher), the root is looked at, so a folder that goes closes the library.
TEST_F(LibraryOps, TheWatcherClosesTheLibraryWhenItsFolderGoes) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& drive, const fs::path& root)> go;
  };
  std::vector<Case> cases{
      {"root renamed",
       [](const fs::path&, const fs::path& root) { fs::rename(root, root.string() + "-weg"); }},
      {"parent renamed",
       [](const fs::path& drive, const fs::path&) { fs::rename(drive, drive.string() + "-weg"); }},
  };
  for (const auto& point : test::mount_points()) {
    cases.push_back({"share dropped, " + point.name + " left", [fill = point.fill](const fs::path&, const fs::path& root) {
                       for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
                       fill(root);
                     }});
  }
  int n = 0;
  for (const bool with_watcher : {true, false}) {
    for (const auto& c : cases) {
      const std::string name = c.name + (with_watcher ? ", watched" : ", no watch left");
      const auto drive = dir_.path() / ("Laufwerk-" + std::to_string(++n));
      const auto root = drive / "Bibliothek";
      fs::create_directories(root / "Motive");
      std::ofstream(root / "Motive/a.png", std::ios::binary) << "x";
      ASSERT_TRUE(library::initialize_library_root(root)) << name;
      set_root(root);
      LibraryTasks watched = tasks();
      watched.root_check = 50ms;
      if (!with_watcher) {
        watched.start_watch = [](auto&&...) -> tl::expected<std::unique_ptr<library::LibraryWatch>, OsError> {
          return tl::unexpected(OsError::from_errno(ENOSPC));
        };
      }
      open_configured_library(*app_, watched);
      ASSERT_EQ(entry_count(), 1u) << name;
      ASSERT_EQ(library_status(*app_)->watching, with_watcher) << name;
      const auto index_path = app_->library.open->library.index_path;
      const std::size_t events_before = wait_for_events(0).size();
      c.go(drive, root);
      const auto deadline = std::chrono::steady_clock::now() + kBound;
      while (library_status(*app_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(library_status(*app_)) << name;
      auto events = wait_for_events(events_before + 1);
      ASSERT_GT(events.size(), events_before) << name;
      EXPECT_EQ(events.back().reason, LibraryChangeReason::Watcher) << name;
      auto cached = library::load_index(index_path, path_text(root));
      ASSERT_TRUE(cached) << name;
      EXPECT_EQ(cached->entries.size(), 1u) << name;
    }
  }
}

// The looks at an unwatched library's root belong to the library: while a
// look queues its task its thread holds no App (were it the last holder at
// quit, the App would end there, after the runtime it queues on), and once
// the library is closed no look queues anything more.
TEST_F(LibraryOps, TheLooksOfAnUnwatchedLibraryHoldNoAppAndEndWithTheLibrary) {
  put("Motive/a.png");
  ASSERT_TRUE(library::initialize_library_root(root()));
  set_root(root());
  const std::weak_ptr<App> weak = app_;
  const long owners = weak.use_count();
  std::mutex looked_mutex;
  std::condition_variable looked;
  std::optional<long> holders_while_queuing;
  bool queued_once = false;
  bool closed = false;
  int queued_after_close = 0;
  LibraryTasks unwatched;
  unwatched.root_check = 1ms;
  unwatched.start_watch = [](auto&&...) -> tl::expected<std::unique_ptr<library::LibraryWatch>, OsError> {
    return tl::unexpected(OsError::from_errno(ENOSPC));
  };
  // A runtime that takes no task, as one shut down at quit.
  unwatched.spawn = [&](std::function<void()> task) {
    const long holders = weak.use_count();
    task = nullptr;
    std::lock_guard lock(looked_mutex);
    if (closed) ++queued_after_close;
    if (!queued_once) {
      queued_once = true;
      holders_while_queuing = holders;
      looked.notify_all();
    }
    return false;
  };
  open_configured_library(*app_, unwatched);
  ASSERT_FALSE(library_status(*app_)->watching);
  {
    std::unique_lock lock(looked_mutex);
    ASSERT_TRUE(looked.wait_for(lock, kBound, [&] { return queued_once; }));
  }
  EXPECT_EQ(holders_while_queuing, owners);

  {
    std::unique_lock lock(app_->library.lock);
    app_->library.open.reset();
  }
  {
    std::lock_guard lock(looked_mutex);
    closed = true;
  }
  app_.reset();
  EXPECT_TRUE(weak.expired());
  std::lock_guard lock(looked_mutex);
  EXPECT_EQ(queued_after_close, 0);
}

// The watcher's close looks again when it runs: a root that is back by then
// (renamed away and back) keeps its library, and the library is followed on:
// a file put into it afterwards is counted and read.
TEST_F(LibraryOps, TheWatchersCloseKeepsALibraryWhoseFolderIsBack) {
  put("Motive/a.png");
  ASSERT_TRUE(library::initialize_library_root(root()));
  set_root(root());
  std::promise<void> gone;
  auto told = gone.get_future();
  std::function<void()> held;
  bool back = false;
  LibraryTasks late = tasks();
  // Every task of the watcher waits until the folder is back; the first is
  // kept for then, the others are dropped. Once it is back they run.
  late.spawn = [&](std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (back) {
      tasks_.push_back(std::async(std::launch::async, std::move(task)));
    } else if (!held) {
      held = std::move(task);
      gone.set_value();
    }
    return true;
  };
  open_configured_library(*app_, late);
  ASSERT_TRUE(library_status(*app_)->watching);
  const std::uint64_t generation = app_->library.open->library.generation;
  fs::rename(root(), dir_.path() / "Bibliothek-weg");
  ASSERT_EQ(told.wait_for(kBound), std::future_status::ready);
  fs::rename(dir_.path() / "Bibliothek-weg", root());
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    task = std::move(held);
    back = true;
  }
  const std::size_t events_before = wait_for_events(0).size();
  task();
  EXPECT_TRUE(library_status(*app_));
  EXPECT_FALSE(close_unreachable_library(*app_, generation, LibraryChangeReason::Watcher));
  EXPECT_EQ(entry_count(), 1u);
  EXPECT_TRUE(library_status(*app_)->watching);

  put("Motive/neu.png");
  auto events = wait_for_events(events_before + 1);
  ASSERT_GT(events.size(), events_before);
  EXPECT_EQ(events.back().reason, LibraryChangeReason::Watcher);
  EXPECT_GE(events.back().changed_count, 1u);
  EXPECT_EQ(entry_count(), 2u);
}

// A pack import writes sidecars as an edit does: a scan that walked before
// the import wrote them is not installed over them.
TEST_F(LibraryOps, APackImportCountsAsAnEdit) {
  const auto source = dir_.path() / "Quelle";
  fs::create_directories(source / "Motive");
  std::ofstream(source / "Motive/neu.png", std::ios::binary) << "inhalt neu";
  std::ofstream(source / "Motive/da.png", std::ios::binary) << "inhalt da";
  library::SidecarMeta meta;
  meta.title = "Aus dem Paket";
  meta.created_at = meta.updated_at = "2020-01-01T00:00:00Z";
  for (const std::string rel : {"Motive/neu.png", "Motive/da.png"}) {
    const auto path = library::sidecar_path(source, rel);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        << library::serialize_sidecar_file(library::sidecar_file_from_meta("paket-" + rel.substr(7, 2), meta, std::nullopt));
  }
  const std::string pack = pack_of(source, {"Motive/neu.png", "Motive/da.png"});
  ASSERT_FALSE(pack.empty());

  // The same bytes are in the library already, without a sidecar: the
  // import only writes the pack's sidecar for it.
  put("Motive/da.png", "inhalt da");
  set_root(root());
  open_configured_library(*app_, {});
  ASSERT_EQ(entry_count(), 1u);

  auto start = copy_scan_start(*app_);
  ASSERT_TRUE(start);
  auto walked_before = library::scan_library(root(), copy_previous_entries(*app_, start->generation), nullptr,
                                             CancellationToken());
  ASSERT_TRUE(walked_before);
  std::vector<ScanInstall> installs;
  const PackEventSink events = [&](const library::PackEvent& event) {
    // After each entry, before the import's own refresh.
    if (event.type == library::PackEvent::Type::Progress && event.done > 0) {
      installs.push_back(install_scan_result(*app_, *start, *walked_before));
    }
  };
  auto imported = import_library_pack(*app_, pack, library::ConflictPolicy::Skip, events, {});
  ASSERT_TRUE(imported) << core_error_text(imported.error());
  EXPECT_EQ(installs, (std::vector<ScanInstall>{ScanInstall::EditedMeanwhile, ScanInstall::EditedMeanwhile}));
  ASSERT_EQ(entry_count(), 2u);
  for (const auto& entry : app_->library.open->library.entries) {
    EXPECT_EQ(entry.meta.title, "Aus dem Paket") << entry.rel_path;
    EXPECT_FALSE(entry.sidecar_missing) << entry.rel_path;
  }

  // The same pack again writes nothing: a scan across it is installed.
  start = copy_scan_start(*app_);
  ASSERT_TRUE(start);
  auto walked_again = library::scan_library(root(), copy_previous_entries(*app_, start->generation), nullptr,
                                            CancellationToken());
  ASSERT_TRUE(walked_again);
  installs.clear();
  const PackEventSink again = [&](const library::PackEvent& event) {
    if (event.type == library::PackEvent::Type::Progress && event.done == 1) {
      installs.push_back(install_scan_result(*app_, *start, *walked_again));
    }
  };
  auto reimported = import_library_pack(*app_, pack, library::ConflictPolicy::Skip, again, {});
  ASSERT_TRUE(reimported) << core_error_text(reimported.error());
  EXPECT_EQ(reimported->skipped, 2u);
  EXPECT_EQ(installs, (std::vector<ScanInstall>{ScanInstall::Installed}));
}

// A pack import whose library was closed meanwhile (its folder went, another
// was chosen) writes nothing more into the folder.
TEST_F(LibraryOps, APackImportStopsOnceItsLibraryIsClosed) {
  const auto source = dir_.path() / "Quelle";
  fs::create_directories(source / "Motive");
  std::ofstream(source / "Motive/eins.png", std::ios::binary) << "inhalt eins";
  std::ofstream(source / "Motive/zwei.png", std::ios::binary) << "inhalt zwei";
  const std::string pack = pack_of(source, {"Motive/eins.png", "Motive/zwei.png"});
  ASSERT_FALSE(pack.empty());
  set_root(root());
  open_configured_library(*app_, {});

  const PackEventSink events = [&](const library::PackEvent& event) {
    if (event.type == library::PackEvent::Type::Progress && event.done == 1) {
      std::unique_lock lock(app_->library.lock);
      app_->library.open.reset();
    }
  };
  auto imported = import_library_pack(*app_, pack, library::ConflictPolicy::Skip, events, {});
  ASSERT_FALSE(imported);
  EXPECT_EQ(fs::exists(root() / "Motive/eins.png") + fs::exists(root() / "Motive/zwei.png"), 1);
  EXPECT_FALSE(fs::exists(root() / ".veltro/tmp") && !fs::is_empty(root() / ".veltro/tmp"));
}

TEST_F(LibraryOps, RefreshesRunOneAtATimeAndLateCallersShareTheNextRun) {
  library::RefreshFlight flight;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> runs{0};
  auto refresh = [&] {
    if (runs.fetch_add(1) == 0) released.wait();
  };
  auto first = std::async(std::launch::async, [&] { flight.run(refresh); });
  while (runs.load() == 0) std::this_thread::yield();
  std::vector<std::future<void>> late;
  for (int i = 0; i < 3; ++i) late.push_back(std::async(std::launch::async, [&] { flight.run(refresh); }));
  while (flight.requests() < 4) std::this_thread::yield();
  EXPECT_EQ(runs.load(), 1);
  release.set_value();
  first.get();
  for (auto& f : late) f.get();
  EXPECT_EQ(runs.load(), 2);

  // A run that asks for itself again runs once more.
  int again = 0;
  flight.run([&] {
    if (again++ == 0) flight.request_again();
  });
  EXPECT_EQ(again, 2);
}

TEST_F(LibraryOps, TheWatcherRescansAndTellsTheFrontEnd) {
  rescan_after_changes(*app_, 4);  // no library: still an event
  auto events = wait_for_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, LibraryChangeReason::Watcher);
  EXPECT_EQ(events[0].changed_count, 4u);

  set_root(root());
  open_configured_library(*app_, tasks());  // a first read: told when it ended
  EXPECT_EQ(entry_count(), 0u);
  put("Motive/neu.png");
  events = wait_for_events(3);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1].reason, LibraryChangeReason::Scan);
  EXPECT_EQ(events[2].reason, LibraryChangeReason::Watcher);
  EXPECT_GE(events[2].changed_count, 1u);
  EXPECT_EQ(entry_count(), 1u);
}

TEST_F(LibraryOps, ReplacingTheLibraryStopsTheOldWatcher) {
  const auto other = dir_.path() / "Andere";
  fs::create_directories(other / ".veltro");
  set_root(root());
  open_configured_library(*app_, tasks());
  set_root(other);
  open_configured_library(*app_, tasks());
  // The new root is watched after the old watcher was stopped.
  put("alt.png");
  std::ofstream(other / "neu.png") << "x";
  // After the two first reads' events, the watcher's.
  auto events = wait_for_events(3);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2].reason, LibraryChangeReason::Watcher);
  EXPECT_EQ(entry_count(), 1u);
  EXPECT_EQ(app_->library.open->library.root, other);
}

}  // namespace
}  // namespace veltro
