/*
 * Drives the print export, plan and overlay commands on a small generated motif and checks what
 * lands on disk and what is answered. A request goes in as JSON text; run hands it to the export
 * together with a save dialog that returns chosen_ and services that work inline, so messages and
 * files can be checked as soon as it returns. The tests cover where a file may go, how a taken
 * name moves on to the next counter, and what a refusal leaves untouched. Dialog answer and
 * project folder are fixture state that has to be set before the run.
 */
#include <map>

#include <gtest/gtest.h>

#include "../../core/printcheck/image_writers.hpp"
#include "../../core/temp_dir.hpp"
#include "../test_app.hpp"
#include "commands/printcheck.hpp"
#include "util/fs.hpp"

namespace veltro::commands {
namespace {

namespace fs = std::filesystem;

// The print overlay and export commands with the pool replaced by inline
// runs, a scripted save dialog and a project folder lookup.
class PrintExportCommand : public ::testing::Test {
 protected:
  // The sink writes to mutex_ and events_ from whatever thread raises the event. Both are declared
  // ahead of app_, so they exist before the app is opened and outlive the fixture's hold on it;
  // dir_ comes first for the same reason.
  PrintExportCommand()
      : app_(test::open_test_app(dir_, make_event_sink([this](AppEvent e) {
                                   std::lock_guard lock(mutex_);
                                   events_.push_back(std::string(app_event_name(e)));
                                 }))) {}

  // Draws a 200 by 120 px image that is transparent except for x 20 to 179 and y 20 to 99, a
  // visible area of 160 by 80 px. The margins make trimming show: the tests expect a width of 160,
  // not 200. The file is registered as dropped and its handle id returned.
  std::string add_motif(const fs::path& path) {
    std::vector<std::uint8_t> rgba(std::size_t{200} * 120 * 4, 0);
    for (std::uint32_t y = 20; y < 100; ++y) {
      for (std::uint32_t x = 20; x < 180; ++x) {
        std::uint8_t* p = rgba.data() + (std::size_t{y} * 200 + x) * 4;
        p[0] = 30;
        // Alpha is 255 for the 70 rows from 20 to 89 and 128 for the 10 rows from 90 to 99, which
        // gives the semi-transparent overlay something to mark.
        p[3] = y < 90 ? 255 : 128;  // a soft shadow at the bottom
      }
    }
    fs::create_directories(path.parent_path());
    test::write_rgba_png(path, 200, 120, rgba);
    auto info = register_file_handle(app_->file_handles, path, FileSource::Drop);
    EXPECT_TRUE(info);
    return info->id;
  }

  // The text is pasted together without escaping: destination must be a complete JSON value, and
  // extra_options lands behind it inside options, so it has to begin with a comma. By default the
  // planned width is 17 mm with upscaling off, more than the motif's 160 px cover at 300 dpi.
  static std::string request(const std::string& handle, const std::string& destination,
                             const std::string& extra_options = "") {
    return R"({"handleId":")" + handle +
           R"(","profileId":"shirtigo-tee-front","garmentColorId":null,"technique":null,"options":{)"
           R"("mode":"trimmed","plannedWidthMm":17,"offsetTopMm":0,"offsetCenterMm":0,"allowUpscale":false,)"
           R"("colorProfile":"adobeRgb","fixes":{"cleanGhostPixels":true,"semiTransparency":"keep",)"
           R"("nearBlackToPureBlack":false},"writePlacementJson":true,"destination":)" +
           destination + extra_options + "}}";
  }

  PrintExportServices services() {
    PrintExportServices s;
    s.run_blocking = [](std::function<void()> work) -> tl::expected<void, std::string> {
      work();
      return {};
    };
    s.garment_colours = [] { return Result<std::vector<GarmentColor>>(std::vector<GarmentColor>{}); };
    // project_dir_ is read when the lookup runs, so a test may set it after the fixture is built.
    // Ids other than p1 are answered as unknown.
    s.project_dir = [this](std::string_view id) -> Result<fs::path> {
      if (id == "p1") return project_dir_;
      return no_project_dir(id);
    };
    s.refresh_library_later = [this] { ++refreshes_; };
    return s;
  }

  // The names offered to the dialog pile up in proposed_, and an empty proposed_ shows that no
  // dialog was opened. With chosen_ left at its default the dialog counts as cancelled.
  Reply run(const std::string& req) {
    const PrintSaveDialog dialog = [this](std::string_view name) -> shell::DialogResult {
      proposed_.push_back(std::string(name));
      return chosen_;
    };
    return printcheck_export(*app_, req, [this](const PrintExportEvent& e) { messages_.push_back(print_export_event_json(e)); },
                             dialog, services());
  }

  // Meant for a failed reply, as a successful one holds no error. Streaming it behind
  // ASSERT_TRUE(reply) works because the message is evaluated only when the assertion fails.
  static nlohmann::json rejection(const Reply& reply) { return reply.error().to_value(); }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  test::TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::shared_ptr<App> app_;
  shell::DialogResult chosen_ = std::optional<fs::path>{};
  std::vector<std::string> proposed_;
  std::vector<std::string> messages_;
  fs::path project_dir_;
  int refreshes_ = 0;
};

TEST_F(PrintExportCommand, DialogDestination) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  // Cancelled: no job, no message.
  auto cancelled = run(request(handle, R"({"kind":"dialog"})"));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(rejection(cancelled)["kind"], "cancelled");
  // 160 px at 300 dpi are 160 / 300 * 25.4 = 13.547 mm, which the name gives with one decimal.
  EXPECT_EQ(proposed_, std::vector<std::string>{"motiv_tee-front_13.5mm_300dpi.png"});
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(recent_jobs(*app_->jobs).empty());

  // The chosen extension is forced to png. Only the very file the dialog
  // asked about is replaced; a name that had to change takes the first free
  // counter rather than replace a file nobody confirmed.
  const fs::path out_dir = dir_.path() / "ziel";
  fs::create_directories(out_dir);
  ASSERT_TRUE(write_atomic(out_dir / "druck.png", "alt"));
  // The rows share the folder and depend on their order: druck.jpg becomes druck.png, which is
  // taken, and goes to (2); druck then finds (2) taken as well and goes to (3). The name bild.png
  // is free. The spelling druck.PNG already counts as a png name and is kept, and druck.png comes
  // last because it replaces the file the other rows compare against.
  for (const auto& [typed, written] : std::vector<std::pair<std::string, std::string>>{{"druck.jpg", "druck (2).png"},
                                                                                       {"druck", "druck (3).png"},
                                                                                       {"bild.jpg", "bild.png"},
                                                                                       {"druck.PNG", "druck.PNG"},
                                                                                       {"druck.png", "druck.png"}}) {
    messages_.clear();
    chosen_ = std::optional<fs::path>(out_dir / typed);
    auto reply = run(request(handle, R"({"kind":"dialog"})"));
    ASSERT_TRUE(reply) << typed << ": " << rejection(reply).dump();
    const auto result = nlohmann::json::parse(*reply);
    EXPECT_EQ(result["output"]["name"], written);
    EXPECT_EQ(result["output"]["source"], "export");
    // The sidecar takes the picture's final stem, counter included: druck (2).png goes with druck
    // (2).shirtigo.json.
    EXPECT_EQ(result["placementJson"]["name"], fs::path(written).stem().string() + ".shirtigo.json");
    EXPECT_EQ(result["dpi"], 300);
    EXPECT_EQ(result["widthPx"], 160);
    EXPECT_EQ(result["colorProfile"], "adobeRgb");
    EXPECT_TRUE(result["report"].is_object());
    ASSERT_GE(messages_.size(), 3u);
    EXPECT_TRUE(messages_.front().starts_with(R"({"type":"started","jobId":")"));
    EXPECT_EQ(messages_[1], R"({"type":"stage","stage":"decode"})");
    EXPECT_EQ(messages_.back(), R"({"type":"finished"})");
    if (typed != "druck.png") EXPECT_EQ(*read_file(out_dir / "druck.png"), "alt") << typed;
  }
  EXPECT_NE(*read_file(out_dir / "druck.png"), "alt");
  const auto history = recent_jobs(*app_->jobs);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().info.kind, JobKind::PrintExport);
  EXPECT_EQ(history.front().info.subject, "motiv.png");

  // An unknown handle is refused before the dialog opens.
  proposed_.clear();
  auto unknown = run(request("nope", R"({"kind":"dialog"})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(rejection(unknown)["kind"], "notFound");
  EXPECT_TRUE(proposed_.empty());
}

// The motif's 160 px give 13.5 mm at 300 dpi: without upscaling that is
// what is printed, so the name and the sidecar say so; with upscaling the
// planned 17 mm are printed.
TEST_F(PrintExportCommand, NamesTheWidthThatIsPrinted) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  // Without upscaling the 160 px are kept and the sidecar rounds 13.547 to 13.55. With it, 17 mm
  // need 17 / 25.4 * 300 = 200.8, so 201 px; the sidecar then says the planned 17.0 and not the
  // 17.02 that 201 px would give.
  const struct {
    const char* upscale;
    const char* name;
    int width_px;
    double width_mm;
  } cases[] = {
      {"false", "motiv_tee-front_13.5mm_300dpi.png", 160, 13.55},
      {"true", "motiv_tee-front_17mm_300dpi.png", 201, 17.0},
  };
  for (const auto& c : cases) {
    proposed_.clear();
    chosen_ = std::optional<fs::path>{};
    std::string req = request(handle, R"({"kind":"dialog"})");
    // The 20 characters are the whole of "allowUpscale":false with its quotes, which leaves the
    // comma behind it in place. Were that text changed in request, find would give npos and
    // replace would throw.
    req.replace(req.find(R"("allowUpscale":false)"), 20, std::string(R"("allowUpscale":)") + c.upscale);
    EXPECT_FALSE(run(req));
    EXPECT_EQ(proposed_, std::vector<std::string>{c.name}) << c.upscale;

    std::string beside = request(handle, R"({"kind":"besideSource"})");
    beside.replace(beside.find(R"("allowUpscale":false)"), 20, std::string(R"("allowUpscale":)") + c.upscale);
    auto reply = run(beside);
    ASSERT_TRUE(reply) << rejection(reply).dump();
    const auto result = nlohmann::json::parse(*reply);
    EXPECT_EQ(result["output"]["name"], c.name);
    EXPECT_EQ(result["widthPx"], c.width_px);
    const auto sidecar =
        nlohmann::json::parse(*read_file(dir_.path() / "src" / fs::path(c.name).replace_extension(".shirtigo.json")));
    EXPECT_DOUBLE_EQ(sidecar["width_mm"].get<double>(), c.width_mm) << c.upscale;
    EXPECT_EQ(sidecar["file"], c.name);
  }
}

// The dry run answers what the export then does with the same request: the
// file's size and printed width, or the refusal with its field and reason.
TEST_F(PrintExportCommand, ThePlanSaysWhatTheExportDoes) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");  // 160 × 80 px visible
  PrintServices plan_services{services().run_blocking, services().garment_colours};
  // A planned 400 mm is taken without upscaling, since the motif then prints at 13.55 mm, and
  // refused with it. At its own size the motif is 80 / 300 * 25.4 = 6.8 mm high, so an offset of
  // 449 mm puts its lower edge near 455.8 mm, which is refused.
  const struct {
    const char* name;
    nlohmann::json options;
    const char* refused_field;  // null: taken
  } cases[] = {
      {"its own pixels", nlohmann::json::object(), nullptr},
      {"upscaled", {{"allowUpscale", true}}, nullptr},
      {"too wide, but not upscaled", {{"plannedWidthMm", 400}}, nullptr},
      {"too wide", {{"plannedWidthMm", 400}, {"allowUpscale", true}}, "plannedWidthMm"},
      {"below the area", {{"offsetTopMm", 449}}, "offsetTopMm"},
      {"past the side", {{"offsetCenterMm", 200}}, "offsetCenterMm"},
      {"below the full area", {{"offsetTopMm", 449}, {"mode", "fullArea"}}, "offsetTopMm"},
  };
  for (const auto& c : cases) {
    auto req = nlohmann::json::parse(request(handle, R"({"kind":"besideSource"})"));
    // The update replaces single keys of options and keeps the rest, so a row names just what
    // differs from the default request.
    req["options"].update(c.options);
    auto planned = printcheck_plan(*app_, req.dump(), plan_services);
    // A plan that refuses is still a successful reply: the refusal is a field in it, while the
    // export fails with an error of the same field and reason.
    ASSERT_TRUE(planned) << c.name << ": " << rejection(planned).dump();
    const auto plan = nlohmann::json::parse(*planned);
    auto exported = run(req.dump());
    if (c.refused_field) {
      ASSERT_FALSE(exported) << c.name;
      const auto error = rejection(exported);
      EXPECT_EQ(error["kind"], "invalidInput") << c.name;
      EXPECT_EQ(plan["refusal"]["field"], c.refused_field) << c.name;
      EXPECT_EQ(plan["refusal"]["field"], error["field"]) << c.name;
      EXPECT_EQ(plan["refusal"]["reason"], error["reason"]) << c.name;
      EXPECT_TRUE(plan["widthMm"].is_null()) << c.name;
      continue;
    }
    ASSERT_TRUE(exported) << c.name << ": " << rejection(exported).dump();
    EXPECT_TRUE(plan["refusal"].is_null()) << c.name;
    const auto result = nlohmann::json::parse(*exported);
    EXPECT_EQ(plan["fileWidthPx"], result["widthPx"]) << c.name;
    EXPECT_EQ(plan["fileHeightPx"], result["heightPx"]) << c.name;
    // The name comes from the answer because rows can share one: the first and the third both
    // print 13.5 mm, so the third is written with a counter.
    const auto sidecar = nlohmann::json::parse(
        *read_file(dir_.path() / "src" / fs::path(result["output"]["name"].get<std::string>()).replace_extension(".shirtigo.json")));
    // The sidecar has two decimals, so half of the last one is the tolerance: 13.547 against 13.55
    // differs by about 0.003.
    EXPECT_NEAR(sidecar["width_mm"].get<double>(), plan["widthMm"].get<double>(), 0.005) << c.name;
  }

  // The request reads as the export's does.
  auto unread = printcheck_plan(*app_, R"({"handleId":"h"})", plan_services);
  ASSERT_FALSE(unread);
  EXPECT_NE(rejection(unread).dump().find("printcheck_plan"), std::string::npos) << rejection(unread).dump();
}

TEST_F(PrintExportCommand, BesideSourceCountsUp) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto reply = run(request(handle, R"({"kind":"besideSource"})"));
    ASSERT_TRUE(reply) << rejection(reply).dump();
    names.push_back(nlohmann::json::parse(*reply)["output"]["name"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"motiv_tee-front_13.5mm_300dpi.png", "motiv_tee-front_13.5mm_300dpi (2).png",
                                             "motiv_tee-front_13.5mm_300dpi (3).png"}));
  EXPECT_TRUE(fs::exists(dir_.path() / "src" / "motiv_tee-front_13.5mm_300dpi (3).shirtigo.json"));
  const auto seen = events();
  // Writing next to the source is no change to the library here, so no library event may go out.
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "library:changed"), seen.end());
}

// Beside the source means in its folder as it is: a source on a share that
// dropped, its folder gone and only the empty mount point left, is refused
// with the reason, and nothing is made there (not the library's folder, not
// "Motive"), no job started.
TEST_F(PrintExportCommand, BesideASourceWhoseFolderWentMakesNoFolder) {
  const fs::path share = dir_.path() / "Geteilt";
  // The handle is taken while the folder still exists; the removal afterwards leaves it pointing
  // at a path that is gone.
  const std::string handle = add_motif(share / "Motive" / "motiv.png");
  fs::remove_all(share);
  fs::create_directories(share);
  auto reply = run(request(handle, R"({"kind":"besideSource"})"));
  ASSERT_FALSE(reply);
  const auto error = rejection(reply);
  EXPECT_EQ(error["kind"], "io") << error.dump();
  EXPECT_EQ(error["message"], "Der Ordner der Quelldatei ist nicht mehr da.") << error.dump();
  EXPECT_TRUE(fs::is_empty(share));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(recent_jobs(*app_->jobs).empty());
}

TEST_F(PrintExportCommand, LibraryDestination) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  auto none = run(request(handle, R"({"kind":"library"})"));
  ASSERT_FALSE(none);
  EXPECT_EQ(rejection(none)["kind"], "libraryNotConfigured");

  const fs::path root = dir_.path() / "bibliothek";
  fs::create_directories(root / ".veltro");
  ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = root.string();
    return {};
  }));
  auto reply = run(request(handle, R"({"kind":"library"})"));
  ASSERT_TRUE(reply) << rejection(reply).dump();
  EXPECT_TRUE(fs::exists(root / "Motive" / "motiv_tee-front_13.5mm_300dpi.png"));
  EXPECT_EQ(refreshes_, 1);
  const auto seen = events();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "library:changed"), seen.end());
}

// A link inside the library used to be followed and the file landed outside
// the root; the folder is created inside the root without following links.
TEST_F(PrintExportCommand, LibraryAndProjectFoldersDoNotFollowLinks) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  const fs::path root = dir_.path() / "bibliothek", outside = dir_.path() / "woanders";
  fs::create_directories(root / ".veltro");
  fs::create_directories(outside);
  // The link leads to a directory that exists, so following it would succeed and show up as a file
  // in outside. An empty outside therefore proves that the link was not followed.
  fs::create_directory_symlink(outside, root / "Motive");
  ASSERT_TRUE(app_->settings.modify([&](Settings& s) -> Result<void> {
    s.library_root = root.string();
    return {};
  }));
  auto refused = run(request(handle, R"({"kind":"library"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(rejection(refused)["kind"], "permissionDenied");
  EXPECT_TRUE(fs::is_empty(outside));

  project_dir_ = dir_.path() / "projekt";
  // Export is a real folder and Druck below it the link, so the check has to reach past the first
  // level.
  fs::create_directories(project_dir_ / "Export");
  fs::create_directory_symlink(outside, project_dir_ / "Export" / "Druck");
  auto project = run(request(handle, R"({"kind":"project","projectId":"p1"})"));
  ASSERT_FALSE(project);
  EXPECT_TRUE(fs::is_empty(outside));
}

// The project's folder is taken as the absolute path the lookup gives, never
// its display form; an unknown project is notFound.
TEST_F(PrintExportCommand, ProjectDestination) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  auto unknown = run(request(handle, R"({"kind":"project","projectId":"p2"})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(rejection(unknown)["kind"], "notFound");
  EXPECT_EQ(rejection(unknown)["entity"], "project");

  project_dir_ = dir_.path() / "Projekte" / "Sommer";
  fs::create_directories(project_dir_);
  auto reply = run(request(handle, R"({"kind":"project","projectId":"p1"})"));
  ASSERT_TRUE(reply) << rejection(reply).dump();
  EXPECT_TRUE(fs::exists(project_dir_ / "Export" / "Druck" / "motiv_tee-front_13.5mm_300dpi.png"));
  const auto seen = events();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "projects:changed"), seen.end());
}

// A free name is free for the picture and its sidecar alike: a file of the
// user's at the sidecar's name is never replaced. Through the save dialog
// the user answered for the picture only: a sidecar of ours there is
// replaced, anything else stays and the answer says why none was written.
TEST_F(PrintExportCommand, TheSidecarTakesAFreeNameWithItsPicture) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  project_dir_ = dir_.path() / "Projekte" / "Sommer";
  const fs::path project_out = project_dir_ / "Export" / "Druck";
  const fs::path dialog_out = dir_.path() / "ziel";
  // What marks a sidecar as replaceable is its content: the last two rows use the same file name
  // with different bytes and end differently.
  const std::string our_sidecar = R"({"formatVersion": 1, "provider": "shirtigo", "createdBy": "Veltro Studio 0.1.0"})";
  // In the first row the picture's name is free but the sidecar's is taken, so the pair moves on
  // to (2) together. The dialog rows keep druck.png, as that name was confirmed, and differ in
  // what becomes of the sidecar.
  const struct {
    const char* name;
    std::string destination;
    fs::path folder;
    std::map<std::string, std::string> before;  // in the folder
    const char* picture;
    const char* sidecar;  // null: none written
    bool noted;           // the answer says why there is no sidecar
  } cases[] = {
      {"a user's file at the sidecar's name only", R"({"kind":"project","projectId":"p1"})", project_out,
       {{"motiv_tee-front_13.5mm_300dpi.shirtigo.json", "meine Notizen"}}, "motiv_tee-front_13.5mm_300dpi (2).png",
       "motiv_tee-front_13.5mm_300dpi (2).shirtigo.json", false},
      {"both names free", R"({"kind":"project","projectId":"p1"})", project_out, {},
       "motiv_tee-front_13.5mm_300dpi.png", "motiv_tee-front_13.5mm_300dpi.shirtigo.json", false},
      {"the dialog's picture, a user's file at the sidecar's name", R"({"kind":"dialog"})", dialog_out,
       {{"druck.png", "altes Bild"}, {"druck.shirtigo.json", "meine Notizen"}}, "druck.png", nullptr, true},
      {"the dialog's picture, a sidecar of ours at the sidecar's name", R"({"kind":"dialog"})", dialog_out,
       {{"druck.png", "altes Bild"}, {"druck.shirtigo.json", our_sidecar}}, "druck.png", "druck.shirtigo.json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, or files from the row before would push the counter on and change the
    // expected names.
    fs::remove_all(c.folder);
    fs::create_directories(c.folder);
    for (const auto& [name, bytes] : c.before) ASSERT_TRUE(write_atomic(c.folder / name, bytes));
    chosen_ = std::optional<fs::path>(dialog_out / "druck.png");
    auto reply = run(request(handle, c.destination));
    ASSERT_TRUE(reply) << rejection(reply).dump();
    const auto result = nlohmann::json::parse(*reply);
    EXPECT_EQ(result["output"]["name"], c.picture);
    if (c.sidecar) {
      EXPECT_EQ(result["placementJson"]["name"], c.sidecar);
      const auto sidecar = nlohmann::json::parse(*read_file(c.folder / c.sidecar));
      EXPECT_EQ(sidecar["file"], c.picture);
    } else {
      EXPECT_TRUE(result["placementJson"].is_null());
    }
    if (c.noted) {
      EXPECT_EQ(result["placementNote"],
                "Keine Begleitdatei geschrieben: „druck.shirtigo.json“ gibt es dort schon und ist keine "
                "Begleitdatei; sie bleibt unverändert.");
    } else {
      EXPECT_TRUE(result["placementNote"].is_null());
    }
    // Only what the export may replace changed.
    for (const auto& [name, bytes] : c.before) {
      // A file that was there may differ afterwards only if the row expects the export to write
      // under that name. Where no sidecar is expected, the file at its name must be untouched.
      const bool replaceable = name == c.picture || (c.sidecar && name == c.sidecar);
      if (!replaceable) EXPECT_EQ(*read_file(c.folder / name), bytes) << name;
    }
  }
}

// A pipeline failure reaches the caller and the job history as one AppError:
// converted once, with one correlation id.
TEST_F(PrintExportCommand, OneFailureOneConversion) {
  auto current = app_->catalog.current();
  // The current catalog is reached through shared pointers, so copies are changed and then swapped
  // in. At 300 dpi a full area of 2000 mm is 2000 / 25.4 * 300 = 23622 px a side, and the export
  // of it is expected to fail as internal.
  auto changed = std::make_shared<Catalog>(*current->catalog);
  changed->print_profiles.front().print_area_mm = {2000, 2000};
  auto loaded = std::make_shared<LoadedCatalog>(*current);
  loaded->catalog = changed;
  app_->catalog.replace_current(loaded);

  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  // The extra mode follows the trimmed one already in options; a parser that keeps the last of two
  // equal keys, as nlohmann's does, reads fullArea.
  auto reply = run(request(handle, R"({"kind":"besideSource"})", R"(,"mode":"fullArea")"));
  ASSERT_FALSE(reply);
  const auto error = rejection(reply);
  EXPECT_EQ(error["kind"], "internal");
  const auto history = recent_jobs(*app_->jobs);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().outcome, JobOutcome::Failed);
  ASSERT_TRUE(history.front().error);
  EXPECT_EQ(app_error_to_value(*history.front().error), error);
  EXPECT_NE(messages_.back(), R"({"type":"finished"})");
}

TEST_F(PrintExportCommand, OverlayFiles) {
  const std::string handle = add_motif(dir_.path() / "src" / "motiv.png");
  shell::Runtime runtime;
  const auto overlay = [&](const std::string& kind, const std::string& profile = "shirtigo-tee-front") {
    return printcheck_overlay(*app_, runtime,
                              R"({"handleId":")" + handle + R"(","profileId":")" + profile + R"(","overlay":")" + kind + R"("})");
  };
  auto first = overlay("semiTransparent");
  auto second = overlay("semiTransparent");
  auto bounds = overlay("bounds");
  ASSERT_TRUE(first && second && bounds);
  const auto a = nlohmann::json::parse(*first), b = nlohmann::json::parse(*second), c = nlohmann::json::parse(*bounds);
  // The same overlay asked for twice has one file name but two handle ids; another kind gets a
  // name of its own.
  EXPECT_EQ(a["name"], b["name"]);
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_NE(a["name"], c["name"]);
  EXPECT_EQ(a["source"], "export");
  EXPECT_TRUE(fs::exists(app_->paths.cache_dir / "overlays" / a["name"].get<std::string>()));

  // Both ids are unknown and the profile is the one reported, so the profile is checked ahead of
  // the handle.
  auto unknown = printcheck_overlay(*app_, runtime, R"({"handleId":"nope","profileId":"nope","overlay":"bounds"})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(rejection(unknown)["entity"], "printProfile");
  EXPECT_FALSE(printcheck_overlay(*app_, runtime, R"({"handleId":"h","profileId":"p","overlay":"edges"})"));
}

}  // namespace
}  // namespace veltro::commands
