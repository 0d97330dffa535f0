#include "printcheck/picture_roads.hpp"

#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "core/printcheck/image_writers.hpp"
#include "core/temp_dir.hpp"
#include "printcheck/decode.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

class PictureRoadsTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

// Each road's answer is what the decoders then do with the file: the print
// check loads it (a CMYK picture without pixels), the mockup and the cut-out
// need its pixels. The kinds the decoders do not read are known from the
// header already, so no page is offered a file it fails on.
TEST_F(PictureRoadsTest, EachRoadSaysWhatTheDecodersDoWithThePicture) {
  const auto tiff = [](int photometric, int bps, int format) { return test::tiff_kind(30, 20, photometric, bps, format); };
  test::write_rgba_png(file("motiv.png"), 4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200));
  test::write_jpeg(file("druck.jpg"), test::JpegSpec{.components = 4});
  test::write_tiff(file("druck.tif"), test::TiffSpec{.photometric = PHOTOMETRIC_SEPARATED, .spp = 4});
  test::write_tiff(file("tief16.tif"), tiff(PHOTOMETRIC_RGB, 16, SAMPLEFORMAT_UINT));
  test::write_tiff(file("gleitkomma.tif"), tiff(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP));
  test::write_tiff(file("tief32.tif"), tiff(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_UINT));
  test::write_tiff(file("ycbcr.tif"), tiff(PHOTOMETRIC_YCBCR, 8, SAMPLEFORMAT_UINT));
  test::write_tiff(file("lab.tif"), tiff(PHOTOMETRIC_CIELAB, 8, SAMPLEFORMAT_UINT));
  test::write_png_claiming(file("riesig.png"), 20'000, 20'000);
  const std::string whole = test::read_file_bytes(file("motiv.png"));
  test::write_file_bytes(file("halb.png"), whole.substr(0, 20));
  test::write_file_bytes(file("notiz.png"), "kein Bild");

  const auto all = [](RoadRefusal r) { return PictureRoads{r, r, r}; };
  const PictureRoads cmyk{std::nullopt, RoadRefusal::Cmyk, RoadRefusal::Cmyk};
  const struct {
    const char* name;
    PictureRoads roads;
  } cases[] = {
      {"motiv.png", PictureRoads{}},
      {"tief16.tif", PictureRoads{}},
      {"druck.jpg", cmyk},
      {"druck.tif", cmyk},
      {"gleitkomma.tif", all(RoadRefusal::Unsupported)},
      {"tief32.tif", all(RoadRefusal::Unsupported)},
      {"ycbcr.tif", all(RoadRefusal::Unsupported)},
      {"lab.tif", all(RoadRefusal::Unsupported)},
      {"riesig.png", all(RoadRefusal::TooLarge)},
      {"halb.png", all(RoadRefusal::Unreadable)},
      {"notiz.png", all(RoadRefusal::Unreadable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto roads = read_picture_roads(file(c.name));
    ASSERT_TRUE(roads);
    EXPECT_EQ(*roads, c.roads);
    auto loaded = load_image_checked(file(c.name), c.name, kMaxImagePixels, kMaxDecodeBytes, {});
    EXPECT_EQ(loaded.has_value(), !roads->print);
    EXPECT_EQ(loaded.has_value() && loaded->pixels.has_value(), !roads->mockup);
    EXPECT_EQ(loaded.has_value() && loaded->pixels.has_value(), !roads->cutout);
  }

  // A file that is not there says nothing of a picture: no answer.
  EXPECT_FALSE(read_picture_roads(file("fehlt.png")));
  EXPECT_EQ(road_refusal_json(RoadRefusal::Cmyk), "cmyk");
  EXPECT_EQ(road_refusal_json(RoadRefusal::TooLarge), "tooLarge");
  EXPECT_EQ(road_refusal_json(RoadRefusal::Unsupported), "unsupported");
  EXPECT_EQ(road_refusal_json(RoadRefusal::Unreadable), "unreadable");
}

// A refused header is known for what it is; a failed read is not a refusal.
TEST(PictureRoads, AReadThatFailedOutsideTheFileRefusesNothing) {
  EXPECT_EQ(header_refusal(PrintError{PrintError::OutOfMemory{}}), std::nullopt);
  EXPECT_EQ(header_refusal(PrintError{Cancelled{}}), std::nullopt);
  EXPECT_EQ(header_refusal(PrintError{PrintError::TooLarge{20'000, 20'000, kMaxImagePixels}}), RoadRefusal::TooLarge);
  EXPECT_EQ(header_refusal(PrintError{PrintError::Decode{"PNG: Kopf beschädigt"}}), RoadRefusal::Unreadable);
}

}  // namespace
}  // namespace veltro
