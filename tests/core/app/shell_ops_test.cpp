/*
 * Follows a reveal request from its JSON text to the call that would reach the system's file
 * manager. The fixture's outcome() parses the text, runs reveal() against a test app and turns the
 * result into a short string. An opener that only records takes the place of the file manager, so
 * a test compares both the string and the recorded calls. Tests put their handles, installations
 * or projects into the app first, because requests name them by id.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "app/project_ops.hpp"
#include "app/shell_ops.hpp"
#include "core/temp_dir.hpp"
#include "desktop/test_app.hpp"
#include "util/fs.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Records each request as "open {path}" or "reveal {path}".
class RecordingOpener final : public SystemOpener {
 public:
  tl::expected<void, std::string> open_url(const std::string& url) override { return record("url " + url); }
  tl::expected<void, std::string> open_folder(const fs::path& folder) override {
    return record("open " + folder.string());
  }
  tl::expected<void, std::string> reveal_item(const fs::path& item) override {
    return record("reveal " + item.string());
  }
  // Holds the requests in the order they came; an empty list proves that a request was turned down
  // before the opener was reached.
  std::vector<std::string> calls;
  // While this is set, every request fails with this text.
  std::optional<std::string> failure;

 private:
  // The call is stored before failure is looked at, so a request that fails is recorded as well.
  tl::expected<void, std::string> record(std::string call) {
    calls.push_back(std::move(call));
    if (failure) return tl::unexpected(*failure);
    return {};
  }
};

class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOpenParams p = test::test_app_params(dir_.path());
    // The fixed-folder test needs at least one setup pack and asserts that this directory provides
    // one.
    p.assets_dir = VELTRO_PACKS_SOURCE_DIR;
    app_ = test::open_test_app(std::move(p));
    // A fatal assertion works here but not in a constructor, and when it fails in SetUp the test
    // body is not run.
    ASSERT_NE(app_, nullptr);
  }

  // A text that cannot be read is a mistake in the test, not a result to compare. ASSERT macros
  // need a void function, so the failure is added by hand; the success returned afterwards does
  // not hide it.
  tl::expected<void, AppError> reveal_json(std::string_view json) {
    auto req = json::read_document(json, read_reveal_req);
    if (!req) {
      ADD_FAILURE() << json << ": " << req.error().text();
      return {};
    }
    return reveal(*app_, *req, opener_);
  }

  // "kind entity id" of a rejection, or "ok".
  std::string outcome(std::string_view json) {
    auto shown = reveal_json(json);
    if (shown) return "ok";
    const auto& e = shown.error();
    // Only errors whose details matter to a test are spelled out. Any other error is reduced to
    // its kind at the end.
    if (const auto* nf = std::get_if<AppError::NotFound>(&e.v)) {
      return "notFound " + std::string(json_name(nf->entity)) + " " + nf->id;
    }
    if (std::holds_alternative<AppError::LibraryNotConfigured>(e.v)) return "libraryNotConfigured";
    if (const auto* internal = std::get_if<AppError::Internal>(&e.v)) return "internal " + internal->message;
    return std::string(e.kind());
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
  // The framework builds a new fixture for each test, so the recorded calls start empty.
  RecordingOpener opener_;
};

TEST_F(Reveal, FixedFoldersAreCreatedAndOpened) {
  // Without this check, finding the folder at the end would not prove that the request created it.
  ASSERT_FALSE(fs::exists(app_->setup_dir / "backups"));
  ASSERT_FALSE(app_->setup_packs->packs.empty());
  const std::string pack = app_->setup_packs->packs.front().id;
  // The folder is removed so that the logs request has to create it again.
  fs::remove_all(app_->paths.logs_dir);
  EXPECT_EQ(outcome(R"({"target":{"kind":"logs"}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"printProfiles"}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"setupBackups","packId":")" + pack + R"("}})"), "ok");
  // The pack id must be known, yet it does not appear in the path: the folder opened is the one
  // backups folder under setup_dir.
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"open " + app_->paths.logs_dir.string(),
                                                      "open " + (app_->paths.data_dir / "catalog").string(),
                                                      "open " + (app_->setup_dir / "backups").string()}));
  EXPECT_TRUE(fs::is_directory(app_->paths.logs_dir));
  EXPECT_TRUE(fs::is_directory(app_->setup_dir / "backups"));
}

TEST_F(Reveal, UnknownIdsAreNotFoundAndNothingIsShown) {
  EXPECT_EQ(outcome(R"({"target":{"kind":"setupBackups","packId":"gibt-es-nicht"}})"),
            "notFound setupPack gibt-es-nicht");
  EXPECT_EQ(outcome(R"({"target":{"kind":"fileHandle","handleId":"h-1"}})"), "notFound fileHandle h-1");
  EXPECT_EQ(outcome(R"({"target":{"kind":"installation","installationId":"veltro:x:1"}})"),
            "notFound installation veltro:x:1");
  // The fixture sets up no library, so both library requests end with the same error, whatever
  // entry id the second one names.
  EXPECT_EQ(outcome(R"({"target":{"kind":"libraryRoot"}})"), "libraryNotConfigured");
  EXPECT_EQ(outcome(R"({"target":{"kind":"libraryEntry","entryId":"e"}})"), "libraryNotConfigured");
  EXPECT_TRUE(opener_.calls.empty());
}

TEST_F(Reveal, FilesAreRevealedAndFoldersThroughLinksOpened) {
  const fs::path png = dir_.path() / "export" / "bild.png";
  ASSERT_TRUE(write_atomic(png, "png"));
  auto handle = register_file_handle(app_->file_handles, png, FileSource::Export);
  ASSERT_TRUE(handle);
  // The link leads to a folder, so it is opened and not revealed, and the path passed on is that
  // of the link, not of its target.
  fs::create_symlink(dir_.path() / "export", dir_.path() / "verweis");
  auto linked = register_file_handle(app_->file_handles, dir_.path() / "verweis", FileSource::Dialog);
  ASSERT_TRUE(linked);
  EXPECT_EQ(outcome(R"({"target":{"kind":"fileHandle","handleId":")" + handle->id + R"("}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"fileHandle","handleId":")" + linked->id + R"("}})"), "ok");
  EXPECT_EQ(opener_.calls,
            (std::vector<std::string>{"reveal " + png.string(), "open " + (dir_.path() / "verweis").string()}));
}

TEST_F(Reveal, InstallationsByStoredPathOrExpandedLocation) {
  const fs::path own = dir_.path() / "programs" / "krita";
  // A stored installation carries its own path, while the detected ones below have only a location
  // text. This test creates neither program on disk, and both are still passed to the opener.
  ASSERT_TRUE(app_->state.update([&](PersistedState& s) {
    StoredInstallation installation;
    installation.id = "veltro:krita:5.2.0";
    installation.program_id = "krita";
    installation.version = "5.2.0";
    installation.kind = "veltro";
    installation.path = own;
    s.installations.push_back(installation);
  }));
  InstallationView detected;
  detected.id = "system:krita:1";
  detected.program_id = "krita";
  // The ~ has to expand to the home of the test app, which is the temporary directory, as the
  // expected path below shows.
  detected.location = "~/Apps/krita.AppImage";
  InstallationView flatpak;
  flatpak.id = "flatpak:krita";
  flatpak.program_id = "krita";
  // This is a Flatpak application id and not a path, so there is nothing to show in a file manager
  // and the answer is notFound.
  flatpak.location = "org.kde.krita";
  app_->detected_views.replace({detected, flatpak});

  EXPECT_EQ(outcome(R"({"target":{"kind":"installation","installationId":"veltro:krita:5.2.0"}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"installation","installationId":"system:krita:1"}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"installation","installationId":"flatpak:krita"}})"),
            "notFound installation flatpak:krita");
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"reveal " + own.string(),
                                                      "reveal " + (dir_.path() / "Apps/krita.AppImage").string()}));
}

// The system's text (often English) goes to the log with the id the error
// carries, so the page can say it in its own words.
TEST_F(Reveal, OpenerFailureIsInternalWithItsTextAndLogged) {
  const fs::path png = dir_.path() / "a.png";
  ASSERT_TRUE(write_atomic(png, "png"));
  auto handle = register_file_handle(app_->file_handles, png, FileSource::Export);
  ASSERT_TRUE(handle);
  opener_.failure = "Failed to execute child process \"xdg-open\"";
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  // Only level and message are printed. A time stamp would make the exact comparison below
  // impossible.
  sink->set_pattern("%l %v");
  // The default logger belongs to the whole process. It is put back right after the request and
  // before the first assertion, since a failing ASSERT leaves the test at once and later tests
  // would then log into this sink.
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("reveal-test", sink));
  auto shown = reveal_json(R"({"target":{"kind":"fileHandle","handleId":")" + handle->id + R"("}})");
  spdlog::set_default_logger(previous);
  ASSERT_FALSE(shown);
  const auto* internal = std::get_if<AppError::Internal>(&shown.error().v);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->message, "Im Dateimanager nicht gezeigt: Failed to execute child process \"xdg-open\"");
  EXPECT_EQ(internal->correlation_id.size(), 36u);
  const auto lines = sink->last_formatted();
  // One failure gives exactly one log line, and that line repeats the id from the error, so the
  // two can be matched.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "warning " + internal->message + " correlation_id=" + internal->correlation_id + "\n");
}

TEST_F(Reveal, ProjectsAndTheirFiles) {
  auto created = create_project(*app_, ProjectCreateReq{"Sommer", std::nullopt});
  ASSERT_TRUE(created) << core_error_text(created.error());
  // The folder is looked up through the app, because the test needs its path to place a file there
  // and to compare the calls.
  auto project = find_project(*app_, created->id);
  ASSERT_TRUE(project);
  ASSERT_TRUE(write_atomic(project->folder / "motiv.png", "png"));
  const std::string id = created->id;
  EXPECT_EQ(outcome(R"({"target":{"kind":"project","projectId":")" + id + R"("}})"), "ok");
  EXPECT_EQ(outcome(R"({"target":{"kind":"projectFile","projectId":")" + id + R"(","relPath":"motiv.png"}})"), "ok");
  // "../x" would leave the project folder. rfind with position 0 looks only at the start of the
  // string, so this demands some error without fixing which one.
  EXPECT_EQ(outcome(R"({"target":{"kind":"projectFile","projectId":")" + id + R"(","relPath":"../x"}})").rfind("ok", 0),
            std::string::npos);
  EXPECT_EQ(outcome(R"({"target":{"kind":"project","projectId":"fehlt"}})").rfind("notFound project", 0), 0u);
  // Just two calls are recorded, so neither the path outside the project nor the unknown project
  // reached the opener.
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"open " + project->folder.string(),
                                                      "reveal " + (project->folder / "motiv.png").string()}));
}

TEST_F(Reveal, AProjectWhoseFolderWasDeletedIsNotFoundAndTheFileManagerIsNotAsked) {
  auto created = create_project(*app_, ProjectCreateReq{"Herbst", std::nullopt});
  ASSERT_TRUE(created) << core_error_text(created.error());
  auto project = find_project(*app_, created->id);
  ASSERT_TRUE(project);
  // The folder goes away behind the app's back, as if the user had deleted it.
  fs::remove_all(project->folder);
  // Still listed, as a remembered project whose folder is gone.
  auto listed = find_project(*app_, created->id);
  ASSERT_TRUE(listed);
  ASSERT_TRUE(listed->summary.missing);
  const std::string id = created->id;
  EXPECT_EQ(outcome(R"({"target":{"kind":"project","projectId":")" + id + R"("}})"), "notFound project " + id);
  // For a file request, too, the error names the project and not the file, because the project's
  // folder is what is gone.
  EXPECT_EQ(outcome(R"({"target":{"kind":"projectFile","projectId":")" + id + R"(","relPath":"a.png"}})"),
            "notFound project " + id);
  EXPECT_TRUE(opener_.calls.empty());
}

// Unknown extra members are accepted and the order of members is free. A missing id or path, an
// unknown kind, a repeated key, and a target that is absent or not an object are all refused.
TEST(RevealRequest, ShapesAreReadStrictly) {
  struct Case {
    const char* json;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"target":{"kind":"logs"}})", true},
           {R"({"target":{"kind":"libraryRoot","extra":1}})", true},
           {R"({"target":{"relPath":"a.png","projectId":"p","kind":"projectFile"}})", true},
           {R"({"target":{"kind":"projectFile","projectId":"p"}})", false},
           {R"({"target":{"kind":"installation"}})", false},
           {R"({"target":{"kind":"folder","path":"/etc"}})", false},
           {R"({"target":{"kind":"logs","kind":"logs"}})", false},
           {R"({"target":"logs"})", false},
           {R"({})", false},
       }) {
    EXPECT_EQ(json::read_document(c.json, read_reveal_req).has_value(), c.ok) << c.json;
  }
}

}  // namespace
}  // namespace veltro
