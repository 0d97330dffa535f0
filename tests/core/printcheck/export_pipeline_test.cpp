/*
 * Runs whole exports on small PNG files generated in a temporary folder and inspects what ends up
 * on disk. The fixture builds the source and a work order whose progress callback records each
 * stage and can cancel at a chosen one. Tests then compare the recorded stage sequence, the
 * outcome and the decoded output, which shows how far a run got before it was refused or
 * cancelled. Publishing under numbered names and the JSON form of progress events are tested as
 * well. Recorded stages and the token live in the fixture, so a test that runs several exports has
 * to reset them where they matter.
 */
#include "printcheck/export_pipeline.hpp"

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/printcheck/print_fixtures.hpp"
#include "core/temp_dir.hpp"
#include "json/reader.hpp"
#include "printcheck/decode.hpp"
#include "printcheck/icc.hpp"
#include "util/fs.hpp"
#include "util/hash.hpp"

namespace veltro {
namespace {

using test::filled;
using test::paint;

// Each test gets a fresh fixture object, so state carries over between the runs within one test
// but not from one test to another.
class PrintExportPipeline : public ::testing::Test {
 protected:
  // A 600 × 400 source: a 400 × 200 opaque motif with a soft shadow below
  // and a faint speck far off.
  std::filesystem::path write_source(const std::string& name = "motiv.png") {
    RgbaImage image = filled(600, 400, {0, 0, 0, 0});
    paint(image, 100, 100, 500, 300, {200, 30, 30, 255});
    paint(image, 100, 300, 500, 320, {0, 0, 0, 128});
    // Pixel (590, 390) gets alpha 5; the + 3 selects the alpha byte of an RGBA pixel. If it
    // counted as visible, the crop would grow from 400 x 220 to 491 x 291, so the sizes checked in
    // the tests also prove that it is ignored.
    image.data[(std::size_t{390} * 600 + 590) * 4 + 3] = 5;
    const auto path = dir_.path() / name;
    test::write_rgba_png(path, image.width, image.height, image.data);
    return path;
  }

  // The default width works out to 33.87 mm, exactly 400 px at 300 dpi, so the standard motif is
  // exported at its own size. The callback captures this, so the order must not outlive the
  // fixture.
  ExportWorkOrder order(const std::filesystem::path& source, double width_mm = 254.0 * 400 / 3000) {
    ExportWorkOrder o;
    o.source_path = source;
    o.source_name = source.filename().string();
    o.output_path = dir_.path() / "out" / "druck.png";
    o.profile = test::tee_front_profile();
    o.profile.product.provider_product_id = "organic-shirt";
    o.options.planned_width_mm = width_mm;
    o.options.color_profile = ColorProfile::AdobeRgb;
    o.options.write_placement_json = true;
    o.progress = [this](const PrintExportEvent& e) {
      stages_.push_back(std::string(export_stage_name(e.stage)));
      // The stage is recorded before cancelling, so the stage that triggered the cancellation
      // still appears in stages().
      if (cancel_at_ && e.stage == *cancel_at_) token_.cancel();
    };
    // The order holds a copy of the token, and cancelling token_ in the callback still reaches it.
    // An order built before token_ is replaced keeps the old token.
    o.cancel = token_;
    return o;
  }

  std::string stages() const {
    std::string out;
    for (const std::string& s : stages_) out += (out.empty() ? "" : " ") + s;
    return out;
  }

  test::TempDir dir_;
  std::vector<std::string> stages_;
  std::optional<ExportStage> cancel_at_;
  CancellationToken token_;
};

TEST_F(PrintExportPipeline, WritesA300DpiPngWithProfileAndSidecar) {
  ASSERT_TRUE(make_dir(dir_.path() / "out"));
  auto outcome = run_print_export(order(write_source()));
  ASSERT_TRUE(outcome) << diagnostic(outcome.error());
  EXPECT_EQ(stages(), "decode analyze fix resample colorConvert encode verify");
  EXPECT_EQ(outcome->output_path, dir_.path() / "out" / "druck.png");
  // The visible box is 400 × 220 (motif and shadow); 33.87 mm is 400 px.
  EXPECT_EQ(outcome->width_px, 400u);
  EXPECT_EQ(outcome->height_px, 220u);
  EXPECT_EQ(outcome->dpi, 300u);

  auto header = read_image_header(outcome->output_path, kMaxImagePixels);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 400u);
  EXPECT_EQ(header->color_mode, ColorMode::Rgba);
  EXPECT_EQ(header->bit_depth, 8);
  ASSERT_TRUE(header->png_pixels_per_metre);
  // PNG stores whole pixels per metre: 300 / 0.0254 = 11811.02, kept as 11811. Converted back that
  // is 299.9994 dpi, hence the tolerance below.
  EXPECT_EQ(header->png_pixels_per_metre->first, 11811u);
  ASSERT_TRUE(header->dpi);
  EXPECT_NEAR(header->dpi->x, 300.0, 0.01);
  ASSERT_TRUE(header->icc_profile);
  EXPECT_EQ(classify_icc_profile(*header->icc_profile).kind, ImageColorProfile::AdobeRgb);
  // An sRGB chunk next to the embedded Adobe RGB profile would declare a second, conflicting
  // colour space.
  EXPECT_FALSE(header->srgb_chunk);
  EXPECT_EQ(outcome->report.color.profile, ImageColorProfile::AdobeRgb);

  ASSERT_TRUE(outcome->sidecar_path);
  EXPECT_EQ(*outcome->sidecar_path, dir_.path() / "out" / "druck.shirtigo.json");
  auto sidecar = read_file(*outcome->sidecar_path);
  ASSERT_TRUE(sidecar);
  auto tree = json::parse_value(*sidecar);
  ASSERT_TRUE(tree);
  auto bytes = read_file(outcome->output_path);
  ASSERT_TRUE(bytes);
  // The hash is compared with the bytes read back from disk, so the sidecar must describe the
  // final file, including its metadata chunks.
  EXPECT_EQ((*tree)["sha256"], sha256_hex(*bytes));
  EXPECT_EQ((*tree)["file"], "druck.png");
  EXPECT_EQ((*tree)["widthPx"], 400);
  EXPECT_EQ((*tree)["product"], "organic-shirt");

  // The speck and every resampling fringe below semiMin are gone; the shadow is kept.
  auto again = load_image_checked(outcome->output_path, "druck.png", kMaxImagePixels, kMaxDecodeBytes, {});
  ASSERT_TRUE(again);
  const auto& px = again->pixels->data;
  // Starting at 3 and stepping by 4 visits the alpha bytes alone; i / 4 in the message is the
  // pixel index.
  for (std::size_t i = 3; i < px.size(); i += 4) ASSERT_TRUE(px[i] == 0 || px[i] >= 13) << i / 4;
  // The export begins at source pixel (100, 100), so (200, 210) here is (300, 310) in the source,
  // inside the shadow rows 300 to 319. Its alpha of 128 must come through unchanged.
  EXPECT_EQ(px[(std::size_t{210} * 400 + 200) * 4 + 3], 128);
}

TEST_F(PrintExportPipeline, FullAreaCanvasAndResampledMotif) {
  ASSERT_TRUE(make_dir(dir_.path() / "out"));
  ExportWorkOrder o = order(write_source(), 100.0);
  o.options.mode = ExportArea::FullArea;
  // Without this the 400 px motif would stay at 400 px instead of reaching the 1181 px that 100 mm
  // requires.
  o.options.allow_upscale = true;
  o.options.offset_top_mm = 50;
  o.options.write_placement_json = false;
  o.options.color_profile = ColorProfile::Srgb;
  o.profile.print_area_mm = {300, 400};
  auto outcome = run_print_export(std::move(o));
  ASSERT_TRUE(outcome) << diagnostic(outcome.error());
  EXPECT_EQ(outcome->width_px, 3543u);
  EXPECT_EQ(outcome->height_px, 4724u);
  EXPECT_FALSE(outcome->sidecar_path);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out" / "druck.shirtigo.json"));
  auto loaded = load_image_checked(outcome->output_path, "d", kMaxImagePixels, kMaxDecodeBytes, {});
  ASSERT_TRUE(loaded);
  // 100 mm = 1181 px wide, centred; 50 mm = 591 px from the top. Motif pixels sit there.
  const auto& px = loaded->pixels->data;
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return px[(std::size_t{y} * 3543 + x) * 4 + 3]; };
  // The motif starts at column (3543 - 1181) / 2 = 1181 and row 591. The four probes check a point
  // inside, the row directly above, the column directly left and the first column itself, so a
  // shift of one pixel up or left is noticed.
  EXPECT_EQ(alpha(1771, 591 + 100), 255);
  EXPECT_EQ(alpha(1771, 590), 0);
  EXPECT_EQ(alpha(1180, 700), 0);
  EXPECT_EQ(alpha(1181, 700), 255);
}

TEST_F(PrintExportPipeline, RefusalsAndWhatTheyLeave) {
  // Blend without a garment: refused before anything is read or sent.
  {
    // The path does not exist, so an error about the garment instead of the file proves that the
    // options are checked first.
    ExportWorkOrder o = order(dir_.path() / "does-not-exist.png");
    o.options.fixes.semi_transparency = SemiTransparencyFix::BlendWithGarment;
    auto refused = run_print_export(std::move(o));
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<InvalidInput>(refused.error().v).field, "garmentColorId");
    EXPECT_EQ(stages(), "");
  }
  // No visible pixel.
  {
    const auto empty = dir_.path() / "leer.png";
    // Every pixel has alpha 5, which the analysis treats as invisible, so no crop box results
    // although the image is not fully transparent.
    const RgbaImage clear = filled(20, 20, {0, 0, 0, 5});
    test::write_rgba_png(empty, 20, 20, clear.data);
    auto refused = run_print_export(order(empty));
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<InvalidInput>(refused.error().v).reason, "Das Bild enthält kein sichtbares Motiv");
    EXPECT_EQ(stages(), "decode analyze");
  }
  // A canvas above the pixel limit is refused before resampling.
  {
    // The previous block left "decode analyze" in the list, the same text expected here, so stale
    // entries would make the comparison meaningless.
    stages_.clear();
    ExportWorkOrder o = order(write_source());
    o.profile.print_area_mm = {2000, 2000};
    o.options.mode = ExportArea::FullArea;
    auto refused = run_print_export(std::move(o));
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<PrintError::Encode>(refused.error().v).message, "Leinwand zu groß");
    EXPECT_EQ(stages(), "decode analyze");
  }
}

// The export prints only the version of the source that was checked: a file
// rewritten since is refused before anything is written.
TEST_F(PrintExportPipeline, ASourceRewrittenSinceItsCheckIsRefused) {
  const auto source = write_source();
  // The version has to be taken before the file is overwritten. The replacement has other
  // dimensions and content, so the two versions truly differ.
  auto checked = read_image_file_version(source);
  ASSERT_TRUE(checked);
  RgbaImage smaller = filled(120, 80, {0, 0, 0, 0});
  paint(smaller, 10, 10, 110, 70, {200, 30, 30, 255});
  test::write_rgba_png(source, smaller.width, smaller.height, smaller.data);

  ExportWorkOrder o = order(source);
  o.checked = *checked;
  auto refused = run_print_export(std::move(o));
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<InvalidInput>(refused.error().v),
            (InvalidInput{"handleId", "Die Datei hat sich seit der Prüfung geändert – bitte neu prüfen"}));
  EXPECT_EQ(stages(), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out" / "druck.png"));

  // The version as it is now exports.
  stages_.clear();
  ExportWorkOrder again = order(source);
  again.checked = read_image_file_version(source).value();
  auto written = run_print_export(std::move(again));
  ASSERT_TRUE(written) << written.error().v.index();
  // The new motif is 100 px wide and upscaling is off, so the planned 400 px are capped at 100.
  // This also shows that the new content was exported. The test does not create the "out" folder,
  // so the run has to succeed without it.
  EXPECT_EQ(written->width_px, 100u);
}

// Cancelling at colour conversion leaves no file. Cancelling when encoding is announced takes
// effect after the write: the call returns Cancelled, verify is not reached, yet PNG and sidecar
// both exist. A caller therefore cannot read Cancelled as "nothing was written".
TEST_F(PrintExportPipeline, CancellationBeforeAndAfterTheWrite) {
  ASSERT_TRUE(make_dir(dir_.path() / "out"));
  const auto source = write_source();
  cancel_at_ = ExportStage::ColorConvert;
  auto early = run_print_export(order(source));
  ASSERT_FALSE(early);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(early.error().v));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out" / "druck.png"));

  // The old token stays cancelled, so reusing it would stop the second run too early. It must be
  // replaced before order() copies it.
  token_ = CancellationToken{};
  stages_.clear();
  cancel_at_ = ExportStage::Encode;
  auto late = run_print_export(order(source));
  ASSERT_FALSE(late);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(late.error().v));
  EXPECT_EQ(stages(), "decode analyze fix resample colorConvert encode");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "out" / "druck.png"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "out" / "druck.shirtigo.json"));
}

// Two exports could pick the same free name and the later write replaced the
// earlier file. A name taken by the time of the write now gets the next counter.
TEST_F(PrintExportPipeline, NumberedDestinationsNeverReplace) {
  const auto out = dir_.path() / "out";
  ASSERT_TRUE(make_dir(out));
  ASSERT_TRUE(write_atomic(out / "druck.png", "earlier export"));
  ASSERT_TRUE(write_atomic(out / "druck (2).png", "another one"));
  ExportWorkOrder o = order(write_source());
  // Counting starts at 1, which stands for the plain name. "druck.png" and "druck (2).png" are
  // taken, so the export lands on "druck (3).png", and the sidecar follows the name finally chosen
  // rather than the one requested.
  o.publish = ExportPublish{false, 1, "druck.png"};
  auto outcome = run_print_export(std::move(o));
  ASSERT_TRUE(outcome) << diagnostic(outcome.error());
  EXPECT_EQ(outcome->output_path, out / "druck (3).png");
  EXPECT_EQ(*outcome->sidecar_path, out / "druck (3).shirtigo.json");
  EXPECT_EQ(*read_file(out / "druck.png"), "earlier export");
  EXPECT_EQ(*read_file(out / "druck (2).png"), "another one");

  auto direct = publish_new_file(out, "x.png", 1, "a");
  auto second = publish_new_file(out, "x.png", 1, "b");
  ASSERT_TRUE(direct && second);
  EXPECT_EQ(*direct, out / "x.png");
  EXPECT_EQ(*second, out / "x (2).png");
  EXPECT_EQ(*read_file(out / "x.png"), "a");
  // With a sidecar, a name whose sidecar name is taken is taken.
  ASSERT_TRUE(write_atomic(out / "y.shirtigo.json", "the user's"));
  // The last argument makes the sidecar name count as well: "y.png" is free, but "y.shirtigo.json"
  // exists, so the pair moves on to "y (2)" and the existing JSON is not overwritten.
  auto beside = publish_new_file(out, "y.png", 1, "c", true);
  ASSERT_TRUE(beside);
  EXPECT_EQ(*beside, out / "y (2).png");
  // After several publishes, including ones that met a taken name, no temporary file may remain in
  // the destination folder.
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".veltro-tmp-")) << entry.path();
  }
}

// Each type writes just the fields that belong to it: the job id appears for Started and the stage
// for Stage. The Decode passed to the Started and Finished events is a filler and must not show up
// in their JSON.
TEST(PrintExportEvents, ChannelForm) {
  EXPECT_EQ(print_export_event_json({PrintExportEvent::Type::Started, "j1", ExportStage::Decode}),
            R"({"type":"started","jobId":"j1"})");
  EXPECT_EQ(print_export_event_json({PrintExportEvent::Type::Stage, "", ExportStage::ColorConvert}),
            R"({"type":"stage","stage":"colorConvert"})");
  EXPECT_EQ(print_export_event_json({PrintExportEvent::Type::Finished, "", ExportStage::Decode}),
            R"({"type":"finished"})");
}

}  // namespace
}  // namespace veltro
