/*
 * Drives run_install from download to commit against a local HTTPS server and a temporary folder,
 * then checks the events, the files and the stored installation. The fixture supplies the
 * context's callbacks: blocking starts threads, sink collects events and can cancel, commit swaps
 * the staging folder into place. A test sets what is served with serve, adjusts record_
 * afterwards, since serve rebuilds it, and then calls run, which joins the threads before the test
 * looks at results.
 */
#include "install/exec.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/download/test_server.hpp"
#include "core/install/install_fixture.hpp"
#include "core/temp_dir.hpp"
#include "error/convert.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::exited;
using test::FakeRunner;

// Looks the name up by variant index, so kNames must keep the order of the alternatives in
// InstallEvent. A phase event also carries its phase, for example "phase:extract", which lets
// tests tell phases apart and cancel at one of them.
std::string type_of(const InstallEvent& e) {
  static constexpr const char* kNames[] = {"started",  "phase",           "downloadProgress", "resumed",
                                           "retrying", "verified",        "extractProgress",  "finished"};
  std::string name = kNames[e.v.index()];
  if (const auto* p = std::get_if<InstallEvent::Phase>(&e.v)) name += ":" + std::string(install_phase_json(p->phase));
  return name;
}

// The event types with runs of one type written once.
std::vector<std::string> event_types(const std::vector<InstallEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    std::string t = type_of(e);
    // Only neighbours are merged: three downloadProgress events in a row become one entry, but two
    // different phases in a row stay two, because their names differ. Expectations thus do not
    // depend on how many progress events a transfer yields.
    if (out.empty() || out.back() != t) out.push_back(std::move(t));
  }
  return out;
}

// Compares by the kind the app error ends up with, so a test need not know which InstallError
// alternative carried a cancellation.
std::string app_error_kind(const InstallError& error) {
  return std::string(to_app_error(CoreError{error}).kind());
}

// GoogleTest builds a new fixture for each test, but a loop inside one test keeps its state. Such
// loops have to reset committed_, the cancel token or the folders themselves where a case depends
// on them.
class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = test::program_tar_xz();
    server_.routes().Get("/files/prog", [this](const httplib::Request&, httplib::Response& res) {
      // Counted on the server's side, so a test can tell a reused download from a fetched one.
      ++downloads_;
      res.set_content(served(), "application/octet-stream");
    });
    server_.routes().Get("/files/prog.sig", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // No signature set means the route answers 404, which is how the tests play a missing
      // signature file.
      if (!signature_) {
        res.status = 404;
        return;
      }
      res.set_content(*signature_, "text/plain");
    });
    server_.start();
    log_ = std::make_shared<RequestLog>(dir_.path() / "network-log.json");
    // The clients come from the test server, so the veltro.studio addresses in the record reach
    // the routes registered above.
    ctx_.clients = server_.clients(std::make_shared<const DownloadPolicy>(builtin_download_policy()), log_);
    ctx_.data_dir = dir_.path() / "data";
    ctx_.job_id = "job-1";
    // Each piece of work gets its own thread, kept for joining in TearDown. Destroying a thread
    // that is still joinable would end the whole test program.
    ctx_.blocking = [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      workers_.emplace_back(std::move(work));
    };
    // Cancels from inside the callback, so the cancellation falls at a known point of the run. The
    // event is recorded first and therefore still shows up in events_.
    ctx_.sink = [this](InstallEvent e) {
      events_.push_back(e);
      if (cancel_at_ && type_of(e) == *cancel_at_) ctx_.cancel.cancel();
    };
    // Plays the swap: notes what it was given, then moves the staging folder to the target. The
    // old target goes first, because a folder cannot be renamed onto a non-empty one, and the
    // parent has to exist before the rename. Removing a target that does not exist is no error.
    ctx_.commit = [this](const InstallPlanRecord& plan, const fs::path& staging,
                         const StoredInstallation& installation) -> tl::expected<void, InstallError> {
      committed_staging_ = staging;
      committed_ = installation;
      std::error_code ec;
      fs::remove_all(plan.target_dir, ec);
      fs::create_directories(plan.target_dir.parent_path(), ec);
      fs::rename(staging, plan.target_dir, ec);
      if (ec) return tl::unexpected(InstallError{IoError{IoOp::Rename, staging, os_error_from(ec)}});
      return {};
    };
    record_ = test::program_record(programs(), bytes_);
  }

  void TearDown() override {
    // The threads are taken out under the lock but joined without it. A worker that calls blocking
    // or waits for mutex_ could otherwise never finish while the join waits for it. Since run
    // calls this as well, it may execute several times per test; a later call simply finds an
    // empty list.
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
  }

  std::string served() {
    // Returns a copy made under the lock, so the server's handler keeps no reference to bytes_
    // while a test replaces it.
    std::lock_guard lock(mutex_);
    return bytes_;
  }

  void serve(std::string bytes, ArtifactKind kind, std::string file_name) {
    {
      std::lock_guard lock(mutex_);
      bytes_ = std::move(bytes);
    }
    // Built from bytes_, as the parameter has been moved from. Size and checksum therefore match
    // what the server sends, and earlier changes to record_ are lost, so adjust the record after
    // this call.
    record_ = test::program_record(programs(), bytes_, kind);
    record_.artifact.file_name = std::move(file_name);
  }

  fs::path programs() const { return dir_.path() / "programs"; }
  fs::path staging() const { return programs() / ".staging" / "job-1"; }
  fs::path downloads() const { return ctx_.data_dir / "downloads"; }
  // Depends on the current record_.artifact, so take the path after the artifact has been set up.
  fs::path complete() const { return complete_download_path(downloads(), record_.artifact); }

  // Clears the events of the previous run and joins the workers before returning. committed_ is
  // not cleared: a test that expects no commit after an earlier successful run has to reset it
  // first.
  tl::expected<InstallationView, InstallError> run() {
    events_.clear();
    auto result = run_install(ctx_, record_, staging());
    TearDown();
    return result;
  }

  test::TestHttpsServer server_;
  test::TempDir dir_;
  std::shared_ptr<RequestLog> log_;
  InstallRunContext ctx_;
  InstallPlanRecord record_;
  std::string bytes_;
  std::optional<std::string> signature_;
  std::atomic<int> downloads_{0};
  // Guards bytes_, signature_ and workers_, which the test thread shares with the server's
  // handlers or with the run's callbacks.
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<InstallEvent> events_;
  // A name as type_of gives it, such as "phase:extract"; empty means the run is not cancelled.
  std::optional<std::string> cancel_at_;
  std::optional<StoredInstallation> committed_;
  fs::path committed_staging_;
};

TEST_F(Pipeline, InstallsAnArchiveThroughEveryPhaseAndLeavesNoDownloadBehind) {
  // Both formats must give the same events and files. The second pass installs over the first
  // one's target folder, so it also goes through replacing an existing installation.
  for (const ArtifactKind kind : {ArtifactKind::TarXz, ArtifactKind::Zip}) {
    SCOPED_TRACE(std::string(stored_artifact_kind(kind)));
    serve(kind == ArtifactKind::Zip ? test::program_zip() : test::program_tar_xz(), kind, "prog");
    auto view = run();
    ASSERT_TRUE(view) << install_error_text(view.error());

    EXPECT_EQ(event_types(events_),
              (std::vector<std::string>{"started", "phase:download", "downloadProgress", "phase:verifyChecksum",
                                        "verified", "phase:extract", "extractProgress", "phase:checkContent",
                                        "phase:register", "finished"}));
    EXPECT_EQ(std::get<InstallEvent::Started>(events_.front().v), (InstallEvent::Started{"job-1", record_.artifact.size}));
    // Index 5 is the verified event, as in kNames.
    const auto verified =
        std::find_if(events_.begin(), events_.end(), [](const InstallEvent& e) { return e.v.index() == 5; });
    ASSERT_NE(verified, events_.end());
    EXPECT_EQ(std::get<InstallEvent::Verified>(verified->v), (InstallEvent::Verified{record_.artifact.sha256, false}));
    EXPECT_EQ(std::get<InstallEvent::Finished>(events_.back().v).installation, *view);

    EXPECT_EQ(view->id, "veltro:prog:1.0");
    EXPECT_TRUE(view->launchable);
    // The archive holds prog-1.0/bin/tool; with one leading component stripped it lands at
    // bin/tool below the target.
    EXPECT_EQ(test::read_bytes(record_.target_dir / "bin" / "tool"), "#!/bin/sh\necho tool\n");
    ASSERT_TRUE(committed_);
    EXPECT_EQ(committed_staging_, staging());
    EXPECT_EQ(committed_->kind, "veltro");
    EXPECT_EQ(committed_->launcher, (StoredLauncher{StoredLauncher::Exe{"bin/tool"}}));
    EXPECT_EQ(committed_->artifact, (StoredArtifact{record_.artifact.url, std::string(stored_artifact_kind(kind))}));
    // 7 is the catalog sequence set by program_record; the flag is false because this artifact
    // names no signature.
    EXPECT_EQ(committed_->verified, (StoredVerified{record_.artifact.sha256, 7, false}));
    EXPECT_EQ(committed_->path, record_.target_dir);
    EXPECT_EQ(committed_->programs_root, programs());
    // The folder itself has to remain: is_empty throws for a path that does not exist.
    EXPECT_TRUE(fs::is_empty(downloads())) << test::tree(downloads()).size();
  }
}

TEST_F(Pipeline, ACompleteDownloadIsKeptWithKeepCacheAndReusedWithoutTheNetwork) {
  ctx_.keep_cache = true;
  ASSERT_TRUE(run());
  EXPECT_EQ(test::read_bytes(complete()), bytes_);
  EXPECT_EQ(downloads_.load(), 1);

  // The same record again: the request counter must stay at 1.
  auto again = run();
  ASSERT_TRUE(again) << install_error_text(again.error());
  EXPECT_EQ(downloads_.load(), 1);
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(type_of(events_[1]), "phase:download");
  // A reused file still reports progress, once, with both byte counts at the full size and a rate
  // of 0.
  EXPECT_EQ(std::get<InstallEvent::DownloadProgress>(events_[2].v),
            (InstallEvent::DownloadProgress{record_.artifact.size, record_.artifact.size, 0}));
  EXPECT_EQ(type_of(events_[3]), "phase:verifyChecksum");
}

TEST_F(Pipeline, ACompleteDownloadThatNoLongerMatchesIsDownloadedAgain) {
  ctx_.keep_cache = true;
  fs::create_directories(downloads());
  // A file under the right name with the wrong content must not end the run with a checksum error.
  // It is fetched again within the same run, with one request, and replaced.
  test::write_bytes(complete(), "something else");
  auto view = run();
  ASSERT_TRUE(view) << install_error_text(view.error());
  EXPECT_EQ(downloads_.load(), 1);
  EXPECT_EQ(test::read_bytes(complete()), bytes_);
}

TEST_F(Pipeline, AFolderNamedLikeTheDownloadIsNeverTakenForIt) {
  // A folder occupies the path of the finished file. The run must still ask the server and must
  // not commit; which error it returns is left open.
  fs::create_directories(complete());
  (void)run();
  EXPECT_EQ(downloads_.load(), 1);
  EXPECT_FALSE(committed_);
}

TEST_F(Pipeline, AChecksumTextThatIsNot32BytesStopsBeforeAnyRequest) {
  // Copied, because the loop overwrites the record's checksum.
  const std::string good = record_.artifact.sha256;
  // 63 digits, 65 digits, and 64 characters of which the first is not a hex digit.
  for (const std::string& text : {good.substr(1), good + "0", "g" + good.substr(1)}) {
    record_.artifact.sha256 = text;
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (InstallError{InvalidInput{"sha256", "keine gültige SHA-256"}})) << text;
    // The text is checked after the download phase is announced but before anything is requested,
    // hence these two events and a counter of 0 at the end.
    EXPECT_EQ(event_types(events_), (std::vector<std::string>{"started", "phase:download"}));
  }
  EXPECT_EQ(downloads_.load(), 0);
}

TEST_F(Pipeline, CancellingInEachPhaseEndsTheRunAsCancelledBeforeTheSwap) {
  struct Case {
    const char* at;
    bool completes;
  };
  // Once the register phase is announced, a cancellation no longer stops the run: it commits and
  // succeeds. At the earlier points nothing may be committed.
  for (const Case c : {Case{"phase:download", false}, Case{"phase:verifyChecksum", false}, Case{"verified", false},
                       Case{"phase:extract", false}, Case{"phase:checkContent", false},
                       Case{"phase:register", true}}) {
    SCOPED_TRACE(c.at);
    // A token that was cancelled in the previous case would stop this run at once, so each case
    // gets a new one.
    ctx_.cancel = CancellationToken{};
    cancel_at_ = c.at;
    committed_.reset();
    auto result = run();
    EXPECT_EQ(result.has_value(), c.completes);
    EXPECT_EQ(committed_.has_value(), c.completes);
    if (!result) {
      EXPECT_EQ(app_error_kind(result.error()), "cancelled") << install_error_text(result.error());
    }
    // Keeps leftovers of a cancelled run out of the next case. After a commit the folder has
    // already been moved away, and removing a missing path does nothing.
    fs::remove_all(staging());
  }
}

TEST_F(Pipeline, SignatureFailuresStopOnlyWhenEnforced) {
  struct Case {
    const char* name;
    bool enforce;
    std::optional<std::string> served;  // none: 404
    bool installs;
    bool download_kept;
  };
  // Enforcement decides whether the program installs. The download is dropped only when an
  // enforced signature was fetched and found invalid; when the signature is merely missing, the
  // file stays for a later attempt.
  for (const Case& c : {Case{"missing, not enforced", false, std::nullopt, true, true},
                        Case{"missing, enforced", true, std::nullopt, false, true},
                        Case{"invalid, not enforced", false, "not a signature", true, true},
                        Case{"invalid, enforced", true, "not a signature", false, false}}) {
    SCOPED_TRACE(c.name);
    ctx_.keep_cache = true;
    {
      std::lock_guard lock(mutex_);
      signature_ = c.served;
    }
    record_.artifact.signature =
        SignatureSpec{SignatureType::Minisign, c.enforce, "https://veltro.studio/files/prog.sig", {"no key"}, {}};
    // Removes what an earlier case installed, so each case starts without a target folder.
    fs::remove_all(record_.target_dir);
    auto result = run();
    EXPECT_EQ(result.has_value(), c.installs);
    EXPECT_EQ(fs::exists(complete()), c.download_kept);
    const auto types = event_types(events_);
    // The signature phase is announced once in each case, also when a failure is tolerated.
    EXPECT_EQ(std::count(types.begin(), types.end(), "phase:verifySignature"), 1);
    if (c.installs) {
      const auto verified = std::find_if(events_.begin(), events_.end(),
                                         [](const InstallEvent& e) { return e.v.index() == 5; });
      ASSERT_NE(verified, events_.end());
      // A tolerated failure must not be reported as a checked signature.
      EXPECT_FALSE(std::get<InstallEvent::Verified>(verified->v).signature_checked);
    } else {
      EXPECT_FALSE(fs::exists(staging()));
      EXPECT_TRUE(std::holds_alternative<DownloadError>(result.error().v) ||
                  std::holds_alternative<VerifyError>(result.error().v))
          << install_error_text(result.error());
    }
  }
}

TEST_F(Pipeline, ABrokenArchiveOrAMissingLauncherFailsBeforeTheSwap) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string exe;
    std::size_t variant;
  };
  // Taken from sample errors instead of written as numbers, so the comparison still holds when the
  // alternatives are reordered.
  const auto kArchive = InstallError{ArchiveError{}}.v.index();
  const auto kVerification = InstallError{InstallError::VerificationFailed{}}.v.index();
  // serve computes the checksum from the broken bytes themselves, so that case gets past
  // verification and fails at unpacking. The second archive is intact but has no bin/other, so it
  // fails when the content is checked.
  for (const Case& c : {Case{"broken archive", "not an xz stream at all", "bin/tool", kArchive},
                        Case{"missing launcher", test::program_tar_xz(), "bin/other", kVerification}}) {
    SCOPED_TRACE(c.name);
    serve(c.bytes, ArtifactKind::TarXz, "prog.tar.xz");
    record_.artifact.launch.exe = c.exe;
    committed_.reset();
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().v.index(), c.variant) << install_error_text(result.error());
    EXPECT_FALSE(committed_);
    fs::remove_all(staging());
  }
}

TEST_F(Pipeline, AnAppImageIsCopiedRunnableButNeverWithSpecialModeBits) {
  // The literal is split because a hex escape takes in all hex digits that follow: written in one
  // piece, the E would become part of the escape.
  serve("\x7f" "ELF fake image", ArtifactKind::AppImage, "Prog.AppImage");
  auto view = run();
  ASSERT_TRUE(view) << install_error_text(view.error());
  const fs::path image = record_.target_dir / "Prog.AppImage";
  EXPECT_EQ(test::read_bytes(image), "\x7f" "ELF fake image");
  EXPECT_EQ(test::permission_bits(image), 0755u);
  // The launcher is the image's file name; the record's launch.exe, still "bin/tool" from
  // program_record, plays no part here.
  EXPECT_EQ(committed_->launcher, (StoredLauncher{StoredLauncher::AppImage{"Prog.AppImage", std::nullopt}}));
  EXPECT_EQ(committed_->artifact.kind, "AppImage");
}

TEST_F(Pipeline, ASetupProgramInstallsIntoTheStagingFolder) {
  serve("MZ setup", ArtifactKind::ExeInstaller, "prog-setup.exe");
  record_.artifact.launch.exe = "prog.exe";
  record_.artifact.installer_type = InstallerType::Inno;
  auto runner = std::make_shared<FakeRunner>([](const FakeRunner::Call& call) -> tl::expected<ProcessOutput, IoError> {
    // The Inno folder argument comes last. Cutting the five characters of "/DIR=" leaves the path,
    // where the fake places the program that a real setup would install.
    const std::string dir = call.args.back().substr(std::string("/DIR=").size());
    test::write_bytes(fs::path(dir) / "prog.exe", "MZ");
    return exited(0);
  });
  ctx_.runner = runner;
  auto view = run();
  ASSERT_TRUE(view) << install_error_text(view.error());
  ASSERT_EQ(runner->calls().size(), 1u);
  EXPECT_EQ(runner->calls()[0].program, complete());
  EXPECT_EQ(runner->calls()[0].args.back(), "/DIR=" + staging().string());
  EXPECT_TRUE(fs::is_regular_file(record_.target_dir / "prog.exe"));

  // Without an installer type there are no arguments to choose, so the run is refused before the
  // setup starts: the runner's call count stays at 1.
  record_.artifact.installer_type.reset();
  auto refused = run();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (InstallError{InstallError::VerificationFailed{"installerType fehlt im Katalog"}}));
  EXPECT_EQ(runner->calls().size(), 1u);
}

// The disk-image tools answered by a fake: the image's bundle is "copied" by
// ditto, codesign answers `codesign`, spctl `spctl`.
std::shared_ptr<FakeRunner> disk_image_tools(int codesign, int spctl) {
  // Captures by value, because the lambda outlives this function's parameters.
  return std::make_shared<FakeRunner>([=](const FakeRunner::Call& call) -> tl::expected<ProcessOutput, IoError> {
    const std::string tool = call.program.filename().string();
    if (tool == "hdiutil" && call.args[0] == "attach") {
      // The sixth argument of attach is taken as the mount folder, and the answer names a volume
      // "vol" below it, in the property list form that hdiutil prints.
      return exited(0, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>system-entities</key><array>"
                       "<dict><key>mount-point</key><string>" + call.args[5] + "/vol</string></dict>"
                       "</array></dict></plist>");
    }
    if (tool == "ditto") {
      // ditto's second argument is the destination. The source is not read, so the bundle's
      // content is made up here.
      fs::create_directories(fs::path(call.args[1]) / "Contents" / "MacOS");
      test::write_bytes(fs::path(call.args[1]) / "Contents" / "MacOS" / "Prog", "binary");
      return exited(0);
    }
    if (tool == "codesign") return exited(codesign);
    if (tool == "spctl") return exited(spctl);
    // Other calls, such as hdiutil with a verb other than attach, succeed with no output.
    return exited(0);
  });
}

TEST_F(Pipeline, ADiskImageBundleBecomesTheTargetFolderItselfNeverNestedInIt) {
  serve("disk image", ArtifactKind::Dmg, "Prog.dmg");
  record_.artifact.mac_app_name = "Prog.app";
  record_.artifact.launch.exe = "Prog";
  record_.target_dir = programs() / "Prog.app";
  // codesign accepts and spctl refuses: the app installs and stays launchable, but is marked as
  // not notarized.
  ctx_.runner = disk_image_tools(0, 3);
  auto view = run();
  ASSERT_TRUE(view) << install_error_text(view.error());
  // The commit gets the bundle inside the staging folder, not the staging folder itself. Renaming
  // the latter would give Prog.app/Prog.app.
  EXPECT_EQ(committed_staging_, staging() / "Prog.app");
  EXPECT_TRUE(fs::is_regular_file(record_.target_dir / "Contents" / "MacOS" / "Prog"));
  EXPECT_FALSE(fs::exists(record_.target_dir / "Prog.app"));
  EXPECT_TRUE(committed_->not_notarized);
  EXPECT_TRUE(view->launchable);
  // Moving only the bundle leaves its parent behind, so the run has to remove the staging folder
  // itself, as well as the mount folder.
  EXPECT_FALSE(fs::exists(dmg_mount_dir(programs(), "job-1")));
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(Pipeline, ADiskImageFailsOnARefusedSignatureOrAMissingBundleName) {
  serve("disk image", ArtifactKind::Dmg, "Prog.dmg");
  record_.artifact.mac_app_name = "Prog.app";
  record_.artifact.launch.exe = "Prog";
  // The reverse of the test above: a refusal by codesign ends the run even though spctl would
  // accept.
  ctx_.runner = disk_image_tools(1, 0);
  auto refused = run();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (InstallError{InstallError::VerificationFailed{"Signatur der App ist ungültig (codesign)"}}));
  EXPECT_FALSE(fs::exists(dmg_mount_dir(programs(), "job-1")));

  record_.artifact.mac_app_name.reset();
  auto unnamed = run();
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), (InstallError{InstallError::VerificationFailed{"macAppName fehlt im Katalog"}}));
  // The missing name is noticed only when unpacking starts, after download and checksum.
  EXPECT_EQ(type_of(events_.back()), "phase:extract");
  // Covers both runs, as nothing resets committed_ in between.
  EXPECT_FALSE(committed_);
}

}  // namespace
}  // namespace veltro
