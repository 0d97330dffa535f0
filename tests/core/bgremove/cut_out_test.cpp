/*
 * Runs the colour key cutout on small pictures written into a temporary folder and checks the
 * resulting file, the reported stages, the error kinds and the use of the slots. Each run is
 * described by an order from the fixture and takes a slot from a CutoutSlots, which most tests
 * here give a single slot, so that a slot not handed back would block the next run. The check made
 * before a run is held against the run itself, picture by picture. The last test covers clearing
 * the folder the cutouts are written to.
 */
#include "bgremove/cut_out.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"
#include "printcheck/decode.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// White backdrop with a red square in the middle.
std::vector<std::uint8_t> motif(std::uint32_t w, std::uint32_t h) {
  // All four channels start at 255, so the picture is opaque white and the loop only has to clear
  // green and blue.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  // The bounds are whole-number divisions: at 40 x 30 the square covers x 10 to 29 and y 7 to 21,
  // so the corners stay backdrop.
  for (std::uint32_t y = h / 4; y < h * 3 / 4; ++y) {
    for (std::uint32_t x = w / 4; x < w * 3 / 4; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
      p[1] = 0;
      p[2] = 0;
    }
  }
  return rgba;
}

// A failed read is recorded without ending the test and yields an empty image, so callers must
// assert the size before they index into the data.
RgbaImage read_back(const fs::path& path) {
  auto loaded = load_image_checked(path, "out.png", kCutoutMaxPixels, kMaxDecodeBytes, CancellationToken());
  EXPECT_TRUE(loaded && loaded->pixels);
  return loaded && loaded->pixels ? *loaded->pixels : RgbaImage{};
}

class ColorKeyCutoutRun : public ::testing::Test {
 protected:
  // Nothing in the fixture creates cache/bgremove, so a successful run also shows that the output
  // folder gets made. The stage callback keeps a pointer to the fixture and appends to one shared
  // list, so a test that compares the stages can do only one run.
  ColorKeyCutout order(const fs::path& source) {
    ColorKeyCutout run;
    run.source = source;
    run.output = dir_.path() / "cache" / "bgremove" / "out.png";
    run.stage = [this](BgRemoveStage s) { stages_.push_back(s); };
    return run;
  }
  // Pictures no run can cut: a CMYK one, and one that does not read.
  fs::path cmyk_picture() {
    const fs::path cmyk = dir_.path() / "cmyk.jpg";
    test::JpegSpec spec;
    spec.components = 4;
    test::write_jpeg(cmyk, spec);
    return cmyk;
  }
  fs::path broken_picture() {
    const fs::path broken = dir_.path() / "kaputt.png";
    // The bytes begin with the PNG signature but no chunk follows it, so the file looks like a PNG
    // and still cannot be decoded.
    test::write_file_bytes(broken, "\x89PNG\r\n\x1a\n nothing else");
    return broken;
  }
  test::TempDir dir_;
  std::vector<BgRemoveStage> stages_;
};

TEST_F(ColorKeyCutoutRun, WritesAPngOfTheSameSizeWithTheBackdropTransparent) {
  const fs::path source = dir_.path() / "motiv.png";
  test::write_rgba_png(source, 40, 30, motif(40, 30));
  CutoutSlots slots(1);
  ASSERT_TRUE(remove_background_color_key(order(source), slots));
  // The whole list is compared, so a stage that is missing, repeated or out of order fails.
  EXPECT_EQ(stages_, (std::vector{BgRemoveStage::Load, BgRemoveStage::Compose, BgRemoveStage::Encode}));
  const RgbaImage out = read_back(dir_.path() / "cache" / "bgremove" / "out.png");
  ASSERT_EQ(out.width, 40u);
  ASSERT_EQ(out.height, 30u);
  EXPECT_EQ(out.data[3], 0);
  EXPECT_EQ(out.data[0], 255) << "colour under the cut stays";
  // Pixel (20, 15) lies inside the red square; its alpha sits at (15 * 40 + 20) * 4 + 3 = 2483.
  EXPECT_EQ(out.data[(std::size_t{15} * 40 + 20) * 4 + 3], 255);
  EXPECT_EQ(slots.free_count(), 1u) << "the slot comes back";
}

TEST_F(ColorKeyCutoutRun, RefusesWhatItCannotCutAndWritesNothing) {
  const fs::path cmyk = cmyk_picture();
  const fs::path broken = broken_picture();

  // One slot serves both runs: had the refused first run kept it, the second would never start.
  CutoutSlots slots(1);
  auto refused = remove_background_color_key(order(cmyk), slots);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), invalid_input_error("handleId", "Dieses Bild lässt sich nicht freistellen"));
  auto unreadable = remove_background_color_key(order(broken), slots);
  ASSERT_FALSE(unreadable);
  EXPECT_NE(std::get_if<PrintError>(&unreadable.error().v), nullptr);
  // Both orders name the same output, so one look covers both refusals.
  EXPECT_FALSE(fs::exists(dir_.path() / "cache" / "bgremove" / "out.png"));
}

// The check before a run refuses from the header what the run refuses, also
// the kinds the decoders do not read; only a file that is not there fails
// the check as it fails the run.
TEST_F(ColorKeyCutoutRun, TheCheckBeforeARunRefusesWhatTheRunRefuses) {
  const fs::path rgb = dir_.path() / "motiv.png";
  test::write_rgba_png(rgb, 40, 30, motif(40, 30));
  const fs::path cmyk = cmyk_picture();
  const fs::path broken = broken_picture();

  const fs::path floats = dir_.path() / "gleitkomma.tif";
  test::write_tiff(floats, test::tiff_kind(30, 20, 2, 32, 3));  // RGB, 32-bit floats
  const fs::path ycbcr = dir_.path() / "ycbcr.tif";
  test::write_tiff(ycbcr, test::tiff_kind(30, 20, 6, 8, 1));
  const fs::path huge = dir_.path() / "riesig.png";
  // 20,000 x 20,000 is 400 million pixels.
  test::write_png_claiming(huge, 20'000, 20'000);

  // `reads` false means the check itself fails; `reads` true without a refusal means the picture
  // can be cut.
  const struct {
    fs::path file;
    bool reads;
    std::optional<RoadRefusal> refusal;
  } cases[] = {{rgb, true, std::nullopt},
               {cmyk, true, RoadRefusal::Cmyk},
               {floats, true, RoadRefusal::Unsupported},
               {ycbcr, true, RoadRefusal::Unsupported},
               {huge, true, RoadRefusal::TooLarge},
               {broken, true, RoadRefusal::Unreadable},
               {dir_.path() / "fehlt.png", false, std::nullopt}};
  CutoutSlots slots(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto checked = check_cutout_source(c.file);
    auto ran = remove_background_color_key(order(c.file), slots);
    ASSERT_EQ(checked.has_value(), c.reads);
    if (!c.reads) {
      EXPECT_NE(std::get_if<PrintError>(&checked.error().v), nullptr);
      EXPECT_FALSE(ran);
      // A failed check holds no value, so the comparisons below must not be reached.
      continue;
    }
    // Two layers: the result says whether the check could read the file, the optional inside it
    // whether the picture is refused.
    EXPECT_EQ(*checked, c.refusal);
    EXPECT_EQ(ran.has_value(), !c.refusal);
  }
}

TEST_F(ColorKeyCutoutRun, ACancelledRunEndsCancelledWithoutAFile) {
  const fs::path source = dir_.path() / "motiv.png";
  test::write_rgba_png(source, 64, 64, motif(64, 64));
  ColorKeyCutout run = order(source);
  run.cancel.cancel();
  CutoutSlots slots(1);
  auto result = remove_background_color_key(run, slots);
  ASSERT_FALSE(result);
  // The cancellation may arrive directly or wrapped in a PrintError, depending on which step
  // notices it; both count.
  const bool cancelled = std::holds_alternative<Cancelled>(result.error().v) ||
                         (std::holds_alternative<PrintError>(result.error().v) &&
                          std::holds_alternative<Cancelled>(std::get<PrintError>(result.error().v).v));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(fs::exists(run.output));
}

TEST_F(ColorKeyCutoutRun, WaitsForAFreeSlotBeforeLoading) {
  const fs::path source = dir_.path() / "motiv.png";
  test::write_rgba_png(source, 32, 32, motif(32, 32));
  CutoutSlots slots(1);
  auto held = slots.acquire(CancellationToken());
  ASSERT_TRUE(held);

  ColorKeyCutout first = order(source);
  // The flag is atomic because the loop below reads it while the worker runs. `result` is a plain
  // optional and is therefore read only after the join.
  std::atomic<bool> done{false};
  std::optional<Result<CutoutRemoved>> result;
  std::thread worker([&] {
    result.emplace(remove_background_color_key(first, slots));
    done = true;
  });
  while (slots.waiting_count() == 0 && !done) std::this_thread::yield();
  // The loop also ends when the worker finishes early; the count is then 0 and this fails instead
  // of hanging. It must not be an ASSERT, since returning before the join would destroy a running
  // thread and end the process.
  EXPECT_EQ(slots.waiting_count(), 1u) << "the run went ahead without a slot";
  EXPECT_FALSE(fs::exists(first.output));
  // Gives the slot back; without this the join would wait forever.
  held.reset();
  worker.join();
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_TRUE(fs::exists(first.output));

  // A run cancelled while it waits gives up without a file.
  auto again = slots.acquire(CancellationToken());
  ASSERT_TRUE(again);
  ColorKeyCutout second = order(source);
  second.output = dir_.path() / "zweite.png";
  // The token is cancelled before the call, which runs on this thread while `again` holds the only
  // slot, so only the cancellation can make it return.
  second.cancel.cancel();
  auto cancelled = remove_background_color_key(second, slots);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), CoreError{Cancelled{}});
  EXPECT_FALSE(fs::exists(second.output));
}

TEST(CutoutFolderPrune, RemovesTheFilesOfEarlierRunsOnly) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "bgremove";
  fs::create_directories(folder / "unter");
  test::write_file_bytes(folder / "alt-freigestellt-0123456789ab.png", "x");
  test::write_file_bytes(folder / "unter" / "bleibt.txt", "x");
  test::write_file_bytes(dir.path() / "daneben.png", "x");
  // Only files lying directly in the folder go; the subfolder with its content and the file beside
  // the folder stay.
  prune_cutout_folder(folder);
  EXPECT_FALSE(fs::exists(folder / "alt-freigestellt-0123456789ab.png"));
  EXPECT_TRUE(fs::exists(folder / "unter" / "bleibt.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "daneben.png"));
  prune_cutout_folder(dir.path() / "fehlt");  // no folder: nothing to do
}

}  // namespace
}  // namespace veltro
