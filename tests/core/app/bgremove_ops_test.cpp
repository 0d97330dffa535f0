/*
 * Runs the background removal on small generated pictures and checks the cut-out file, the
 * messages, the job record and the errors, then the saving into the library, the reading of
 * requests and the file names. A picture is registered as a file handle, a request names that
 * handle, and a run returns a new handle for the result in the cache folder. The BgRemoveRun
 * fixture opens a test app and collects the messages as JSON text. Its runner works on the calling
 * thread, so everything can be inspected as soon as run() returns.
 */
#include "app/bgremove_ops.hpp"

#include <gtest/gtest.h>

#include "../../desktop/test_app.hpp"
#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"
#include "error/convert.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Runs the work on the calling thread, as a pool that never fails.
tl::expected<void, std::string> inline_runner(std::function<void()> work) {
  // The work is finished before the runner returns, so the tests need neither waiting nor a lock
  // around the collected messages.
  work();
  return {};
}

// Gives an opaque white picture whose middle third in both directions has its red channel set to
// 0. At 30 by 30 that is the square from 10 to 19, so corners and border stay white and can serve
// as the background to remove.
std::vector<std::uint8_t> logo(std::uint32_t w, std::uint32_t h) {
  // Widening w first keeps the whole product out of 32-bit arithmetic.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  for (std::uint32_t y = h / 3; y < h * 2 / 3; ++y) {
    for (std::uint32_t x = w / 3; x < w * 2 / 3; ++x) rgba[(std::size_t{y} * w + x) * 4] = 0;
  }
  return rgba;
}

class BgRemoveRun : public ::testing::Test {
 protected:
  BgRemoveRun() : app_(test::open_test_app(dir_)) {}

  // Writes the picture to disk before registering it and returns the handle's info, whose id is
  // what requests refer to.
  FileHandleInfo image(const std::string& name) {
    const fs::path path = dir_.path() / name;
    test::write_rgba_png(path, 30, 30, logo(30, 30));
    auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
    EXPECT_TRUE(info);
    return *info;
  }

  // The sample stays at the request's default, which the name checked in the first test shows to
  // be Corners. The default tolerance of 24 enters that name too.
  static BgRemoveRunReq colour_key(const std::string& handle_id, double tolerance = 24) {
    BgRemoveRunReq req;
    req.handle_id = handle_id;
    req.method.kind = BgRemoveMethod::Kind::ColorKey;
    req.method.tolerance = tolerance;
    return req;
  }

  tl::expected<FileHandleInfo, AppError> run(const BgRemoveRunReq& req) {
    // Events are turned into text as they arrive, so tests compare both their order and their
    // exact JSON form.
    return run_bgremove(
        *app_, req, [this](const BgRemoveEvent& e) { messages_.push_back(bgremove_event_json(e)); },
        inline_runner, slots_);
  }

  // Must stay above app_: members are initialised in the order of declaration, and the app is
  // opened inside this folder.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  CutoutSlots slots_{2};
  std::vector<std::string> messages_;
};

TEST_F(BgRemoveRun, CutsOutIntoTheCacheFolderWithFiveMessagesAndASucceededJob) {
  const FileHandleInfo source = image("logo.final.png");
  auto result = run(colour_key(source.id));
  ASSERT_TRUE(result) << result.error().kind();

  // Only the last extension is dropped, so "logo.final" keeps its dot. The hash covers handle,
  // tolerance and sample, which ties the name to the settings of the run.
  const std::string name = "logo.final-freigestellt-" + short_hash(source.id + "|24|Corners") + ".png";
  EXPECT_EQ(result->name, name);
  EXPECT_EQ(result->source, FileSource::Export);
  EXPECT_EQ(lookup_file_handle(app_->file_handles, result->id), dir_.path() / "cache" / "bgremove" / name);
  ASSERT_EQ(messages_.size(), 5u);
  EXPECT_EQ(messages_[0],
            R"({"type":"started","jobId":")" + recent_jobs(*app_->jobs).front().info.id + R"("})");
  EXPECT_EQ(messages_[1], R"({"type":"stage","stage":"load"})");
  EXPECT_EQ(messages_[2], R"({"type":"stage","stage":"compose"})");
  EXPECT_EQ(messages_[3], R"({"type":"stage","stage":"encode"})");
  // The white surroundings go and the square in the middle stays, hence "part" and not "all".
  EXPECT_EQ(messages_[4], R"({"type":"finished","removed":"part"})");

  const auto history = recent_jobs(*app_->jobs);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].info.kind, JobKind::BgremoveRun);
  EXPECT_EQ(history[0].info.subject, "logo.final.png");
  EXPECT_EQ(history[0].outcome, JobOutcome::Succeeded);
  // The history holds the same file info that the caller received, including its handle id.
  EXPECT_EQ(history[0].result, (JobResult{JobResult::File{*result}}));

  // Same settings: the same path again; another tolerance: a second file beside it.
  auto again = run(colour_key(source.id));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name, name);
  // The path is the same as before, but each run registers its result anew and so gives another
  // handle id.
  EXPECT_NE(again->id, result->id);
  auto other = run(colour_key(source.id, 25));
  ASSERT_TRUE(other);
  EXPECT_NE(other->name, name);
  // The run with tolerance 25 wrote beside the first file and did not remove it.
  EXPECT_TRUE(fs::exists(dir_.path() / "cache" / "bgremove" / name));
}

TEST_F(BgRemoveRun, TheFinishedMessageSaysWhenNothingOfThePictureStays) {
  const fs::path path = dir_.path() / "weiss.png";
  // Every byte is 255, so the whole picture matches the colour of its own corners and nothing is
  // left after the cut.
  test::write_rgba_png(path, 20, 20, std::vector<std::uint8_t>(20 * 20 * 4, 255));
  auto white = register_file_handle(app_->file_handles, path, FileSource::Dialog);
  ASSERT_TRUE(white);
  auto result = run(colour_key(white->id));
  ASSERT_TRUE(result) << result.error().kind();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), R"({"type":"finished","removed":"all"})");
}

// Both requests are well formed but point to something the app does not have: a model in one case,
// a file handle in the other.
TEST_F(BgRemoveRun, RefusesBeforeAnyJobOrMessage) {
  BgRemoveRunReq model;
  model.handle_id = image("a.png").id;
  model.method.kind = BgRemoveMethod::Kind::Model;
  model.method.model_id = "u2net";
  const struct {
    BgRemoveRunReq req;
    AppError expected;
  } cases[] = {
      {model, AppError{AppError::NotFound{EntityKind::Artifact, "model"}}},
      {colour_key("h-unbekannt"), AppError{AppError::NotFound{EntityKind::FileHandle, "h-unbekannt"}}},
  };
  for (const auto& c : cases) {
    auto result = run(c.req);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
  // Looked at after both cases, so neither refusal may have sent a message or left a job, whether
  // running or finished.
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(recent_jobs(*app_->jobs).empty());
  EXPECT_TRUE(active_jobs(*app_->jobs).empty());
}

// A picture that cannot be processed is still a successful answer, with the reason in "refusal".
// Only an unknown handle is an error, and no case may create a job.
TEST_F(BgRemoveRun, TheCheckAnswersForTheHandlesPictureWithoutAJob) {
  const fs::path cmyk = dir_.path() / "druck.jpg";
  test::JpegSpec spec;
  // Four components make this a CMYK picture, the reason expected in its answer.
  spec.components = 4;
  test::write_jpeg(cmyk, spec);
  auto cmyk_handle = register_file_handle(app_->file_handles, cmyk, FileSource::Drop);
  ASSERT_TRUE(cmyk_handle);
  const fs::path floats = dir_.path() / "hdr.tif";
  test::write_tiff(floats, test::tiff_kind(30, 20, 2, 32, 3));  // RGB, 32-bit floats
  auto floats_handle = register_file_handle(app_->file_handles, floats, FileSource::Drop);
  ASSERT_TRUE(floats_handle);
  const struct {
    std::string handle_id;
    std::string answer;
  } cases[] = {{image("a.png").id, R"({"refusal":null})"},
               {cmyk_handle->id, R"({"refusal":"cmyk"})"},
               {floats_handle->id, R"({"refusal":"unsupported"})"}};
  for (const auto& c : cases) {
    auto checked = check_bgremove_source(*app_, c.handle_id);
    ASSERT_TRUE(checked) << c.answer;
    EXPECT_EQ(road_check_json(*checked), c.answer);
  }
  auto unknown = check_bgremove_source(*app_, "h-unbekannt");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(to_app_error(unknown.error()), (AppError{AppError::NotFound{EntityKind::FileHandle, "h-unbekannt"}}));
  EXPECT_TRUE(recent_jobs(*app_->jobs).empty());
  EXPECT_TRUE(active_jobs(*app_->jobs).empty());
}

TEST_F(BgRemoveRun, ASecondRunOfTheSameHandleIsBusyWhileTheFirstRuns) {
  const FileHandleInfo source = image("a.png");
  // Occupies the key that a run of this handle uses, "bgremove:" and the handle id, without doing
  // any work. The real run then meets a job that is still active.
  auto first = start_job(app_->jobs, JobKind::BgremoveRun, "a.png", "bgremove:" + source.id, true);
  ASSERT_TRUE(first);
  auto second = run(colour_key(source.id));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), "busy");
  // The error carries the id of the job that is in the way, so a caller can tell which one it is.
  EXPECT_NE(app_error_to_value(second.error()).dump().find(first->id()), std::string::npos);
  EXPECT_EQ(active_jobs(*app_->jobs).size(), 1u) << "the first run is left alone";
}

TEST_F(BgRemoveRun, ACancelledRunIsRecordedCancelledWithoutFinishedOrFile) {
  const FileHandleInfo source = image("a.png");
  // Cancels the active jobs just before the work starts. This works because the job is already
  // registered when the runner is called, and the work then finds the cancellation waiting.
  const auto cancelling = [this](std::function<void()> work) -> tl::expected<void, std::string> {
    for (const JobInfo& job : active_jobs(*app_->jobs)) job_cancel(*app_->jobs, job.id);
    work();
    return {};
  };
  auto result = run_bgremove(
      *app_, colour_key(source.id),
      [this](const BgRemoveEvent& e) { messages_.push_back(bgremove_event_json(e)); }, cancelling, slots_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), "cancelled");
  const auto history = recent_jobs(*app_->jobs);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, JobOutcome::Cancelled);
  for (const std::string& m : messages_) EXPECT_EQ(m.find("finished"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "cache") || !fs::exists(dir_.path() / "cache" / "bgremove") ||
              fs::is_empty(dir_.path() / "cache" / "bgremove"));
}

TEST_F(BgRemoveRun, AFailedWorkerIsInternalAndTheJobEndsFailed) {
  const FileHandleInfo source = image("a.png");
  // Reports an error without ever calling the work. The run must turn this into an internal error
  // and still end its job, since otherwise the handle would stay busy.
  const auto broken = [](std::function<void()>) -> tl::expected<void, std::string> {
    return tl::unexpected(std::string("weg"));
  };
  auto result = run_bgremove(*app_, colour_key(source.id), nullptr, broken, slots_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), "internal");
  EXPECT_NE(app_error_to_value(result.error()).dump().find("Arbeitsthread abgebrochen: weg"),
            std::string::npos);
  const auto history = recent_jobs(*app_->jobs);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, JobOutcome::Failed);
}

// Saving copies the finished cut-out and computes nothing again: the bytes in the library must
// equal those in the cache.
TEST_F(BgRemoveRun, SavesTheCutoutAsTheRunWroteItIntoTheLibraryExportFolder) {
  const FileHandleInfo source = image("logo.png");
  auto result = run(colour_key(source.id));
  ASSERT_TRUE(result);
  const fs::path cutout = *lookup_file_handle(app_->file_handles, result->id);

  // No library folder is set at this point, so saving is refused. The same handle works once the
  // settings name one.
  auto unset = save_cutout(*app_, result->id);
  ASSERT_FALSE(unset);
  EXPECT_EQ(to_app_error(unset.error()).kind(), "libraryNotConfigured");

  const fs::path root = dir_.path() / "Bibliothek";
  fs::create_directories(root / ".veltro");  // a library holds its own folder
  ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = root.string();
    return {};
  }));
  auto first = save_cutout(*app_, result->id);
  auto second = save_cutout(*app_, result->id);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->source, FileSource::Export);
  EXPECT_EQ(first->name, result->name);
  const fs::path saved = root / "Export" / result->name;
  EXPECT_EQ(lookup_file_handle(app_->file_handles, first->id), saved);
  EXPECT_EQ(test::read_file_bytes(saved), test::read_file_bytes(cutout));
  // A second save does not overwrite the first. It puts a number before the extension, so "x.png"
  // is followed by "x (2).png".
  EXPECT_EQ(second->name, fs::path(result->name).stem().string() + " (2).png");

  // Only results of a run: never the source, never an unknown handle.
  const struct {
    std::string handle_id;
    const char* kind;
  } refused[] = {{source.id, "invalidInput"}, {"h-unbekannt", "notFound"}};
  // The source handle exists but is no result of a run, which makes it invalid input; the unknown
  // id is simply not found.
  for (const auto& r : refused) {
    auto answer = save_cutout(*app_, r.handle_id);
    ASSERT_FALSE(answer) << r.handle_id;
    EXPECT_EQ(to_app_error(answer.error()).kind(), r.kind) << r.handle_id;
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "Export")) ++files;
  // Two saves succeeded and the refused ones added nothing, nor did any temporary file stay
  // behind.
  EXPECT_EQ(files, 2u);
}

// Uses its own folder instead of the fixture, because the old file has to exist before the app
// opens and the fixture opens it in its constructor.
TEST(BgRemoveOpening, OpeningTheAppPrunesCutoutsOfEarlierRuns) {
  test::TempDir dir;
  const fs::path stale = dir.path() / "cache" / "bgremove" / "alt-freigestellt-0123456789ab.png";
  fs::create_directories(stale.parent_path());
  test::write_file_bytes(stale, "x");
  const auto app = test::open_test_app(dir);
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(fs::exists(stale));
}

// The second request names the kind last and carries a modelId of the wrong type. It is accepted,
// so the order of fields is free and a field of the other variant is not checked. The refused ones
// lack a tolerance, refineEdges, the kind or the handle, or use an unknown word for sample or
// kind.
TEST(BgRemoveRequest, ReadsBothVariantsAndRefusesMissingOrWrongFields) {
  const struct {
    const char* json;
    bool ok;
  } cases[] = {
      {R"({"handleId":"h","method":{"kind":"colorKey","sample":"border","tolerance":12.5}})", true},
      {R"({"handleId":"h","method":{"tolerance":3,"sample":"corners","kind":"colorKey","modelId":7}})", true},
      {R"({"handleId":"h","method":{"kind":"model","modelId":"m","refineEdges":true}})", true},
      {R"({"handleId":"h","method":{"kind":"colorKey","sample":"corners"}})", false},
      {R"({"handleId":"h","method":{"kind":"colorKey","sample":"ecken","tolerance":1}})", false},
      {R"({"handleId":"h","method":{"kind":"model","modelId":"m"}})", false},
      {R"({"handleId":"h","method":{"kind":"magic"}})", false},
      {R"({"handleId":"h","method":{"sample":"corners","tolerance":1}})", false},
      {R"({"method":{"kind":"colorKey","sample":"corners","tolerance":1}})", false},
  };
  for (const auto& c : cases) {
    auto req = json::read_document(c.json, read_bgremove_run_req);
    EXPECT_EQ(static_cast<bool>(req), c.ok) << c.json;
  }
  // The checks below pick the first two requests by position, so new cases belong after them.
  auto border = json::read_document(cases[0].json, read_bgremove_run_req);
  ASSERT_TRUE(border);
  EXPECT_EQ(border->method.sample, ColorKeySample::Border);
  EXPECT_EQ(border->method.tolerance, 12.5);
  auto reordered = json::read_document(cases[1].json, read_bgremove_run_req);
  ASSERT_TRUE(reordered);
  EXPECT_EQ(reordered->method.kind, BgRemoveMethod::Kind::ColorKey);
  EXPECT_EQ(reordered->method.tolerance, 3);
}

// Numbers enter the hash without padding, 24 as "24" and 0.5 as "0.5". Another way of writing them
// would change the file name for the same settings.
TEST(BgRemoveNames, HashesHandleToleranceAndSampleInTheirShortestForm) {
  EXPECT_EQ(cutout_file_name("motiv", "h1", 0.5, ColorKeySample::Border),
            "motiv-freigestellt-" + short_hash("h1|0.5|Border") + ".png");
  EXPECT_EQ(cutout_file_name("motiv", "h1", 24, ColorKeySample::Corners),
            "motiv-freigestellt-" + short_hash("h1|24|Corners") + ".png");
}

}  // namespace
}  // namespace veltro
