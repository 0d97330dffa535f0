/*
 * Tests the update commands from the check to the restart, with the real Updater working on a fake
 * transport and a fake installer. A check asks make_updater for an Updater, reads the manifest,
 * and leaves its traces in the ShellState (pending_update and the last failure) and in the
 * settings (the time). An install takes the pending update, or checks first when there is none,
 * then downloads, verifies and installs it as a job that reports on the channel. The tests compare
 * the JSON texts the page would get as well as the state left behind.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "commands/update.hpp"
#include "desktop/shell_fakes.hpp"
#include "update_check_task.hpp"
#include "update_fakes.hpp"
#include "updater/check.hpp"
#include "util/fs.hpp"

namespace veltro::shell {
namespace {

using test::FakeInstaller;
using test::FakeTransport;
using test::UpdateSigner;

constexpr const char* kEndpoint = "https://veltro.studio/releases/latest.json";
// Links the two halves of the fake network: publish() writes it into the manifest, and SetUp
// stores the package under it.
constexpr const char* kPackageUrl =
    "https://github.com/veltro-studio/veltro-studio/releases/download/v0.2.0/app";
constexpr const char* kCheckedAt = "2025-04-01T08:00:00Z";
// 50 bytes, served 10 at a time, give five chunks, which the install test counts on.
const std::string kPackage(50, 'P');

// Turns a reply into one comparable text. An unexpected success comes out as "(answered ...)", so
// a test that wants a rejection fails and shows the answer. The error holds either an AppError or
// a plain string.
std::string rejection_json(const commands::Reply& reply) {
  if (reply) return "(answered " + *reply + ")";
  if (const auto* error = std::get_if<AppError>(&reply.error().v)) return serialize_app_error(*error);
  return std::get<std::string>(reply.error().v);
}

// One App with its ShellState, a fake network behind the real updater, a
// fake installer, and the page's channel.
class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
    state_ = std::make_shared<ShellState>(app_);

    // Runs for each check or install that needs an Updater, so a manifest or key changed in a test
    // takes effect at the next call. The public key belongs to signer_, which makes its signatures
    // the valid ones.
    services_.make_updater = [this](const App& app) {
      UpdaterConfig config;
      config.endpoints = {kEndpoint};
      config.public_key = signer_.public_key();
      return Updater::build(config, transport_, app.version, "linux-x86_64", "x86_64");
    };
    // The command owns and destroys the installer it gets. The wrapper passes the calls on to
    // installer_, which the test can still inspect afterwards.
    services_.make_installer =
        [this](const UpdaterConfig&) -> tl::expected<std::unique_ptr<UpdateInstaller>, UpdateError> {
      ++installers_made_;
      return std::make_unique<test::BorrowedInstaller>(installer_);
    };
    services_.now_text = [] { return std::string(kCheckedAt); };
    // Progress messages are limited by this clock. No test here moves now_, so no time passes
    // between two chunks.
    services_.progress_clock = [this] { return now_; };

    transport_->packages[kPackageUrl] = {200, kPackage, kPackage.size(), 10};
  }

  // Puts a manifest for linux-x86_64 on the endpoint. Without a signature the package is signed
  // with the accepted key for this very version; a test passes its own to get a bad one. The
  // doubled braces are fmt's way to write a single one.
  void publish(std::string_view version, std::string signature = {}) {
    if (signature.empty()) signature = signer_.signature_for(kPackage, version);
    transport_->manifests[kEndpoint] = ManifestResponse{
        200,
        fmt::format(R"({{"version":"{}","notes":"Fehler behoben","pub_date":"2025-03-31T10:15:30.25+02:00",)"
                    R"("platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                    version, kPackageUrl, signature)};
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : port_.channel_messages()) texts.push_back(m.message);
    return texts;
  }

  std::optional<std::string> stored_last_check() const {
    return app_->settings.snapshot().updates.last_check_at;
  }

  commands::Reply install() { return commands::app_update_install(*state_, channel_, services_); }

  // Members are initialised in the order they are declared: dir_ has to come before installer_,
  // and port_ before channel_, because their initialisers use them.
  veltro::test::TempDir dir_;
  std::shared_ptr<App> app_;
  std::shared_ptr<ShellState> state_;
  UpdateSigner signer_;
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  FakeInstaller installer_{dir_.path()};
  int installers_made_ = 0;
  UpdateServices services_;
  std::chrono::steady_clock::time_point now_{};
  test::FakePort port_;
  Channel channel_{port_, 3};
};

TEST_F(UpdateFlow, ACheckWithoutUpdateAnswersNullsAndRecordsTheTime) {
  // Status 204 is the endpoint's way to say that there is no update. The pending update set next
  // is there to be dropped.
  transport_->manifests[kEndpoint] = ManifestResponse{204, {}};
  state_->pending_update.set(PendingUpdate{"9.9.9", {}, {}, "u", "s"});

  const auto reply = commands::app_update_check(*state_, services_);
  ASSERT_TRUE(reply) << rejection_json(reply);
  EXPECT_EQ(*reply, R"({"available":false,"currentVersion":"0.1.0","version":null,"date":null,"notes":null,)"
                    R"("checkedAt":"2025-04-01T08:00:00Z"})");
  EXPECT_EQ(stored_last_check(), kCheckedAt);
  // The snapshot alone would only prove the value in memory; the file shows that it was saved.
  const auto file = read_file(app_->settings.path());
  ASSERT_TRUE(file);
  EXPECT_NE(file->find(kCheckedAt), std::string::npos);
  // A check that found nothing drops what an earlier one kept.
  EXPECT_EQ(state_->pending_update.get(), std::nullopt);
}

TEST_F(UpdateFlow, ACheckThatFindsAnUpdateKeepsIt) {
  // The leading "v" is accepted in the manifest but not passed on: the result says 0.2.0.
  publish("v0.2.0");
  auto result = check_for_update(*state_, services_);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->available);
  EXPECT_EQ(result->version, "0.2.0");
  // The published date was 10:15:30.25+02:00. The fraction is cut off, and the offset is kept
  // rather than converted to UTC.
  EXPECT_EQ(result->date, "2025-03-31T10:15:30+02:00");
  EXPECT_EQ(result->notes, "Fehler behoben");
  EXPECT_EQ(result->checked_at, kCheckedAt);
  const auto kept = state_->pending_update.get();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->download_url, kPackageUrl);
}

TEST_F(UpdateFlow, AFailedCheckStoresNothing) {
  state_->pending_update.set(PendingUpdate{"0.5.0", {}, {}, "u", "s"});
  // The manifest is readable and its version is newer than 0.1.0, but it has no entry for this
  // platform, so the check fails instead of finding nothing.
  transport_->manifests[kEndpoint] = ManifestResponse{200, R"({"version":"0.2.0","platforms":{}})"};
  const auto reply = commands::app_update_check(*state_, services_);
  EXPECT_EQ(
      rejection_json(reply),
      R"({"kind":"updateFailed","reason":"the platform `linux-x86_64` was not found in the `platforms` )"
      R"(object of the update manifest"})");
  // With no time stored, a failed check does not put off the next automatic one. The earlier find
  // also stays installable.
  EXPECT_EQ(stored_last_check(), std::nullopt);
  EXPECT_EQ(state_->pending_update.get()->version, "0.5.0");
}

TEST_F(UpdateFlow, TheLastFailedCheckIsKeptWithItsTimeUntilACheckWorks) {
  const auto status = [this] {
    const auto reply = commands::app_update_status(*state_);
    return reply ? *reply : rejection_json(reply);
  };
  EXPECT_EQ(status(), R"({"lastFailure":null})");

  // The check at start, which nobody waits for.
  std::string now = "2025-04-01T08:00:00Z";
  // The text is captured by reference, so assigning to `now` below moves the time that later
  // checks see.
  services_.now_text = [&now] { return now; };
  transport_->manifests[kEndpoint] = ManifestResponse{200, R"({"version":"0.2.0","platforms":{}})"};
  // Weekly with no stored time is due, so run_update_check will call the check.
  ASSERT_TRUE(app_->settings.modify([](Settings& s) -> Result<void> {
    s.updates.frequency = UpdateFrequency::Weekly;
    return {};
  }));
  // The check fails and there is nothing to broadcast, so the run gets by without an emitter.
  EXPECT_TRUE(run_update_check(
      *state_, [this](ShellState& state) { return check_for_update(state, services_); }, nullptr, utc_now()));
  EXPECT_EQ(status(),
            R"({"lastFailure":{"at":"2025-04-01T08:00:00Z","error":{"kind":"updateFailed","reason":"the platform )"
            R"(`linux-x86_64` was not found in the `platforms` object of the update manifest"}}})");

  // A later failure takes its place, also one before any request was made.
  now = "2025-04-01T09:30:00Z";
  auto make_updater = services_.make_updater;
  // Fails while the Updater is being built, before the transport is involved.
  services_.make_updater = [](const App&) -> tl::expected<Updater, UpdateError> {
    return tl::unexpected(update_failed("no endpoints"));
  };
  EXPECT_FALSE(commands::app_update_check(*state_, services_));
  EXPECT_EQ(status(),
            R"({"lastFailure":{"at":"2025-04-01T09:30:00Z","error":{"kind":"updateFailed","reason":"no endpoints"}}})");
  EXPECT_EQ(stored_last_check(), std::nullopt);

  // Puts the working factory back. The 204 that follows finds no update, yet it is a successful
  // check and therefore clears the failure.
  services_.make_updater = make_updater;
  transport_->manifests[kEndpoint] = ManifestResponse{204, {}};
  ASSERT_TRUE(commands::app_update_check(*state_, services_));
  EXPECT_EQ(status(), R"({"lastFailure":null})");
}

// Checks overlap (the one at start, the shell's own, "Jetzt prüfen"): a check
// that started first and ends last must not overwrite the newer outcome. The
// newer check runs inside the older one's start, so it starts later and ends
// first.
TEST_F(UpdateFlow, TheOutcomeOfTheCheckThatStartedLastStands) {
  const auto status = [this] {
    const auto reply = commands::app_update_status(*state_);
    return reply ? *reply : rejection_json(reply);
  };
  // Declared with the type of the services' own factory, so that it and `working` can stand in one
  // conditional expression below.
  const decltype(services_.make_updater) failing = [](const App&) -> tl::expected<Updater, UpdateError> {
    return tl::unexpected(update_failed("no endpoints"));
  };
  const auto working = services_.make_updater;

  struct Case {
    const char* name;
    bool older_works;
    bool newer_works;
    const char* status;
  };
  // In both rows the status belongs to the newer check. In the first, the newer one succeeds
  // inside the older one's start, then the older one fails: the status stays null and the newer
  // find stays. In the second, the newer one fails and the older one then succeeds, but the
  // failure stays on record.
  const Case cases[] = {
      {"an older failure ending late", false, true, R"({"lastFailure":null})"},
      {"an older success ending late", true, false,
       R"({"lastFailure":{"at":"2025-04-01T08:00:00Z","error":{"kind":"updateFailed","reason":"no endpoints"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both steps reset what the previous row left, so that has_value() at the end speaks for this
    // row alone.
    publish("v0.2.0");
    state_->pending_update.clear();
    UpdateServices newer = services_;
    newer.make_updater = c.newer_works ? working : failing;
    UpdateServices older = services_;
    // The older check has already begun when it asks for its Updater. Running the whole newer
    // check here gives the overlap without threads, in the same order each time.
    older.make_updater = [&, c](const App& app) {
      const bool newer_worked = check_for_update(*state_, newer).has_value();
      EXPECT_EQ(newer_worked, c.newer_works);
      return c.older_works ? working(app) : failing(app);
    };
    // The late check still returns its own result to its caller; only the shared state ignores it.
    EXPECT_EQ(check_for_update(*state_, older).has_value(), c.older_works);
    EXPECT_EQ(status(), c.status);
    // Only the newer check's find is kept: an older success that ends late
    // puts nothing in its place.
    EXPECT_EQ(state_->pending_update.get().has_value(), c.newer_works);
  }
}

TEST_F(UpdateFlow, AnUnsavableTimeDoesNotStopTheCheck) {
  // The settings file cannot be written: its folder is a file now.
  std::filesystem::remove_all(app_->paths.config_dir);
  // A plain file now has the folder's name, so no settings file can be created below it.
  ASSERT_TRUE(write_atomic(app_->paths.config_dir, "kein Ordner"));
  transport_->manifests[kEndpoint] = ManifestResponse{204, {}};
  auto result = check_for_update(*state_, services_);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->checked_at, kCheckedAt);
  // A time that could not be saved does not appear in memory either, so the snapshot and the disk
  // agree.
  EXPECT_EQ(stored_last_check(), std::nullopt);
}

TEST_F(UpdateFlow, InstallTakesTheKeptUpdateAndReportsOnTheChannel) {
  publish("0.2.0");
  ASSERT_TRUE(check_for_update(*state_, services_));
  // The baseline for the count after install(): a manifest request made by the install would raise
  // it to two.
  ASSERT_EQ(transport_->fetched().size(), 1u);
  const auto reply = install();

  // Installed, the job finished, then the restart was asked for (the fake's
  // restart fails, which is the only way the command answers).
  EXPECT_EQ(rejection_json(reply), R"j({"kind":"updateFailed","reason":"restart (test)"})j");
  EXPECT_EQ(installers_made_, 1);
  EXPECT_EQ(installer_.installed, std::vector<std::string>{kPackage});
  EXPECT_EQ(installer_.restarts, 1);
  EXPECT_EQ(transport_->fetched().size(), 1u);  // no second manifest request
  EXPECT_EQ(state_->pending_update.get(), std::nullopt);

  // The job's id is generated, so the expected "started" message takes it from the history. That
  // message has no length yet; the 50 bytes are known with the first chunk.
  const auto history = recent_jobs(*app_->jobs);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].info.kind, JobKind::AppUpdate);
  EXPECT_EQ(history[0].info.subject, "Veltro Studio");
  EXPECT_FALSE(history[0].info.cancellable);
  EXPECT_EQ(history[0].outcome, JobOutcome::Succeeded);

  // The clock stands still: the first progress and the installing message
  // pass, the other four chunks are dropped.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                R"({"type":"started","jobId":")" + history[0].info.id + R"(","contentLength":null})",
                R"({"type":"progress","downloadedBytes":10,"contentLength":50})",
                R"({"type":"installing"})",
            }));
}

TEST_F(UpdateFlow, InstallWithoutKeptUpdateChecksFirst) {
  // The same version as the running one is no update. The empty platform list does no harm here,
  // while it makes the check fail when the version is newer.
  transport_->manifests[kEndpoint] = ManifestResponse{200, R"({"version":"0.1.0","platforms":{}})"};
  EXPECT_EQ(rejection_json(install()), R"({"kind":"updateFailed","reason":"Es gibt kein Update"})");
  // The check made on behalf of the install counts like any other, so its time is stored. The
  // refusal comes before a job is started, hence no history and no message.
  EXPECT_EQ(stored_last_check(), kCheckedAt);
  EXPECT_TRUE(recent_jobs(*app_->jobs).empty());
  EXPECT_TRUE(messages().empty());

  // A failing check is passed on as it is.
  transport_->manifests[kEndpoint] =
      tl::unexpected(update_failed("error sending request to veltro.studio: weg"));
  EXPECT_EQ(rejection_json(install()),
            R"({"kind":"updateFailed","reason":"error sending request to veltro.studio: weg"})");
}

TEST_F(UpdateFlow, InstallIsRefusedWhileAnyJobRuns) {
  state_->pending_update.set(PendingUpdate{"0.2.0", {}, {}, kPackageUrl, "s"});
  // Must still be running when install() is called. Its id comes back in the error, so the page
  // can tell which job is in the way.
  auto scan = start_job(app_->jobs, JobKind::LibraryScan, "Bibliothek", "library-scan", true);
  ASSERT_TRUE(scan);
  EXPECT_EQ(rejection_json(install()),
            R"({"kind":"busy","reason":"jobRunning","jobId":")" + scan->id() + "\"}");
  // The refusal has to come before the update is taken out of the state, or a second try would
  // need a new check.
  EXPECT_TRUE(state_->pending_update.get());  // still kept
  EXPECT_TRUE(transport_->fetched().empty());
  EXPECT_TRUE(transport_->downloaded().empty());
  // Ends the job properly before the fixture takes the App down.
  complete_job(std::move(*scan), JobResult{});
}

TEST_F(UpdateFlow, ABadSignatureFailsTheJobAfterTheDownload) {
  const UpdateSigner stranger;
  // Signed for the right package and version, but with a key the Updater does not accept. The
  // check passes all the same, because the signature is verified against the downloaded bytes.
  publish("0.2.0", stranger.signature_for(kPackage, "0.2.0"));
  ASSERT_TRUE(check_for_update(*state_, services_));
  const auto reply = install();
  EXPECT_EQ(rejection_json(reply),
            R"({"kind":"signatureInvalid","subject":"appUpdate","reason":"The signature was created with a )"
            R"(different key than the one provided"})");
  const auto sent = messages();
  ASSERT_FALSE(sent.empty());
  // "installing" is sent before the signature is judged, so it does not mean that something was
  // installed: the installer got nothing.
  EXPECT_EQ(sent.back(), R"({"type":"installing"})");
  EXPECT_TRUE(installer_.installed.empty());
  EXPECT_EQ(installer_.restarts, 0);

  const auto history = recent_jobs(*app_->jobs);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, JobOutcome::Failed);
  ASSERT_TRUE(history[0].error);
  EXPECT_EQ(history[0].error->kind(), "signatureInvalid");

  // The taken update is gone: the next install asks the endpoint again.
  EXPECT_EQ(state_->pending_update.get(), std::nullopt);
  (void)install();
  // One request came from the check, the second from the repeated install. How that install ends
  // does not matter here.
  EXPECT_EQ(transport_->fetched().size(), 2u);
}

TEST(UpdateErrors, BecomeTheTwoAppErrorKinds) {
  EXPECT_EQ(
      serialize_app_error(
          update_error_to_app_error(update_signature_error("The signature verification failed"))),
      R"({"kind":"signatureInvalid","subject":"appUpdate","reason":"The signature verification failed"})");
  EXPECT_EQ(
      serialize_app_error(update_error_to_app_error(update_failed("no update endpoints are configured"))),
      R"({"kind":"updateFailed","reason":"no update endpoints are configured"})");

  // Known codes are followed by their reason phrase. 599 has none, so the number stands alone,
  // with no blank after it. The backticks belong to the text.
  const std::pair<std::uint16_t, const char*> statuses[] = {
      {404, "`Download request failed with status: 404 Not Found`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {429, "`Download request failed with status: 429 Too Many Requests`"},
      {599, "`Download request failed with status: 599`"},
  };
  for (const auto& [status, text] : statuses) EXPECT_EQ(download_status_text(status), text);

  // A status error does not mention the host, although it carries one; a refused host is named,
  // since it is the reason.
  EXPECT_EQ(update_network_error_text(DownloadError{DownloadError::Http{"github.com", 403}}),
            "`Download request failed with status: 403 Forbidden`");
  EXPECT_EQ(update_network_error_text(DownloadError{DownloadError::HostNotAllowed{"evil.example"}}),
            "the host `evil.example` is not on the list of allowed download hosts");
}

// The key a state names is the one packages must be signed with; the rest
// of the built-in configuration stays. Without one the built-in key holds.
TEST_F(UpdateFlow, TheStateKeyReplacesOnlyTheBuiltInKey) {
  const UpdaterConfig builtin = builtin_updater_config();
  auto plain = default_update_services(*state_).make_updater(*app_);
  ASSERT_TRUE(plain) << plain.error().message;
  // Compares the whole configuration, not just the key, so a change to the endpoints would show as
  // well.
  EXPECT_EQ(plain->config(), builtin);

  // The services are made anew after each change of the key, so each Updater is built with the key
  // set just before.
  state_->update_public_key = signer_.public_key();
  auto keyed = default_update_services(*state_).make_updater(*app_);
  ASSERT_TRUE(keyed) << keyed.error().message;
  // The built-in configuration with one field changed: a difference in another field fails the
  // comparison.
  UpdaterConfig expected = builtin;
  expected.public_key = signer_.public_key();
  EXPECT_EQ(keyed->config(), expected);

  // A key that does not decode is refused when the updater is built.
  state_->update_public_key = "bm90IGEga2V5";
  auto broken = default_update_services(*state_).make_updater(*app_);
  ASSERT_FALSE(broken);
  // The bad key shows up as a signature error from make_updater, before a manifest is requested.
  EXPECT_EQ(broken.error().kind, UpdateError::Kind::Signature);
}

}  // namespace
}  // namespace veltro::shell
