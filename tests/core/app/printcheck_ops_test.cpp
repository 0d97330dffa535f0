/*
 * Tests the check, the plan and the export of a print image against an App opened on a temporary
 * folder, with image files the tests write themselves. The check loads the picture and leaves it
 * in the App's cache; the plan answers from there, and a file rewritten since its check is refused
 * by plan and export until it is checked again. The fixture's services run blocking work inline
 * and count it, so the counter tells whether a call had to touch the pixels or was answered
 * without. That counter runs on through a test, which is why tests take a difference or set it to
 * zero before the stretch they measure.
 */
#include "app/printcheck_ops.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "../../desktop/test_app.hpp"
#include "core/printcheck/image_writers.hpp"
#include "core/jobs/job_test_support.hpp"
#include "core/printcheck/print_fixtures.hpp"

namespace veltro {
namespace {

// Runs blocking work inline and counts the runs; the analysis runs once per
// call, a load once per miss.
class PrintOpsTest : public ::testing::Test {
 protected:
  PrintOpsTest() : app_(test::open_test_app(dir_)) {}

  // Writes a fully opaque white PNG, 30 px high and `w` px wide, and returns the id of its file
  // handle. Tests that rewrite the file later keep using this id, as the handle stands for the
  // path and not for the content.
  std::string add_image(const std::string& name, std::uint32_t w = 40) {
    const auto path = dir_.path() / name;
    std::vector<std::uint8_t> rgba(std::size_t{w} * 30 * 4, 255);
    test::write_rgba_png(path, w, 30, rgba);
    auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
    EXPECT_TRUE(info);
    return info->id;
  }

  // Each call builds a new object, but the lambdas capture `this` and count into the same two
  // members, so counts add up across calls. The returned services must not outlive the fixture.
  PrintServices services() {
    return PrintServices{[this](std::function<void()> work) -> tl::expected<void, std::string> {
                           ++runs_;
                           // The work is finished when this returns, so tests can read results and
                           // counters without waiting. An exception from the work passes straight
                           // through to whoever called run_blocking.
                           work();
                           return {};
                         },
                         [this]() -> Result<std::vector<GarmentColor>> {
                           // The kit holds white and black only; tests use "pink" as the id that
                           // is not found.
                           ++kit_loads_;
                           return std::vector<GarmentColor>{test::white_garment(), test::black_garment()};
                         }};
  }

  // Leaves garment, technique and planned width unset, so the check picks the technique itself and
  // has no reason to load the kit.
  Result<PrintReport> analyze(const std::string& handle, const std::string& profile = "shirtigo-tee-front") {
    PrintAnalyzeReq req;
    req.handle_id = handle;
    req.profile_id = profile;
    return analyze_print_file(*app_, req, services());
  }

  // Must stay declared before `app_`: the constructor hands it to open_test_app, and members are
  // initialised in declaration order. On teardown the fixture also lets go of the App before the
  // folder is removed.
  test::TempDir dir_;
  std::shared_ptr<App> app_;
  int runs_ = 0;
  int kit_loads_ = 0;
};

// Tells first-in-first-out from least-recently-used: a is used again just before c comes in, and
// still a is the one that goes.
TEST_F(PrintOpsTest, CacheKeepsTwoImagesFirstInFirstOut) {
  const std::string a = add_image("a.png"), b = add_image("b.png"), c = add_image("c.png");
  // Returns the image loads of one check: a miss runs load and analysis, 2 - 1 = 1, a hit the
  // analysis alone, 1 - 1 = 0. EXPECT is needed here, since ASSERT returns without a value and
  // does not compile in a lambda that returns an int.
  const auto loads_for = [&](const std::string& h) {
    const int before = runs_;
    EXPECT_TRUE(analyze(h));
    return runs_ - before - 1;  // one run is the analysis
  };
  EXPECT_EQ(loads_for(a), 1);
  EXPECT_EQ(loads_for(a), 0);
  EXPECT_EQ(loads_for(b), 1);
  EXPECT_EQ(loads_for(a), 0);  // a hit does not renew a
  EXPECT_EQ(loads_for(c), 1);  // evicts a, the oldest
  // With least-recently-used eviction c would have pushed out b and this would be 1. The cache now
  // holds b and c; loading a next evicts b and leaves c and a.
  EXPECT_EQ(loads_for(b), 0);
  EXPECT_EQ(loads_for(a), 1);
  EXPECT_EQ(app_->print_image_cache.size(), 2u);
}

// A handle id alone is not enough for a cache hit: the file behind it is looked at again on each
// of these checks.
TEST_F(PrintOpsTest, ChangedOrDeletedFilesAreNotServedFromTheCache) {
  const std::string a = add_image("a.png");
  auto first = analyze(a);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->file.name, "a.png");
  EXPECT_EQ(first->file.width_px, 40u);
  // Rewritten with another size: loaded again.
  const auto path = dir_.path() / "a.png";
  // Same path and same handle, 50 px wide instead of 40. An answer from the stale cache entry
  // would still say 40.
  test::write_rgba_png(path, 50, 30, std::vector<std::uint8_t>(50 * 30 * 4, 255));
  auto second = analyze(a);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->file.width_px, 50u);

  // The 50 px version was cached by the check just before, yet the missing file has to surface as
  // a read error naming its path.
  std::filesystem::remove(path);
  auto gone = analyze(a);
  ASSERT_FALSE(gone);
  const auto* io = std::get_if<IoError>(&gone.error().v);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->op, IoOp::Read);
  EXPECT_EQ(io->path, path);
}

// Pins which lookup answers when several inputs are wrong at once, then checks what a request that
// passes them all reports.
TEST_F(PrintOpsTest, StepsFailInOrder) {
  const std::string a = add_image("a.png");
  struct Case {
    std::string handle, profile;
    std::optional<std::string> garment;
    std::optional<PrintTechnique> technique;
    CoreError error;
  };
  // Every case carries the unknown handle "nope", but only the last one, with nothing else wrong,
  // reports it. So profile, garment and technique are each checked before the handle; a lookup
  // moved behind the handle would turn its case into a FileHandle error.
  const std::vector<Case> cases = {
      {"nope", "nope", std::nullopt, std::nullopt, CoreError{CoreError::NotFound{EntityKind::PrintProfile, "nope"}}},
      {"nope", "shirtigo-tee-front", std::string("pink"), std::nullopt,
       CoreError{CoreError::NotFound{EntityKind::GarmentColor, "pink"}}},
      {"nope", "shirtigo-tee-sleeve-left", std::nullopt, PrintTechnique::Dtg,
       invalid_input_error("technique", "Dieses Verfahren gibt es für die Fläche nicht")},
      {"nope", "shirtigo-tee-front", std::nullopt, std::nullopt,
       CoreError{CoreError::NotFound{EntityKind::FileHandle, "nope"}}},
  };
  for (const Case& c : cases) {
    PrintAnalyzeReq req{c.handle, c.profile, c.garment, c.technique, std::nullopt};
    auto r = analyze_print_file(*app_, req, services());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << c.profile;
  }
  EXPECT_EQ(runs_, 0);  // no step reached the image

  // Without a garment id the kit is not asked; the sleeve's only technique is dtf.
  kit_loads_ = 0;
  auto sleeve = analyze(a, "shirtigo-tee-sleeve-left");
  ASSERT_TRUE(sleeve);
  EXPECT_EQ(sleeve->technique, PrintTechnique::Dtf);
  EXPECT_EQ(kit_loads_, 0);
  EXPECT_FALSE(sleeve->garment);

  // The garment is named here, so its facts appear in the report, and the requested 300 mm come
  // back unchanged as the planned width.
  PrintAnalyzeReq dark{a, "shirtigo-tee-front", std::string("black"), std::nullopt, 300.0};
  auto on_black = analyze_print_file(*app_, dark, services());
  ASSERT_TRUE(on_black);
  EXPECT_EQ(on_black->garment, (GarmentFacts{"black", true}));
  EXPECT_EQ(on_black->placement.planned_width_mm, 300.0);
}

// An animation is a finding in a successful report, not a failed check.
TEST_F(PrintOpsTest, AnAnimatedWebpIsReportedAsAnimation) {
  const auto path = dir_.path() / "bewegt.webp";
  std::vector<std::uint8_t> rgba(std::size_t{40} * 30 * 4, 255);
  // Both frames carry the same pixels, so the flag has to come from the file having several frames
  // and not from a visible change between them.
  test::write_animated_webp(path, 40, 30, {test::WebpFrame{0, 0, 40, 30, rgba}, test::WebpFrame{0, 0, 40, 30, rgba}});
  auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
  ASSERT_TRUE(info);
  auto report = analyze(info->id);
  ASSERT_TRUE(report) << core_error_text(report.error());
  EXPECT_TRUE(report->file.animated);
  EXPECT_TRUE(std::any_of(report->findings.begin(), report->findings.end(),
                          [](const Finding& f) { return f.rule_id == PrintRuleId::FormatAnimated; }));
}

TEST_F(PrintOpsTest, FailedWorkerIsAnInternalError) {
  const std::string a = add_image("a.png");
  PrintServices broken = services();
  // Fails without ever calling the work, as a pool that has ended would. This is a different path
  // from work that throws: here the reason is part of the error the caller gets.
  broken.run_blocking = [](std::function<void()>) -> tl::expected<void, std::string> {
    return tl::unexpected(std::string("Pool beendet"));
  };
  PrintAnalyzeReq req{a, "shirtigo-tee-front", std::nullopt, std::nullopt, std::nullopt};
  auto r = analyze_print_file(*app_, req, broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (CoreError{CoreError::Internal{"Arbeitsthread abgebrochen: Pool beendet"}}));
}

// Work that throws on the blocking pool (a pixel band, a decoder) ends in
// German: out of memory as such, anything else as the given sentence; the
// exception's own text goes to the log only.
TEST(PrintWorkFailureTest, SaysOutOfMemoryAndLogsWhatWasThrown) {
  struct Case {
    std::function<void()> raise;
    std::string said, logged;
  };
  // The last case throws an int, which has no what() text, so the log falls back to a fixed
  // wording.
  const std::vector<Case> cases = {
      {[] { throw std::bad_alloc(); }, "Es war nicht genug Arbeitsspeicher frei.", "std::bad_alloc"},
      {[] { throw std::runtime_error("band 3 broke"); }, "Die Prüfung brach ab.", "band 3 broke"},
      {[] { throw 7; }, "Die Prüfung brach ab.", "unbekannter Fehler"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so the lines compared below are those of this case alone.
    test::LogCapture log;
    std::optional<CoreError> error;
    try {
      c.raise();
    } catch (...) {
      // Has to be called inside the handler: the exception is not passed in, so it can only be
      // found as the one currently being handled. The first argument heads the log line, the
      // second is the sentence for anything but lack of memory.
      error = print_work_failure("Druckprüfung", "Die Prüfung brach ab.");
    }
    ASSERT_TRUE(error) << c.logged;
    EXPECT_EQ(*error, (CoreError{CoreError::Internal{c.said}})) << c.logged;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error Druckprüfung: Arbeit abgebrochen (" + c.logged + ")"});
  }
}

// An export whose worker throws records the job as failed with the error the
// caller gets, in German, rather than as a job that ended unfinished.
TEST_F(PrintOpsTest, AnExportWhoseWorkerThrowsFailsItsJobInGerman) {
  const std::string a = add_image("a.png");
  auto req = json::read_document(
      R"({"handleId":")" + a +
          R"(","profileId":"shirtigo-tee-front","options":{"mode":"trimmed","plannedWidthMm":17,)"
          R"("offsetTopMm":0,"offsetCenterMm":0,"allowUpscale":false,"colorProfile":"adobeRgb",)"
          R"("fixes":{"cleanGhostPixels":false,"semiTransparency":"keep","nearBlackToPureBlack":false},)"
          R"("writePlacementJson":false,"destination":{"kind":"besideSource"}}})",
      read_print_export_req);
  ASSERT_TRUE(req) << req.error().text();
  struct Case {
    std::function<void()> raise;
    std::string said;
  };
  const std::vector<Case> cases = {
      {[] { throw std::bad_alloc(); }, "Es war nicht genug Arbeitsspeicher frei."},
      {[] { throw std::runtime_error("deflate broke"); }, "Beim Export ist ein unerwarteter Fehler aufgetreten."},
  };
  for (const Case& c : cases) {
    PrintExportServices s;
    s.run_blocking = services().run_blocking;
    s.garment_colours = services().garment_colours;
    // The stages are told from inside the worker: the first one throws there.
    const PrintExportProgress progress = [&c](const PrintExportEvent& e) {
      if (e.type == PrintExportEvent::Type::Stage) c.raise();
    };
    auto r = export_print_file(*app_, *req, std::nullopt, progress, s);
    ASSERT_FALSE(r) << c.said;
    const auto* internal = std::get_if<AppError::Internal>(&r.error().v);
    ASSERT_NE(internal, nullptr) << app_error_to_value(r.error()).dump();
    EXPECT_EQ(internal->message, c.said);
    // The newest job comes first. In the second round the list also holds the failed job of the
    // first, whose error has the other sentence, so the comparison below would notice a wrong
    // order.
    const auto jobs = recent_jobs(*app_->jobs);
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.front().outcome, JobOutcome::Failed);
    EXPECT_EQ(jobs.front().error, r.error()) << c.said;
  }
}

// The dry run looks up what the export looks up and fails as it does; the
// export's own refusals are its answer, from the image the check cached.
TEST_F(PrintOpsTest, ThePlanAnswersWithTheExportsGeometryOrRefusal) {
  const std::string a = add_image("a.png", 1200);  // 1200 × 30 px of opaque white
  const auto plan = [&](const std::string& handle, const std::string& profile, std::optional<std::string> garment,
                        PrintExportOptions o) {
    PrintExportReq req;
    req.handle_id = handle;
    req.profile_id = profile;
    req.garment_color_id = std::move(garment);
    req.options = o;
    return plan_print_export(*app_, req, services());
  };
  PrintExportOptions o;
  o.planned_width_mm = 280;

  // All three plans run while this list is built. They fail in the outer result, which stands for
  // lookups that went wrong.
  const std::vector<std::pair<Result<ExportPlan>, CoreError>> failures = {
      {plan(a, "nope", std::nullopt, o), CoreError{CoreError::NotFound{EntityKind::PrintProfile, "nope"}}},
      {plan(a, "shirtigo-tee-front", std::string("pink"), o),
       CoreError{CoreError::NotFound{EntityKind::GarmentColor, "pink"}}},
      {plan("nope", "shirtigo-tee-front", std::nullopt, o),
       CoreError{CoreError::NotFound{EntityKind::FileHandle, "nope"}}},
  };
  for (const auto& [got, expected] : failures) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), expected);
  }

  // The blend fix without a garment is refused before the image is read.
  PrintExportOptions blend = o;
  blend.fixes.semi_transparency = SemiTransparencyFix::BlendWithGarment;
  runs_ = 0;
  // The answer is nested: the outer result succeeds because the lookups did, the inner one holds
  // either the geometry or a refusal with field and reason.
  auto no_garment = plan(a, "shirtigo-tee-front", std::nullopt, blend);
  ASSERT_TRUE(no_garment);
  ASSERT_FALSE(*no_garment);
  EXPECT_EQ(no_garment->error().field, "garmentColorId");
  EXPECT_EQ(runs_, 0);

  // Without upscaling the 1200 px print 101.6 mm wide, not 280 mm.
  ASSERT_TRUE(analyze(a));
  runs_ = 0;
  auto narrower = plan(a, "shirtigo-tee-front", std::string("black"), o);
  ASSERT_TRUE(narrower);
  ASSERT_TRUE(*narrower);
  // 101.6 mm are 4 inches, so 1200 px give 300 px per inch. The wanted 280 mm would need about
  // 3307 px, which the image does not have.
  EXPECT_NEAR((*narrower)->width_mm, 101.6, 1e-9);
  EXPECT_EQ((*narrower)->target_width, 1200u);
  EXPECT_EQ((*narrower)->target_height, 30u);
  EXPECT_EQ(runs_, 0);  // the box the check found, kept beside the cached image
  // Typing a width asks again and again; none of that scans the pixels.
  for (double w : {30.0, 38.0, 380.0}) {
    PrintExportOptions typed = o;
    typed.planned_width_mm = w;
    // Asserts the outer result only: whether a width is planned or refused does not matter here,
    // just that no run is counted.
    ASSERT_TRUE(plan(a, "shirtigo-tee-front", std::nullopt, typed));
  }
  EXPECT_EQ(runs_, 0);

  // An offset that pushes the motif out is refused with its field and reason.
  PrintExportOptions low = o;
  low.offset_top_mm = 10000;
  auto below = plan(a, "shirtigo-tee-front", std::nullopt, low);
  ASSERT_TRUE(below);
  ASSERT_FALSE(*below);
  EXPECT_EQ(below->error(), (ExportRefusal{"offsetTopMm", "Motiv ragt unten aus der Druckfläche"}));
}

// The plan and the export read the file the check measured: a file rewritten
// from outside since is refused with a German reason until it is checked
// anew, and then the new version is planned and exported.
TEST_F(PrintOpsTest, AFileChangedSinceItsCheckIsNotExported) {
  const std::string a = add_image("a.png", 1200);
  PrintExportReq req;
  req.handle_id = a;
  req.profile_id = "shirtigo-tee-front";
  req.options.planned_width_mm = 280;
  req.options.destination.kind = DestinationKind::BesideSource;
  PrintExportServices s;
  s.run_blocking = services().run_blocking;
  s.garment_colours = services().garment_colours;
  // Counts the PNGs directly in the source's folder, which is where a besideSource export writes,
  // so a stray output file shows as a count above 1.
  const auto pngs_beside = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) n += e.path().extension() == ".png";
    return n;
  };

  ASSERT_TRUE(analyze(a));
  // The check has seen 1200 px; from here on the file has 300 px under the same handle.
  test::write_rgba_png(dir_.path() / "a.png", 300, 30, std::vector<std::uint8_t>(300 * 30 * 4, 255));
  const ExportRefusal changed{"handleId", "Die Datei hat sich seit der Prüfung geändert – bitte neu prüfen"};

  runs_ = 0;
  auto planned = plan_print_export(*app_, req, services());
  ASSERT_TRUE(planned);
  ASSERT_FALSE(*planned);
  EXPECT_EQ(planned->error(), changed);
  EXPECT_EQ(runs_, 0);  // refused before the new version is decoded

  auto exported = export_print_file(*app_, req, std::nullopt, {}, s);
  ASSERT_FALSE(exported);
  const auto* invalid = std::get_if<AppError::InvalidInput>(&exported.error().v);
  ASSERT_NE(invalid, nullptr) << app_error_to_value(exported.error()).dump();
  // The export reports the refusal as an InvalidInput error. Its field and reason are put back
  // into an ExportRefusal to show that they match the plan's word for word.
  EXPECT_EQ((ExportRefusal{invalid->field, invalid->reason}), changed);
  EXPECT_EQ(pngs_beside(), 1u);  // the source alone

  auto anew = analyze(a);
  ASSERT_TRUE(anew);
  EXPECT_EQ(anew->file.width_px, 300u);
  auto replanned = plan_print_export(*app_, req, services());
  ASSERT_TRUE(replanned && *replanned);
  // 300 px cover 25.4 mm at 300 px per inch, far below the planned 280 mm, so the target keeps the
  // width of the new file.
  EXPECT_EQ((*replanned)->target_width, 300u);
  auto done = export_print_file(*app_, req, std::nullopt, {}, s);
  ASSERT_TRUE(done) << app_error_to_value(done.error()).dump();
  EXPECT_EQ(done->width_px, 300u);
}

// A checked file is followed: rewritten from outside, its change goes out as
// an event naming its handle, so that the page checks it anew. A check of
// another file follows that one instead.
TEST(PrintFileFollowTest, AFileRewrittenAfterItsCheckIsAnnounced) {
  test::TempDir dir;
  // The sink refers to these three by reference and may be called from another thread. They are
  // declared before the App so that they are destroyed after this function has released it.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> changed;
  auto app = test::open_test_app(dir, make_event_sink([&](AppEvent e) {
                                   if (const auto* c = std::get_if<PrintFileChanged>(&e)) {
                                     std::lock_guard lock(mutex);
                                     changed.push_back(c->handle_id);
                                     arrived.notify_all();
                                   }
                                 }));
  // Gives up after 15 seconds and returns what has arrived by then, so callers must check the size
  // themselves. The list is copied while the lock is held, as more events may come in later.
  const auto wait_for = [&](std::size_t n) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(15), [&] { return changed.size() >= n; });
    return changed;
  };
  const auto add = [&](const std::string& name) {
    test::write_rgba_png(dir.path() / name, 40, 30, std::vector<std::uint8_t>(40 * 30 * 4, 255));
    return register_file_handle(app->file_handles, dir.path() / name, FileSource::Dialog)->id;
  };
  const PrintServices inline_services{[](std::function<void()> work) -> tl::expected<void, std::string> {
                                        work();
                                        return {};
                                      },
                                      [] { return Result<std::vector<GarmentColor>>(std::vector<GarmentColor>{}); }};
  const auto check = [&](const std::string& handle) {
    PrintAnalyzeReq req;
    req.handle_id = handle;
    req.profile_id = "shirtigo-tee-front";
    return analyze_print_file(*app, req, inline_services);
  };
  const std::string a = add("a.png"), b = add("b.png");

  ASSERT_TRUE(check(a));
  test::write_rgba_png(dir.path() / "a.png", 60, 30, std::vector<std::uint8_t>(60 * 30 * 4, 255));
  const auto first = wait_for(1);
  ASSERT_FALSE(first.empty());
  // One rewrite may be announced more than once, so the test asks that every event names a and
  // does not fix their number.
  for (const std::string& h : first) EXPECT_EQ(h, a);

  ASSERT_TRUE(check(b));
  // One event is there already, so this returns at once and serves to read the count under the
  // lock. Late events for a that arrived by now fall before this mark and are not held against b.
  const std::size_t before = wait_for(1).size();
  // Rewritten before b, so that a watch still on a would have its chance to report before the wait
  // for b's event ends.
  test::write_rgba_png(dir.path() / "a.png", 70, 30, std::vector<std::uint8_t>(70 * 30 * 4, 255));
  test::write_rgba_png(dir.path() / "b.png", 70, 30, std::vector<std::uint8_t>(70 * 30 * 4, 255));
  const auto after = wait_for(before + 1);
  ASSERT_GT(after.size(), before);
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i], b);
}

// Null counts as absent for the optional keys, the order of keys does not matter and an unknown
// key such as "extra" is ignored.
TEST(PrintAnalyzeRequestTest, ReadsOptionalKeysAndRefusesBadOnes) {
  auto read = [](std::string_view text) { return json::read_document(text, read_print_analyze_req); };
  auto full = read(R"({"handleId":"h","profileId":"p","garmentColorId":null,"technique":"dtf",)"
                   R"("plannedWidthMm":300,"extra":[1]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->handle_id, "h");
  EXPECT_FALSE(full->garment_color_id);
  EXPECT_EQ(full->technique, PrintTechnique::Dtf);
  EXPECT_EQ(full->planned_width_mm, 300.0);
  auto nulls = read(R"({"profileId":"p","handleId":"h","technique":null,"plannedWidthMm":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->technique);
  EXPECT_FALSE(nulls->planned_width_mm);
  for (const char* bad : {R"({"handleId":"h"})", R"({"handleId":1,"profileId":"p"})",
                          R"({"handleId":"h","profileId":"p","technique":"screen"})",
                          R"({"handleId":"h","profileId":"p","plannedWidthMm":"300"})"}) {
    // Refused are a missing profileId, a number as handleId, an unknown technique and a width
    // given as text. A value of the wrong type is thus an error and not treated like null.
    EXPECT_FALSE(read(bad)) << bad;
  }
}

}  // namespace
}  // namespace veltro
