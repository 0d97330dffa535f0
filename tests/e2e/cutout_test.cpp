// The cut-out page in the real window: a shipped sample listed, handed to the
// page, cut out by colour key, compared on the backdrops and saved into the
// library's "Export" folder as a PNG with transparency.

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "app_fixture.hpp"
#include "core/printcheck/image_writers.hpp"
#include "png_pixels.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the tests a shared folder to save into and the path of the shipped samples. A test makes
// the folder the library, opens the page from the rail, hands it a picture through the drop door,
// runs the cut-out and saves; it then reads the file in the folder's "Export" with read_alpha()
// instead of relying on what the page says.
class CutoutPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
    samples_ = app_dir / "packs" / "samples";
  }

  void prepare_environment(std::map<std::string, std::string>& env) override {
    shared_ = dir_.path() / "home" / "Geteilt";
    fs::create_directories(shared_);
    // The library's folder dialog answers with the shared folder.
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json")
        << Json::array({shared_.string()}).dump();
    (void)env;
  }

  // The shared folder as the library to save into, as its page's chooser sets it.
  void use_shared_library() {
    // Two steps: the chooser answers with a candidate, and its candidateId is what
    // library_use_root takes. The dialog's answer must already lie in the config folder, which
    // prepare_environment() sees to.
    const Json candidate = invoke("library_choose_root");
    ASSERT_TRUE(candidate.value("ok", false)) << candidate.dump();
    const Json used =
        invoke("library_use_root",
               Json{{"req", {{"candidateId", candidate["value"]["candidateId"]}, {"initialize", true}}}});
    ASSERT_TRUE(used.value("ok", false)) << used.dump();
  }

  fs::path samples_;
  fs::path shared_;
};

// Width, height, whether any pixel is fully transparent and any opaque, and
// the alpha of the top left corner and of a point on the mug.
struct Alpha {
  // The defaults mean "not read": no width, neither flag set, and -1 for the two points, as 0 is a
  // real alpha value (fully transparent).
  std::uint32_t width = 0, height = 0;
  bool clear = false, opaque = false;
  int corner = -1, mug = -1;
};

// Uses libpng's simplified reading. A file that cannot be opened or decoded gives the defaults, so
// the callers' expectations fail on it without a separate error path.
Alpha read_alpha(const fs::path& path) {
  Alpha out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
  // Has to come before PNG_IMAGE_SIZE, which is worked out from the format: 600 × 450 pixels at 4
  // bytes are 1,080,000 bytes. It also makes libpng deliver four channels whatever the file holds;
  // a picture without alpha reads as opaque throughout.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // Row stride 0 means rows packed without gaps, which the index arithmetic below relies on.
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return out;
  out.width = image.width;
  out.height = image.height;
  // Byte 3 of each group of four is the alpha, so the loop starts there and steps over the
  // colours.
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    out.clear = out.clear || rgba[i] == 0;
    out.opaque = out.opaque || rgba[i] == 255;
  }
  out.corner = rgba[3];
  // A point 45 % across and 30 % down, multiplied before dividing to stay in whole numbers. At 600
  // × 450 it is (270, 135), whose alpha is byte (135 * 600 + 270) * 4 + 3 = 325,083.
  const std::size_t mug_x = image.width * 45 / 100, mug_y = image.height * 30 / 100;
  out.mug = rgba[(mug_y * image.width + mug_x) * 4 + 3];
  return out;
}

// Reads the type from the file itself, since read_alpha() has every picture converted to RGBA and
// cannot tell. The offset is 8 bytes of signature, 4 of chunk length, 4 of chunk name, 4 of width,
// 4 of height and 1 of bit depth: 25. A file too short leaves zeros there and so does not pass for
// type 6.
std::uint8_t png_colour_type(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(26, '\0');
  in.read(head.data(), 26);
  return static_cast<std::uint8_t>(head[25]);
}

TEST_F(CutoutPage, CutsOutASampleAndSavesItIntoTheLibrary) {
  use_shared_library();

  // The shipped samples come as fresh handles.
  const Json samples = invoke("samples_list");
  ASSERT_TRUE(samples.value("ok", false)) << samples.dump();
  ASSERT_TRUE(samples["value"].is_array() && !samples["value"].empty()) << samples.dump();
  const Json& first = samples["value"][0];
  EXPECT_EQ(first.value("id", ""), "motiv-nebelbank");
  EXPECT_EQ(first.value("title", ""), "Motiv nebelbank");
  EXPECT_EQ(first["handle"].value("source", ""), "sample");
  // An ASSERT, because the next line reads the second entry and must not do so in a shorter list.
  ASSERT_EQ(samples["value"].size(), 2u) << samples.dump();
  EXPECT_EQ(samples["value"][1].value("id", ""), "produktfoto-papier");

  auto clicked = click("[data-testid=\"rail-cutout\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  // The drop further down goes to the window, not to a named page, so the cut-out page has to be
  // showing before it.
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-empty\"]');", 20s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("01-leer");

  // The product photo on plain paper handed to the page as a drop on the window.
  const fs::path sample = samples_ / "produktfoto-papier.png";
  // The door takes a text/uri-list, in which each line ends with CR LF.
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + sample.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  // "complete" is also true for an image that failed to load; only a natural width above 0 shows
  // that it was decoded.
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('[data-testid="compare-view"] img');
    return v && v.complete && v.naturalWidth > 0;
  )",
                         20s))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(run("return document.querySelector('.title-context')?.textContent;"), "produktfoto-papier.png");

  clicked = click("[data-testid=\"cutout-run\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json after;
  // The new button text alone is not enough: the second image must have loaded too, or the
  // screenshot and the pixel checks below could come too early. The script answers with the
  // backdrop's name, which serves both as the sign that it is done and as the value checked next.
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="cutout-run"]');
    const imgs = document.querySelectorAll('[data-testid="compare-view"] img');
    return b && b.textContent === 'Erneut freistellen' && imgs.length === 2 && imgs[1].complete && imgs[1].naturalWidth > 0
        ? document.querySelector('[data-testid="compare-view"]').getAttribute('data-backdrop') : null;
  )",
                         30s, &after))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(after, "garment");
  const std::string inspector =
      run("return document.querySelector('.inspector').textContent;").get<std::string>();
  EXPECT_NE(inspector.find("600 × 450 px"), std::string::npos) << inspector;
  run_async(kPainted);
  screenshot("02-nachher-textil");

  // Right of the divider the paper is gone: near the picture's top right corner the dark garment shows.
  const Json corner = run(R"(
    // Where the picture is drawn inside its box (fitted, centred).
    const img = document.querySelector('[data-testid="compare-after"] img');
    const r = img.getBoundingClientRect();
    const s = Math.min(r.width / img.naturalWidth, r.height / img.naturalHeight);
    const w = img.naturalWidth * s, h = img.naturalHeight * s;
    const left = r.left + (r.width - w) / 2, top = r.top + (r.height - h) / 2;
    return [Math.round(left + w - 12), Math.round(top + 12), Math.round(left + 12)];
  )");
  // The three numbers are the x on the cut-out side, the shared y and the x on the untouched side,
  // each 12 px inside the drawn picture. A 600 × 450 picture in a box of 900 × 600 is scaled by
  // 1.33 to 800 × 600 and leaves 50 px free at either side, so the two x lie 838 and 62 px from
  // the box's left edge.
  ASSERT_TRUE(corner.is_array() && corner.size() == 3) << corner.dump();
  // The page's coordinates are used as pixels of the screenshot without scaling, which needs one
  // CSS pixel to be one pixel of the shot.
  auto shot = session_->screenshot_png();
  ASSERT_TRUE(shot) << shot.error();
  const Rgba pixels = decode_png(*shot);
  // Checked before the pixels are fetched; the cut-out side's x is the larger of the two, so it
  // covers both.
  ASSERT_GT(pixels.width, corner[0].get<std::uint32_t>());
  const std::uint8_t* after_px = pixels.at(corner[0].get<std::uint32_t>(), corner[1].get<std::uint32_t>());
  const std::uint8_t* before_px = pixels.at(corner[2].get<std::uint32_t>(), corner[1].get<std::uint32_t>());
  // Sums of the three channels: below 240 is an average under 80, which is dark, and above 600 an
  // average over 200, which is still paper. The wide gap between the limits leaves room for
  // scaling and shading.
  EXPECT_LT(after_px[0] + after_px[1] + after_px[2], 3 * 80) << "after side still shows the paper";
  EXPECT_GT(before_px[0] + before_px[1] + before_px[2], 3 * 200) << "before side lost the paper";

  // The button's text and the value the view then carries. "garment" is not among them, as it was
  // the backdrop straight after the run; "checker" comes last because the screenshot below shows
  // it.
  const std::pair<const char*, const char*> backdrops[] = {
      {"Papier", "paper"}, {"Tinte", "ink"}, {"Schachbrett", "checker"}};
  for (const auto& [label, backdrop] : backdrops) {
    // CSS cannot select by text, so the button is found by script and marked for click(). The mark
    // of the round before is removed first, or the selector would match two buttons from the
    // second round on.
    ASSERT_TRUE(run(R"(
      for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
      const b = [...document.querySelectorAll('.co-backdrops button')].find(x => x.textContent === arguments[0]);
      if (b) b.setAttribute('data-e2e', 'backdrop');
      return !!b;
    )",
                    Json::array({label})) == true)
        << label;
    clicked = click("[data-e2e=\"backdrop\"]");
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
    // Waits for the view to change, so that the next round or the screenshot does not meet the old
    // backdrop.
    ASSERT_TRUE(wait_until(std::string("return document.querySelector('[data-testid=\"compare-view\"]')"
                                       ".getAttribute('data-backdrop') === '") +
                           backdrop + "';"));
  }
  run_async(kPainted);
  screenshot("03-nachher-schachbrett");

  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  Json saved;
  // Answers with the bar's text only in the state "done"; until then null keeps the wait going.
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('.output-bar');
    return b && b.getAttribute('data-state') === 'done' ? b.textContent : null;
  )",
                         30s, &saved))
      << run("return document.querySelector('.output-bar').textContent;").dump() << "\n"
      << run("return document.body.innerText;").dump();
  EXPECT_NE(saved.get<std::string>().find("Gespeichert: "), std::string::npos) << saved.dump();
  run_async(kPainted);
  screenshot("04-gespeichert");

  // The copy in the library: a PNG with alpha, the paper cut away and the mug kept.
  std::vector<fs::path> exported;
  for (const auto& entry : fs::directory_iterator(shared_ / "Export")) exported.push_back(entry.path());
  // Exactly one file: exported[0] then does not depend on the order in which the folder is listed,
  // and a second copy would be noticed.
  ASSERT_EQ(exported.size(), 1u);
  const std::string name = exported[0].filename().string();
  // rfind with position 0 tests the beginning of the name only; what follows the prefix is left
  // open.
  EXPECT_EQ(name.rfind("produktfoto-papier-freigestellt-", 0), 0u) << name;
  EXPECT_EQ(exported[0].extension(), ".png");
  // Type 6 is truecolour with alpha.
  EXPECT_EQ(png_colour_type(exported[0]), 6);
  const Alpha alpha = read_alpha(exported[0]);
  EXPECT_EQ(alpha.width, 600u);
  EXPECT_EQ(alpha.height, 450u);
  EXPECT_TRUE(alpha.clear);
  EXPECT_TRUE(alpha.opaque);
  // One point on each side of the cut: the corner is paper and must be gone, the mug must be
  // wholly kept. The two flags above would also be satisfied by a cut in the wrong place.
  EXPECT_EQ(alpha.corner, 0);
  EXPECT_EQ(alpha.mug, 255);
}

// A picture wider than the view's previews: white paper with a dark block in the middle.
void write_wide_photo(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  // The near-white fill of 250 is the backdrop to be removed. The size is widened to size_t before
  // multiplying, so it is not worked out in 32 bits.
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3, 250);
  // The block covers the middle half each way: at 5000 × 1200 columns 1250 to 3749 and rows 300 to
  // 899. All four corners stay paper.
  for (std::uint32_t y = height / 4; y < height * 3 / 4; ++y) {
    for (std::uint32_t x = width / 4; x < width * 3 / 4; ++x) {
      std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
      p[0] = 30, p[1] = 60, p[2] = 120;
    }
  }
  // Leaves only this function when it fails; the test that called it goes on.
  ASSERT_TRUE(write_png(path, width, height, PNG_FORMAT_RGB, rgb)) << path;
}

TEST_F(CutoutPage, SavesALargePictureAtTheSizeTheCutOutHas) {
  use_shared_library();
  const fs::path photo = dir_.path() / "home" / "breitbild.png";
  // Wider than the 4096 px the view may show, so a file saved from the preview would be recognised
  // by its size.
  write_wide_photo(photo, 5000, 1200);

  auto clicked = click("[data-testid=\"rail-cutout\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-empty\"]');", 20s));
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + photo.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  // The view's preview of so large a picture is made first.
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('[data-testid="compare-view"] img');
    return v && v.complete && v.naturalWidth > 0;
  )",
                         120s))
      << run("return document.body.innerText;").dump();
  clicked = click("[data-testid=\"cutout-run\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="cutout-run"]');
    const imgs = document.querySelectorAll('[data-testid="compare-view"] img');
    return b && b.textContent === 'Erneut freistellen' && imgs.length === 2 && imgs[1].complete && imgs[1].naturalWidth > 0;
  )",
                         180s))
      << run("return document.body.innerText;").dump();
  // The page plans the full size, while the view only shows a preview of it.
  const Json shown = run(R"(
    return {bar: document.querySelector('.output-bar').textContent,
            view: document.querySelectorAll('[data-testid="compare-view"] img')[1].naturalWidth};
  )");
  // The bar must name the full size while the image in the view, measured by its own natural
  // width, stays within the preview's limit.
  EXPECT_NE(shown.value("bar", "").find("5000 × 1200 px"), std::string::npos) << shown.dump();
  EXPECT_LE(shown.value("view", 0), 4096) << shown.dump();

  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  Json saved;
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('.output-bar');
    return b && b.getAttribute('data-state') === 'done' ? b.textContent : null;
  )",
                         30s, &saved))
      << run("return document.querySelector('.output-bar').textContent;").dump();
  run_async(kPainted);
  screenshot("05-gross-gespeichert");

  std::vector<fs::path> exported;
  for (const auto& entry : fs::directory_iterator(shared_ / "Export")) exported.push_back(entry.path());
  ASSERT_EQ(exported.size(), 1u);
  // Ties the message to the file: the name the bar gives is that of the one file in the folder.
  EXPECT_NE(saved.get<std::string>().find(exported[0].filename().string()), std::string::npos) << saved.dump();
  const Alpha alpha = read_alpha(exported[0]);
  // The size of the picture dropped, not that of the preview the page worked with on screen.
  EXPECT_EQ(alpha.width, 5000u);
  EXPECT_EQ(alpha.height, 1200u);
  EXPECT_EQ(alpha.corner, 0);
  EXPECT_TRUE(alpha.opaque);
}

TEST_F(CutoutPage, SaysWhenNothingOfThePictureIsLeftAndAsksBeforeSavingIt) {
  use_shared_library();
  // A picture that is all backdrop.
  const fs::path white = dir_.path() / "home" / "weiss.png";
  // 320 × 240 pixels of three bytes, each 255: there is nothing but backdrop, so the colour key
  // leaves no pixel.
  ASSERT_TRUE(write_png(white, 320, 240, PNG_FORMAT_RGB, std::vector<std::uint8_t>(320 * 240 * 3, 255))) << white;

  auto clicked = click("[data-testid=\"rail-cutout\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-empty\"]');", 20s));
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + white.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"compare-view\"]');", 20s));

  // The model method says only what this build has.
  ASSERT_TRUE(run(R"(
    const b = [...document.querySelectorAll('.inspector button, .inspector [role=radio]')].find(x => x.textContent === 'Modell');
    if (b) b.setAttribute('data-e2e', 'model');
    return !!b;
  )") == true);
  clicked = click("[data-e2e=\"model\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelector('.inspector').textContent.includes('Dieser Build enthält keine Modelle');"));
  const std::string model = run("return document.querySelector('.inspector').textContent;").get<std::string>();
  // The panel must not promise a one-time download next to the notice that this build has no
  // models.
  EXPECT_EQ(model.find("lädt sich einmalig"), std::string::npos) << model;
  run_async(kPainted);
  screenshot("06-modell");
  // Back to the colour key, the method the run below is meant to use. The mark has another value
  // than the one on the model button, so both can stay without the selector matching twice.
  ASSERT_TRUE(run(R"(
    const b = [...document.querySelectorAll('.inspector button, .inspector [role=radio]')].find(x => x.textContent === 'Farbschlüssel');
    if (b) b.setAttribute('data-e2e', 'key');
    return !!b;
  )") == true);
  clicked = click("[data-e2e=\"key\"]");
  ASSERT_TRUE(clicked) << clicked.error();

  clicked = click("[data-testid=\"cutout-run\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json inspector;
  // Waits for the button's text alone: this test is about the panel's words, not about a second
  // image.
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="cutout-run"]');
    return b && b.textContent === 'Erneut freistellen' ? document.querySelector('.inspector').textContent : null;
  )",
                         30s, &inspector))
      << run("return document.body.innerText;").dump();
  const std::string said = inspector.get<std::string>();
  EXPECT_NE(said.find("Nichts ist übrig: Das ganze Bild wurde als Hintergrund entfernt."), std::string::npos) << said;
  // The praise for clean edges must not appear beside the message that nothing is left.
  EXPECT_EQ(said.find("Kanten sauber"), std::string::npos) << said;
  run_async(kPainted);
  screenshot("07-nichts-uebrig");

  // Saving asks first; "Abbrechen" saves nothing.
  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  // The [open] part matters: the dialog's element may be in the page while it is closed.
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-confirm-save\"][open]');"))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("08-speichern-fragen");
  // Pressed by script, with the answer saying whether a button of that text was there at all; a
  // missing one fails here and not in the wait that follows.
  ASSERT_TRUE(run(R"(
    const b = [...document.querySelectorAll('[data-testid="cutout-confirm-save"] button')].find(x => x.textContent === 'Abbrechen');
    if (b) b.click();
    return !!b;
  )") == true);
  ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"cutout-confirm-save\"][open]');"));
  // Either state is right after cancelling: the folder was never made, or it is empty. exists() is
  // asked first, as is_empty() throws on a path that is not there.
  EXPECT_TRUE(!fs::exists(shared_ / "Export") || fs::is_empty(shared_ / "Export"));

  // The same button again: cancelling must leave the page able to ask and save once more.
  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-confirm-save\"][open]');"));
  ASSERT_TRUE(run(R"(
    const b = [...document.querySelectorAll('[data-testid="cutout-confirm-save"] button')].find(x => x.textContent === 'Trotzdem speichern');
    if (b) b.click();
    return !!b;
  )") == true);
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('.output-bar');
    return b && b.getAttribute('data-state') === 'done';
  )",
                         30s))
      << run("return document.querySelector('.output-bar').textContent;").dump();
  std::vector<fs::path> exported;
  for (const auto& entry : fs::directory_iterator(shared_ / "Export")) exported.push_back(entry.path());
  // One file after two presses of the save button: the cancelled one has not written a copy later
  // on either.
  ASSERT_EQ(exported.size(), 1u);
  const Alpha alpha = read_alpha(exported[0]);
  // Also catches a file that could not be read, for which read_alpha() leaves both flags false and
  // the next line alone would pass.
  EXPECT_TRUE(alpha.clear);
  EXPECT_FALSE(alpha.opaque);
}

// A CMYK picture, which the cut-out cannot take: the page says so as soon as
// the picture is there, offers no run that must fail and starts no job.
TEST_F(CutoutPage, SaysWhyACmykPictureCannotBeCutOutAndOffersNoRun) {
  const fs::path cmyk = dir_.path() / "home" / "druck.jpg";
  // Four components make the JPEG a CMYK one.
  test::write_jpeg(cmyk, test::JpegSpec{.width = 600, .height = 400, .components = 4});

  auto clicked = click("[data-testid=\"rail-cutout\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"cutout-empty\"]');", 20s));
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + cmyk.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  Json shown;
  // All four facts are taken in one script once the reason appears, so they describe the same
  // moment of the page.
  ASSERT_TRUE(wait_until(R"(
    const why = document.querySelector('[data-testid="cutout-refused"]');
    return why ? {why: why.textContent, run: !!document.querySelector('[data-testid="cutout-run"]'),
                  bar: document.querySelector('.output-bar').textContent,
                  context: document.querySelector('.title-context')?.textContent} : null;
  )",
                         20s, &shown))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(shown["why"], "Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um.");
  EXPECT_EQ(shown["run"], false) << shown.dump();
  EXPECT_EQ(shown["context"], "druck.jpg") << shown.dump();
  // The bar must point to another picture; asking for a cut-out first would send the user to a
  // step this page does not offer.
  EXPECT_NE(shown.value("bar", "").find("Erst ein anderes Bild wählen"), std::string::npos) << shown.dump();
  EXPECT_EQ(shown.value("bar", "").find("Erst freistellen"), std::string::npos) << shown.dump();
  // The page may look right and still have started something, so the shell's own list is asked. It
  // can only be empty because this test ran no job before.
  const Json jobs = invoke("jobs_recent");
  ASSERT_TRUE(jobs.value("ok", false)) << jobs.dump();
  EXPECT_TRUE(jobs["value"].empty()) << jobs.dump();
  run_async(kPainted);
  screenshot("09-cmyk");

  // Repeats the picture at 110 % to show the refusal's long sentence when the window is zoomed.
  ASSERT_NO_FATAL_FAILURE(zoom_in_to(110));
  run_async(kPainted);
  screenshot("09-cmyk-110");
}

}  // namespace
}  // namespace veltro::e2e
