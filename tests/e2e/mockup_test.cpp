// The mockup page in the real window: a design dropped on the window lands on
// the print area of the shirt (the picture there changes), its placement is
// kept as the project's mockup document, and the document opened again after a
// restart brings back design and placement.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "core/printcheck/image_writers.hpp"
#include "png_pixels.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shipped assets (brand kit, mockup templates with their layers) beside the test's copy.
class MockupPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }

  // Dropped on the window, as the file manager would (the drop door of
  // end-to-end builds); done once the preview shows the shirt with it.
  void drop_design(const fs::path& design) {
    const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
    ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
    ASSERT_TRUE(wait_until(R"(
      const c = document.querySelector('[data-testid="mockup-canvas"]');
      return !!c && (c.getAttribute('aria-label') || '').includes('mit Motiv');
    )",
                           30s))
        << run("return document.body.innerText;").dump();
  }
};

// A bright yellow square with a cyan ring on a transparent ground: it shows on
// a black shirt and leaves no doubt where it lies.
void write_design(const fs::path& path, std::uint32_t side) {
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4, 0);
  const double c = side / 2.0;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * side + x) * 4];
      const double d = std::hypot(x - c, y - c) / c;
      if (d < 0.55) p[0] = 250, p[1] = 220, p[2] = 20, p[3] = 255;
      else if (d < 0.8) p[0] = 20, p[1] = 220, p[2] = 240, p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
}

// A folder as the app shows it ("~/…" under the test's own home).
fs::path shown_folder(const fs::path& home, const std::string& shown) {
  return shown.starts_with("~/") ? home / shown.substr(2) : fs::path(shown);
}

struct Box {
  int x0, y0, x1, y1;
};

// Share of pixels in the box whose colour differs clearly between the two shots.
double changed_share(const Rgba& a, const Rgba& b, Box box) {
  std::size_t changed = 0, total = 0;
  for (int y = std::max(0, box.y0); y < std::min<int>(box.y1, a.height); ++y) {
    for (int x = std::max(0, box.x0); x < std::min<int>(box.x1, a.width); ++x) {
      const std::size_t i = (std::size_t(y) * a.width + x) * 4;
      int diff = 0;
      for (int k = 0; k < 3; ++k) diff += std::abs(int(a.px[i + k]) - int(b.px[i + k]));
      ++total;
      if (diff > 60) ++changed;
    }
  }
  return total == 0 ? 0.0 : double(changed) / double(total);
}

// A yellow square of `square` pixels in the middle of a transparent picture of `side` pixels.
void write_square(const fs::path& path, std::uint32_t side, std::uint32_t square) {
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4, 0);
  const std::uint32_t from = (side - square) / 2;
  for (std::uint32_t y = from; y < from + square; ++y) {
    for (std::uint32_t x = from; x < from + square; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * side + x) * 4];
      p[0] = 250, p[1] = 220, p[2] = 20, p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
}

// Columns and rows of the picture that hold the yellow of the square, on a dark shirt.
Box yellow_extent(const Rgba& img) {
  Box box{int(img.width), int(img.height), -1, -1};
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      if (p[3] > 200 && p[0] > 120 && p[1] > 100 && p[2] < 90 && p[0] > p[2] + 60) {
        box.x0 = std::min(box.x0, int(x));
        box.y0 = std::min(box.y0, int(y));
        box.x1 = std::max(box.x1, int(x) + 1);
        box.y1 = std::max(box.y1, int(y) + 1);
      }
    }
  }
  return box;
}

// Sets a form control's value the way typing does, so React sees it.
constexpr std::string_view kSetValue = R"(
  const [css, value] = arguments;
  const el = document.querySelector(css);
  if (!el) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', {bubbles: true}));
  return true;
)";

// The template's print area on screen: its quad (template pixels of a 1200 × 1500
// canvas, fitted whole into the preview canvas) mapped into the canvas's box.
constexpr std::string_view kPrintArea = R"(
  const c = document.querySelector('[data-testid="mockup-canvas"]');
  if (!c) return null;
  const r = c.getBoundingClientRect();
  const s = Math.min(r.width / 1200, r.height / 1500);
  const ox = r.left + (r.width - 1200 * s) / 2, oy = r.top + (r.height - 1500 * s) / 2;
  const k = window.devicePixelRatio || 1;
  return [420, 330, 780, 821].map((v, i) => Math.round(((i % 2 ? oy : ox) + v * s) * k));
)";

constexpr std::string_view kSerial = R"(
  const c = document.querySelector('[data-testid="mockup-canvas"]');
  return c ? Number(c.dataset.serial || 0) : 0;
)";

// True once a picture newer than `serial` is shown.
std::string shown_after(int serial) {
  return "const c = document.querySelector('[data-testid=\"mockup-canvas\"]');"
         "return !!c && Number(c.dataset.serial || 0) > " +
         std::to_string(serial) + ";";
}

TEST_F(MockupPage, PlacesADesignOnTheShirtKeepsItAsDocumentAndReopensIt) {
  const fs::path design = dir_.path() / "home" / "Sommer Motiv.png";
  write_design(design, 1200);

  const Json created = invoke("project_create", Json{{"req", {{"name", "Sommerkollektion"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project_id = created["value"]["id"].get<std::string>();

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  // The garment alone first: the shipped tee in black.
  Json label;
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    return c && Number(c.dataset.serial) > 0 ? c.getAttribute('aria-label') : null;
  )",
                         30s, &label))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(label.get<std::string>(), "Shirt vorne, Schwarz, ohne Motiv");
  run_async(kPainted);
  screenshot("mockup-ohne-motiv");
  const Json area = run(kPrintArea);
  ASSERT_TRUE(area.is_array() && area.size() == 4) << area.dump();
  const Box box{area[0].get<int>(), area[1].get<int>(), area[2].get<int>(), area[3].get<int>()};
  auto before_png = session_->screenshot_png();
  ASSERT_TRUE(before_png) << before_png.error();
  const Rgba before = decode_png(*before_png);
  ASSERT_GT(before.width, 0u);

  ASSERT_NO_FATAL_FAILURE(drop_design(design));

  // A placement by hand; the automatic one (after the design is measured) no longer applies.
  std::this_thread::sleep_for(500ms);
  const int serial = run(kSerial).get<int>();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-width\"]", "210"})), true);
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-top\"]", "35"})), true);
  ASSERT_TRUE(wait_until(shown_after(serial), 20s));
  Json measured;
  EXPECT_TRUE(wait_until("return document.querySelector('[data-testid=\"mockup-measure\"]')?.textContent"
                         ".includes('210 mm von 330 mm');",
                         10s, &measured))
      << run("return document.querySelector('[data-testid=\"mockup-measure\"]')?.textContent;").dump();
  std::this_thread::sleep_for(300ms);
  run_async(kPainted);
  screenshot("mockup-mit-motiv");
  auto after_png = session_->screenshot_png();
  ASSERT_TRUE(after_png) << after_png.error();
  const Rgba after = decode_png(*after_png);
  ASSERT_EQ(after.width, before.width);
  // The design's disc (about a seventh of the print area at 210 of 330 mm) lies
  // in the area, and nothing of it above.
  EXPECT_GT(changed_share(before, after, box), 0.1);
  EXPECT_LT(changed_share(before, after, Box{box.x0, 0, box.x1, box.y0 - 30}), 0.01);

  // The document is written a second after the last change, named after the design.
  const std::string rel_path = "Mockups/sommer-motiv-png.mockup.json";
  Json doc;
  for (int i = 0; i < 40; ++i) {
    doc = invoke("project_read_document", Json{{"req", {{"projectId", project_id}, {"relPath", rel_path}}}});
    if (doc.value("ok", false) && doc["value"].is_object() &&
        doc["value"]["data"]["placement"]["offsetTopMm"] == 35)
      break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(doc.value("ok", false)) << doc.dump();
  const Json& data = doc["value"]["data"];
  EXPECT_EQ(doc["value"]["module"], "mockup");
  EXPECT_EQ(data["templateId"], "tee-front");
  EXPECT_EQ(data["colorId"], "schwarz");
  EXPECT_EQ(data["design"]["relPath"], "Motive/Sommer Motiv.png");
  EXPECT_EQ(data["placement"]["widthMm"], 210);
  EXPECT_EQ(data["placement"]["offsetTopMm"], 35);

  // Reopened after a restart: the document brings back the design and its placement.
  restart_app();
  // The window first settles on the start page; an address set before that would be replaced.
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s)) << run("return location.hash;").dump();
  // As the start page opens a project's mockup document.
  run("location.hash = arguments[0];", Json::array({"#/mockups?projekt=" + project_id + "&datei=" + rel_path}));
  Json reopened;
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    const w = document.querySelector('[data-testid="mockup-width"]');
    const t = document.querySelector('[data-testid="mockup-top"]');
    return c && (c.getAttribute('aria-label') || '').includes('mit Motiv') && w && t
        ? [c.getAttribute('aria-label'), w.value, t.value] : null;
  )",
                         30s, &reopened))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(reopened[0], "Shirt vorne, Schwarz, mit Motiv Sommer Motiv.png");
  EXPECT_EQ(reopened[1], "210,0");
  EXPECT_EQ(reopened[2], "35,0");
  std::this_thread::sleep_for(300ms);
  run_async(kPainted);
  screenshot("mockup-wieder-geoeffnet");
  auto again_png = session_->screenshot_png();
  ASSERT_TRUE(again_png) << again_png.error();
  // The same picture as before the restart.
  EXPECT_LT(changed_share(after, decode_png(*again_png), box), 0.02);
}

TEST_F(MockupPage, MeasuresTheMotifWidthWithoutTheTransparentMarginAsThePrintDoes) {
  // The same 600 px square, once filling its picture and once in the middle of
  // a picture twice as wide: at 280 mm both are the same print.
  const fs::path full = dir_.path() / "home" / "voll.png";
  const fs::path margin = dir_.path() / "home" / "rand.png";
  write_square(full, 600, 600);
  write_square(margin, 1200, 600);
  const Json created = invoke("project_create", Json{{"req", {{"name", "Messung"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    return !!c && Number(c.dataset.serial) > 0;
  )",
                         30s))
      << run("return document.body.innerText;").dump();

  std::vector<Box> boxes;
  for (const fs::path& design : {full, margin}) {
    // A new design sets the export back to idle.
    const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
    ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
    ASSERT_TRUE(wait_until("const c = document.querySelector('[data-testid=\"mockup-canvas\"]');"
                           "return !!c && (c.getAttribute('aria-label') || '').endsWith(" +
                               Json(design.filename().string()).dump() + ");",
                           30s))
        << run("return document.body.innerText;").dump();
    EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-width\"]", "280"})), true);
    EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-top\"]", "60"})), true);
    ASSERT_TRUE(wait_until("return document.querySelector('[data-testid=\"mockup-measure\"]')?.textContent"
                           ".includes('280 mm von 330 mm');",
                           10s))
        << run("return document.querySelector('[data-testid=\"mockup-measure\"]')?.textContent;").dump();
    clicked = click(".output-bar .btn-action");
    ASSERT_TRUE(clicked) << clicked.error();
    Json saved;
    ASSERT_TRUE(wait_until(R"(
      const b = document.querySelector('.output-bar');
      return b && (b.getAttribute('data-state') === 'done' || b.getAttribute('data-state') === 'error') ? b.textContent : null;
    )",
                           60s, &saved))
        << run("return document.querySelector('.output-bar').textContent;").dump();
    ASSERT_NE(saved.get<std::string>().find("1 Mockup gespeichert"), std::string::npos) << saved.dump();
    run_async(kPainted);
    screenshot("mockup-" + design.stem().string());

    const std::string name = design.stem().string() + "_tee-schwarz_mockup.png";
    fs::path exported;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "home")) {
      if (e.path().filename() == name && e.path().parent_path().filename() == "Mockups") exported = e.path();
    }
    ASSERT_FALSE(exported.empty()) << name;
    std::ifstream in(exported, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Rgba img = decode_png(bytes);
    ASSERT_GT(img.width, 0u);
    boxes.push_back(yellow_extent(img));
    ASSERT_GT(boxes.back().x1 - boxes.back().x0, 100) << design;
  }
  const int w0 = boxes[0].x1 - boxes[0].x0, w1 = boxes[1].x1 - boxes[1].x0;
  EXPECT_LE(std::abs(w0 - w1), 3) << w0 << " vs " << w1;
  EXPECT_LE(std::abs(boxes[0].y0 - boxes[1].y0), 3) << boxes[0].y0 << " vs " << boxes[1].y0;
  EXPECT_LE(std::abs(boxes[0].x0 - boxes[1].x0), 3) << boxes[0].x0 << " vs " << boxes[1].x0;
}

// A long project name in the inspector's "Projekt" field: the field keeps to
// the inspector (no sideways scrolling, nothing past its edge) and tells the
// whole name as tooltip.
TEST_F(MockupPage, ALongProjectNameStaysInsideTheInspector) {
  const std::string name = "Sommerkollektion 2027 mit den Motiven vom Nebelbank-Festival am See";
  const Json created = invoke("project_create", Json{{"req", {{"name", name}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json layout;
  ASSERT_TRUE(wait_until("const name = " + Json(name).dump() + ";" + R"(
    const body = document.querySelector('.inspector-body');
    const select = [...document.querySelectorAll('.inspector-body select')]
        .find(s => [...s.options].some(o => o.textContent === name));
    if (!body || !select) return null;
    const b = body.getBoundingClientRect();
    const edge = b.left + body.clientWidth;
    // Boxes and lines of text that reach past the inspector's edge (its scroll bar excluded).
    const past = [...body.querySelectorAll('*')].filter(e => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.right > edge + 0.5;
    }).map(e => e.tagName + '.' + e.className);
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(n);
      const r = range.getBoundingClientRect();
      if (r.width > 0 && r.right > edge + 0.5) past.push(n.parentElement.tagName + '.' + n.parentElement.className + ': ' + n.textContent);
    }
    return {scrollWidth: body.scrollWidth, clientWidth: body.clientWidth, past,
            selectRight: select.getBoundingClientRect().right, bodyRight: edge, title: select.title};
  )",
                         30s, &layout))
      << run("return document.body.innerText;").dump();
  EXPECT_LE(layout.value("scrollWidth", 0), layout.value("clientWidth", 0)) << layout.dump();
  EXPECT_TRUE(layout["past"].empty()) << layout.dump();
  EXPECT_LE(layout.value("selectRight", 0.0), layout.value("bodyRight", 0.0) + 0.5) << layout.dump();
  EXPECT_EQ(layout.value("title", ""), name) << layout.dump();
  run("const name = " + Json(name).dump() + ";" + R"(
    [...document.querySelectorAll('.inspector-body select')].find(s => s.title === name)?.scrollIntoView();
    return true;)");
  run_async(kPainted);
  screenshot("mockup-langer-projektname");
}

// Millimetres typed key by key into the placement fields: each field keeps the
// text as typed while it has focus, and shows the clamped value once it is left.
TEST_F(MockupPage, TypedMillimetresStayAsTypedUntilTheFieldIsLeft) {
  const fs::path design = dir_.path() / "home" / "Tippen.png";
  write_design(design, 600);
  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(wait_until("return (document.querySelector('[data-testid=\"mockup-measure\"]')?.textContent || '')"
                         ".includes('mm von 330 mm');",
                         30s))
      << run("return document.body.innerText;").dump();

  struct Case {
    const char* field;
    const char* typed;
    const char* left;  // the field's text after Tab
  };
  const Case cases[] = {
      {"mockup-width", "120", "120,0"},
      // Below the range while typing, past it when done.
      {"mockup-width", "1000", "370,0"},
      {"mockup-centre", "-60", "-60,0"},
      {"mockup-top", "12,5", "12,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string css = std::string("[data-testid=\"") + c.field + "\"]";
    clicked = click(css);
    ASSERT_TRUE(clicked) << clicked.error();
    auto pressed = press({std::string(kKeyControl), "a"});
    ASSERT_TRUE(pressed) << pressed.error();
    auto typed = type_into(css, c.typed);
    ASSERT_TRUE(typed) << typed.error();
    const Json typing = run(
        "const f = document.querySelector(arguments[0]); return [f.value, document.activeElement === f];",
        Json::array({css}));
    EXPECT_EQ(typing, Json::array({c.typed, true}));
    pressed = press({std::string(kKeyTab)});
    ASSERT_TRUE(pressed) << pressed.error();
    Json left;
    EXPECT_TRUE(wait_until("const v = document.querySelector(" + Json(css).dump() + ").value; return v === " +
                               Json(c.left).dump() + " ? v : false;",
                           5s, &left))
        << left.dump();
  }
  EXPECT_TRUE(wait_until("return document.querySelector('[data-testid=\"mockup-measure\"]').textContent"
                         ".includes('ragt über die Druckfläche');",
                         10s))
      << run("return document.querySelector('[data-testid=\"mockup-measure\"]').textContent;").dump();
  run_async(kPainted);
  screenshot("mockup-getippte-masse");
}

// A motif that already lies in the project's "Motive" is used there, not copied
// a second time under a new name.
TEST_F(MockupPage, AMotifFromTheProjectsOwnFolderIsUsedWhereItLies) {
  const Json created = invoke("project_create", Json{{"req", {{"name", "Eigene Motive"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const fs::path motive = shown_folder(dir_.path() / "home", created["value"]["dir"].get<std::string>()) / "Motive";
  const fs::path design = motive / "motif.png";
  fs::create_directories(motive);
  write_design(design, 600);

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  // The page knows the project before the motif comes.
  ASSERT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('.inspector-body select option')].some(o => o.textContent === 'Eigene Motive');
  )",
                         30s))
      << run("return document.body.innerText;").dump();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  Json label;
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    const l = c ? c.getAttribute('aria-label') || '' : '';
    return l.includes('mit Motiv') ? l : null;
  )",
                         30s, &label))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(label, "Shirt vorne, Schwarz, mit Motiv motif.png");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(motive)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"motif.png"});
  run_async(kPainted);
  screenshot("mockup-motiv-aus-dem-projekt");
}

// A motif dropped with one project chosen, then another project chosen: the
// other project's document names its own copy of the motif, and reopens with it.
TEST_F(MockupPage, AnotherProjectChosenGetsItsOwnCopyOfTheMotif) {
  const Json alpha = invoke("project_create", Json{{"req", {{"name", "Alpha"}}}});
  const Json beta = invoke("project_create", Json{{"req", {{"name", "Beta"}}}});
  ASSERT_TRUE(alpha.value("ok", false) && beta.value("ok", false)) << alpha.dump() << beta.dump();
  const fs::path home = dir_.path() / "home";
  const fs::path alpha_dir = shown_folder(home, alpha["value"]["dir"].get<std::string>());
  const fs::path beta_dir = shown_folder(home, beta["value"]["dir"].get<std::string>());
  const std::string beta_id = beta["value"]["id"].get<std::string>();
  const fs::path design = home / "stern-motiv.png";
  write_design(design, 600);

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kChooseInspectorOption) + "})('Alpha');", 30s))
      << run("return document.body.innerText;").dump();
  ASSERT_NO_FATAL_FAILURE(drop_design(design));
  const std::string rel_path = "Mockups/stern-motiv-png.mockup.json";
  auto document_in = [&](const fs::path& folder) {
    Json doc;
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(folder / rel_path);
      if (in) {
        doc = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
        if (doc.is_object()) return doc;
      }
      std::this_thread::sleep_for(100ms);
    }
    return doc;
  };
  // What the project folders hold, for a failure's message.
  auto listing = [](const fs::path& folder) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      out += it->path().lexically_relative(folder).string() + "\n";
    }
    return out;
  };
  ASSERT_TRUE(document_in(alpha_dir).is_object()) << listing(alpha_dir) << listing(beta_dir);

  EXPECT_EQ(run(kChooseInspectorOption, Json::array({"Beta"})), true);
  // An edit right after the switch is saved into Beta too.
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-width\"]", "240"})), true);
  const Json in_beta = document_in(beta_dir);
  ASSERT_TRUE(in_beta.is_object()) << listing(alpha_dir) << listing(beta_dir);
  const std::string motif = in_beta["data"]["design"].value("relPath", "");
  EXPECT_EQ(motif, "Motive/stern-motiv.png") << in_beta.dump();
  EXPECT_TRUE(fs::is_regular_file(beta_dir / motif)) << in_beta.dump();
  EXPECT_EQ(in_beta["data"]["placement"]["widthMm"], 240) << in_beta.dump();

  // Beta's document opened as the start page opens it: with its motif.
  run("location.hash = '#/start';");
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 10s));
  run("location.hash = arguments[0];", Json::array({"#/mockups?projekt=" + beta_id + "&datei=" + rel_path}));
  Json label;
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    const l = c ? c.getAttribute('aria-label') || '' : '';
    return l.includes('mit Motiv') ? l : null;
  )",
                         30s, &label))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(label, "Shirt vorne, Schwarz, mit Motiv stern-motiv.png");
  std::this_thread::sleep_for(300ms);
  run_async(kPainted);
  screenshot("mockup-anderes-projekt");
  screenshot_at_110("mockup-anderes-projekt");
}

// A document made from the project template "Shirt-Mockup", opened as the
// start page opens it: it shows the colour it holds, ticked for export, at the
// output size it holds, and the motif picked then is saved into it.
TEST_F(MockupPage, ADocumentFromTheTemplateTakesTheMotifPickedIntoItself) {
  const fs::path design = dir_.path() / "home" / "Motif.png";
  write_design(design, 600);
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s)) << run("return location.hash;").dump();
  const Json created = invoke("project_create", Json{{"req", {{"name", "Herbst Drop"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project_id = created["value"]["id"].get<std::string>();
  const Json made = invoke("project_new_file", Json{{"req",
                                                     {{"projectId", project_id},
                                                      {"templateId", "builtin:mockup-shirt"},
                                                      {"fileName", "herbst_shirt-mockup"}}}});
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const std::string rel_path = made["value"]["ref"]["relPath"].get<std::string>();
  const auto read_doc = [&](const std::string& rel) {
    return invoke("project_read_document", Json{{"req", {{"projectId", project_id}, {"relPath", rel}}}});
  };
  const Json fresh = read_doc(rel_path);
  ASSERT_TRUE(fresh.value("ok", false)) << fresh.dump();
  EXPECT_TRUE(fresh["value"]["data"]["design"].is_null()) << fresh.dump();
  EXPECT_EQ(fresh["value"]["data"]["exportSizePx"], (Json{{"width", 2000}, {"height", 2500}})) << fresh.dump();
  const std::string colour_id = fresh["value"]["data"]["colorId"].get<std::string>();
  ASSERT_EQ(colour_id, "weiss");

  run("location.hash = arguments[0];", Json::array({"#/mockups?projekt=" + project_id + "&datei=" + rel_path}));
  Json opened;
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    const group = document.querySelector('[role="group"][aria-label="Für den Export"]');
    if (!c || !group || !(Number(c.dataset.serial) > 0)) return null;
    const label = c.getAttribute('aria-label') || '';
    if (!label.includes(', Weiß,')) return null;
    const ticked = [...group.querySelectorAll('label')].filter(l => l.querySelector('input:checked')).map(l => l.textContent.trim());
    const size = [...document.querySelectorAll('label')].find(l => l.textContent.trim() === 'Ausgabegröße');
    const select = size && document.getElementById(size.htmlFor);
    return {label, ticked, size: select && select.selectedOptions[0] ? select.selectedOptions[0].textContent : null};
  )",
                         30s, &opened))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(opened["label"], "Shirt vorne, Weiß, ohne Motiv") << opened.dump();
  // The colour shown is the colour exported.
  EXPECT_EQ(opened["ticked"], Json::array({"Weiß"})) << opened.dump();
  EXPECT_EQ(opened["size"], "Shop 4:5 · 2000 × 2500") << opened.dump();
  run_async(kPainted);
  screenshot("mockup-vorlage-geoeffnet");

  ASSERT_NO_FATAL_FAILURE(drop_design(design));
  // Saved a second after the change, into the document the page was opened on.
  Json doc;
  for (int i = 0; i < 40; ++i) {
    doc = read_doc(rel_path);
    if (doc.value("ok", false) && doc["value"]["data"]["design"].is_object()) break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(doc["value"]["data"]["design"].is_object()) << doc.dump();
  EXPECT_EQ(doc["value"]["data"]["design"]["relPath"], "Motive/Motif.png") << doc.dump();
  EXPECT_EQ(doc["value"]["data"]["colorId"], colour_id) << doc.dump();
  EXPECT_EQ(doc["value"]["data"]["exportSizePx"], (Json{{"width", 2000}, {"height", 2500}})) << doc.dump();
  // No second document named after the motif.
  const Json named = read_doc("Mockups/motif-png.mockup.json");
  ASSERT_TRUE(named.value("ok", false)) << named.dump();
  EXPECT_TRUE(named["value"].is_null()) << named.dump();
  run_async(kPainted);
  screenshot("mockup-vorlage-mit-motiv");
  ASSERT_NO_FATAL_FAILURE(zoom_in_to(110));
  run_async(kPainted);
  screenshot("mockup-vorlage-mit-motiv-110");
}

// A brand kit that lists no garment colour: the motif is held against none,
// so the contrast to the textile is not measured rather than called sufficient.
// A motif of more pixels than the decoders read: the page neither draws nor
// measures it, and says so in the motif's section and in each of its rows.
TEST_F(MockupPage, AMotifTooLargeToReadIsNeitherDrawnNorMeasured) {
  const fs::path design = dir_.path() / "home" / "Riesenplakat.png";
  test::PngSpec huge;
  huge.width = 20'000;
  huge.height = 20'000;
  huge.color_type = PNG_COLOR_TYPE_GRAY;
  huge.bit_depth = 1;
  huge.samples.assign(std::size_t{2'500} * 20'000, 0);
  test::write_png(design, huge);
  const Json created = invoke("project_create", Json{{"req", {{"name", "Sommerkollektion"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"mockup-measure\"]');", 30s))
      << run("return document.body.innerText;").dump();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();

  Json notice;
  ASSERT_TRUE(wait_until(R"(
    const n = document.querySelector('[data-testid="mockup-motif-refused"]');
    return n ? n.textContent : null;
  )",
                         30s, &notice))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(notice.get<std::string>(),
            "Dieses Motiv lässt sich nicht zeigen"
            "Das Bild hat mehr Pixel, als Veltro Studio liest. Verkleinere es in einem Bildprogramm.");
  // Long enough for a measurement of the web view's own to come in, were one made.
  std::this_thread::sleep_for(1500ms);
  const Json rows = run(R"(
    return [...document.querySelectorAll('[data-testid="mockup-measure"] li')]
      .map(li => li.querySelector('.t-data').textContent);
  )");
  ASSERT_GE(rows.size(), 3u) << rows.dump();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i].get<std::string>(), "zu groß zum Lesen, nicht gemessen") << rows.dump();
  const std::string measure =
      run("return document.querySelector('[data-testid=\"mockup-measure\"]').textContent;").get<std::string>();
  EXPECT_EQ(measure.find("transparent"), std::string::npos) << measure;
  EXPECT_EQ(measure.find("ausreichend"), std::string::npos) << measure;
  const std::string label =
      run("return document.querySelector('[data-testid=\"mockup-canvas\"]')?.getAttribute('aria-label') || '';")
          .get<std::string>();
  EXPECT_NE(label.find("ohne Motiv"), std::string::npos) << label;
  const std::string bar = run("return document.querySelector('.output-bar').textContent;").get<std::string>();
  EXPECT_NE(bar.find("Erst ein anderes Motiv wählen"), std::string::npos) << bar;
  run_async(kPainted);
  screenshot("mockup-motiv-zu-gross");
  ASSERT_NO_FATAL_FAILURE(zoom_in_to(110));
  run_async(kPainted);
  screenshot("mockup-motiv-zu-gross-110");
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of the page's notice about its document (`which`: "unreadable" or
// "changed"), once it is shown.
std::string document_notice(std::string_view which) {
  return "const n = document.querySelector('[data-testid=\"document-" + std::string(which) +
         "\"]'); return n ? n.textContent : null;";
}

// A document written by a newer version of the app (its data of a shape this
// one does not know), opened by its address: the page says it cannot open it
// and why, the motif dropped then is not saved into it, and a new document
// beside it takes the motif.
TEST_F(MockupPage, ADocumentItCannotReadStaysAsItIsAndANewOneTakesTheEdits) {
  const fs::path design = dir_.path() / "home" / "Welle.png";
  write_design(design, 600);
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s)) << run("return location.hash;").dump();
  const Json created = invoke("project_create", Json{{"req", {{"name", "Neuere Version"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project_id = created["value"]["id"].get<std::string>();
  const fs::path folder = shown_folder(dir_.path() / "home", created["value"]["dir"].get<std::string>());
  const std::string rel_path = "Mockups/kollektion.mockup.json";
  const std::string newer =
      R"({"schemaVersion":2,"module":"mockup","data":{"templateId":"tee-front","colorId":"schwarz",)"
      R"("layers":[{"design":{"relPath":"Motive/alt.png"},"placement":{"widthMm":180,"offsetTopMm":60}}],)"
      R"("background":{"kind":"template"},"exportSizePx":{"width":2000,"height":2500}}})";
  fs::create_directories(folder / "Mockups");
  std::ofstream(folder / rel_path, std::ios::binary) << newer;

  run("location.hash = arguments[0];", Json::array({"#/mockups?projekt=" + project_id + "&datei=" + rel_path}));
  Json notice;
  ASSERT_TRUE(wait_until(document_notice("unreadable"), 30s, &notice)) << run("return document.body.innerText;").dump();
  EXPECT_NE(notice.get<std::string>().find("Dieses Dokument lässt sich nicht öffnen"), std::string::npos) << notice;
  EXPECT_NE(notice.get<std::string>().find("kollektion.mockup.json: Dokument nicht lesbar: Aufbau ungültig"),
            std::string::npos)
      << notice;

  ASSERT_NO_FATAL_FAILURE(drop_design(design));
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-width\"]", "240"})), true);
  // Past the second after the last change in which a save would go out.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(file_bytes(folder / rel_path), newer);
  ASSERT_TRUE(wait_until(document_notice("unreadable"), 5s, &notice)) << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("mockup-dokument-nicht-lesbar");
  screenshot_at_110("mockup-dokument-nicht-lesbar");

  ASSERT_TRUE(run(kMarkButton, Json::array({"[data-testid=\"document-unreadable\"]", "Neues Dokument anlegen"}))
                  .get<bool>());
  auto clicked = click("[data-e2e=\"button\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  const std::string fresh_rel = "Mockups/kollektion-2.mockup.json";
  Json fresh;
  for (int i = 0; i < 60; ++i) {
    fresh = invoke("project_read_document", Json{{"req", {{"projectId", project_id}, {"relPath", fresh_rel}}}});
    if (fresh.value("ok", false) && fresh["value"].is_object()) break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(fresh.value("ok", false) && fresh["value"].is_object()) << fresh.dump();
  EXPECT_EQ(fresh["value"]["data"]["design"]["relPath"], "Motive/Welle.png") << fresh.dump();
  EXPECT_EQ(fresh["value"]["data"]["placement"]["widthMm"], 240) << fresh.dump();
  EXPECT_EQ(file_bytes(folder / rel_path), newer);
  EXPECT_TRUE(wait_until("return !document.querySelector('[data-testid=\"document-unreadable\"]');", 5s));
  // The core holds the rule too: a save that names nothing does not replace the file either.
  const Json forced = invoke("project_write_document",
                             Json{{"req", {{"projectId", project_id}, {"relPath", rel_path}, {"document", fresh["value"]}}}});
  EXPECT_FALSE(forced.value("ok", true)) << forced.dump();
  EXPECT_EQ(file_bytes(folder / rel_path), newer);
}

// Two colleagues on one document: the other app saves a width of 180 mm while
// this page still holds the document as it read it; the top offset typed here
// then is not saved over the colleague's save. The page loads the colleague's
// version and says so, and the file keeps the colleague's width.
TEST_F(MockupPage, ASaveDoesNotWriteOverAColleaguesNewerSave) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s)) << run("return location.hash;").dump();
  const Json created = invoke("project_create", Json{{"req", {{"name", "Gemeinsam"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project_id = created["value"]["id"].get<std::string>();
  const fs::path folder = shown_folder(dir_.path() / "home", created["value"]["dir"].get<std::string>());
  fs::create_directories(folder / "Motive");
  write_design(folder / "Motive" / "welle.png", 600);
  const std::string rel_path = "Mockups/welle-png.mockup.json";
  const auto document_with = [](double width_mm, double top_mm) {
    return Json{{"schemaVersion", 1},
                {"module", "mockup"},
                {"data",
                 {{"templateId", "tee-front"},
                  {"colorId", "schwarz"},
                  {"design", {{"relPath", "Motive/welle.png"}}},
                  {"placement", {{"widthMm", width_mm}, {"offsetTopMm", top_mm}, {"offsetCenterMm", 0}}},
                  {"background", {{"kind", "transparent"}}},
                  {"exportSizePx", {{"width", 1080}, {"height", 1350}}}}}};
  };
  const Json first = invoke("project_write_document",
                            Json{{"req",
                                  {{"projectId", project_id},
                                   {"relPath", rel_path},
                                   {"document", document_with(250, 60)},
                                   {"baseVersion", nullptr}}}});
  ASSERT_TRUE(first.value("ok", false)) << first.dump();

  run("location.hash = arguments[0];", Json::array({"#/mockups?projekt=" + project_id + "&datei=" + rel_path}));
  ASSERT_TRUE(wait_until(R"(
    const c = document.querySelector('[data-testid="mockup-canvas"]');
    const w = document.querySelector('[data-testid="mockup-width"]');
    return c && (c.getAttribute('aria-label') || '').includes('mit Motiv') && w && w.value === '250,0';
  )",
                         30s))
      << run("return document.body.innerText;").dump();

  // The colleague's app saves its width, built on the version it read.
  const Json colleague = invoke("project_write_document",
                                Json{{"req",
                                      {{"projectId", project_id},
                                       {"relPath", rel_path},
                                       {"document", document_with(180, 60)},
                                       {"baseVersion", first["value"]["version"]}}}});
  ASSERT_TRUE(colleague.value("ok", false)) << colleague.dump();
  const std::string theirs = file_bytes(folder / rel_path);

  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-top\"]", "35"})), true);
  Json notice;
  ASSERT_TRUE(wait_until(document_notice("changed"), 20s, &notice)) << run("return document.body.innerText;").dump();
  EXPECT_NE(notice.get<std::string>().find("Jemand anderes hat dieses Dokument inzwischen gespeichert"),
            std::string::npos)
      << notice;
  Json fields;
  ASSERT_TRUE(wait_until(R"(
    const w = document.querySelector('[data-testid="mockup-width"]');
    const t = document.querySelector('[data-testid="mockup-top"]');
    return w && w.value === '180,0' ? [w.value, t.value] : null;
  )",
                         10s, &fields))
      << run("return [...document.querySelectorAll('input')].map(i => i.value);").dump();
  EXPECT_EQ(fields, Json::array({"180,0", "60,0"}));
  EXPECT_EQ(file_bytes(folder / rel_path), theirs);
  run_async(kPainted);
  screenshot("mockup-kollegin-hat-gespeichert");

  // Typed again on the colleague's version, the offset is saved with their width.
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"mockup-top\"]", "35"})), true);
  Json doc;
  for (int i = 0; i < 60; ++i) {
    doc = invoke("project_read_document", Json{{"req", {{"projectId", project_id}, {"relPath", rel_path}}}});
    if (doc.value("ok", false) && doc["value"]["data"]["placement"]["offsetTopMm"] == 35) break;
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(doc["value"]["data"]["placement"]["offsetTopMm"], 35) << doc.dump();
  EXPECT_EQ(doc["value"]["data"]["placement"]["widthMm"], 180) << doc.dump();
}

class MockupWithoutGarments : public MockupPage {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    MockupPage::prepare_app_dir(app_dir);
    const fs::path brand = app_dir / "packs" / "shared" / "brand" / "brand.json";
    std::ifstream in(brand, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto from = text.find("\"garmentColors\": [");
    ASSERT_NE(from, std::string::npos);
    const auto open = from + std::string_view("\"garmentColors\": ").size();
    const auto close = text.find(']', open);
    ASSERT_NE(close, std::string::npos);
    text.replace(open, close + 1 - open, "[]");
    std::ofstream(brand, std::ios::binary | std::ios::trunc) << text;
  }
};

TEST_F(MockupWithoutGarments, ContrastIsNotCheckedWithoutAGarmentColour) {
  const fs::path design = dir_.path() / "home" / "Motiv.png";
  write_design(design, 1200);
  const Json created = invoke("project_create", Json{{"req", {{"name", "Sommerkollektion"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"mockup-measure\"]');", 30s))
      << run("return document.body.innerText;").dump();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + design.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  // Once the motif is measured (its background row is in), the contrast row
  // says it was not measured, as the page's other rows without a garment do.
  Json contrast;
  ASSERT_TRUE(wait_until(R"(
    const m = document.querySelector('[data-testid="mockup-measure"]');
    if (!m || !m.textContent.includes('transparent')) return null;
    const row = [...m.querySelectorAll('li')].find(li => li.textContent.startsWith('Kontrast zum Textil'));
    return row ? row.querySelector('.t-data').textContent : null;
  )",
                         30s, &contrast))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(contrast.get<std::string>(), "nicht geprüft, keine Textilfarbe") << contrast.dump();
  // The templates are there: the width is measured, and the bar says why
  // there is no colour to export.
  const std::string measure =
      run("return document.querySelector('[data-testid=\"mockup-measure\"]').textContent;").get<std::string>();
  EXPECT_NE(measure.find("mm von 330 mm Druckfläche"), std::string::npos) << measure;
  EXPECT_EQ(measure.find("ohne Vorlage"), std::string::npos) << measure;
  const std::string bar = run("return document.querySelector('.output-bar').textContent;").get<std::string>();
  EXPECT_NE(bar.find("Das Markenpaket nennt keine Textilfarbe."), std::string::npos) << bar;
  EXPECT_EQ(bar.find("Erst eine Farbe wählen"), std::string::npos) << bar;
  run_async(kPainted);
  screenshot("mockup-ohne-textilfarbe");
  ASSERT_NO_FATAL_FAILURE(zoom_in_to(110));
  run_async(kPainted);
  screenshot("mockup-ohne-textilfarbe-110");
}

}  // namespace
}  // namespace veltro::e2e
