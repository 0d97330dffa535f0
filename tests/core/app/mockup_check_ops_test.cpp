#include "app/mockup_check_ops.hpp"

#include <gtest/gtest.h>

#include "../../desktop/test_app.hpp"
#include "../printcheck/image_writers.hpp"
#include "../temp_dir.hpp"
#include "error/convert.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

class MockupCheck : public ::testing::Test {
 protected:
  MockupCheck() : app_(test::open_test_app(dir_)) {}

  std::string handle(const fs::path& path) {
    auto info = register_file_handle(app_->file_handles, path, FileSource::Dialog);
    EXPECT_TRUE(info);
    return info ? info->id : std::string();
  }

  test::TempDir dir_;
  std::shared_ptr<App> app_;
};

// The mockup page draws and measures a motif only when its road takes it: a
// picture past the decoders' pixel limit, a CMYK one (no pixels to draw) and
// a kind they do not read are refused as such before anything is drawn.
TEST_F(MockupCheck, AnswersWhetherTheMotifCanBeDrawn) {
  const fs::path motif = dir_.path() / "motiv.png";
  test::write_rgba_png(motif, 4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200));
  const fs::path huge = dir_.path() / "riesig.png";
  test::write_png_claiming(huge, 20'000, 20'000);
  const fs::path cmyk = dir_.path() / "druck.tif";
  test::write_tiff(cmyk, test::TiffSpec{.photometric = 5, .spp = 4});
  const fs::path floats = dir_.path() / "hdr.tif";
  test::write_tiff(floats, test::tiff_kind(30, 20, 2, 32, 3));  // RGB, 32-bit floats

  const struct {
    fs::path file;
    const char* answer;
  } cases[] = {{motif, R"({"refusal":null})"},
               {huge, R"({"refusal":"tooLarge"})"},
               {cmyk, R"({"refusal":"cmyk"})"},
               {floats, R"({"refusal":"unsupported"})"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto checked = check_mockup_source(*app_, handle(c.file));
    ASSERT_TRUE(checked);
    EXPECT_EQ(road_check_json(*checked), c.answer);
  }

  auto unknown = check_mockup_source(*app_, "h-unbekannt");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(to_app_error(unknown.error()), (AppError{AppError::NotFound{EntityKind::FileHandle, "h-unbekannt"}}));
  // A file gone since it was picked says nothing of a picture.
  const std::string gone = handle(motif);
  fs::remove(motif);
  EXPECT_FALSE(check_mockup_source(*app_, gone));
}

}  // namespace
}  // namespace veltro
