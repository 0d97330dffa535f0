// The social page in the real window: a post template filled with a headline
// and a picture from the file dialog, kept as the project's social document and
// exported as a PNG of the template's size into the project.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SocialPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }
};

// A landscape picture: a red half and a blue half, so a crop shows both colours.
void write_picture(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      const bool left = x < w / 2;
      p[0] = left ? 220 : 30, p[1] = 40, p[2] = left ? 40 : 210, p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

Decoded decode_png(const fs::path& path) {
  Decoded out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
  out.width = image.width;
  out.height = image.height;
  return out;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path find_file(const fs::path& under, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(under, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() == name) return it->path();
  }
  return {};
}

// Sets a field's value the way typing or choosing does, so React sees it.
constexpr std::string_view kSetValue = R"(
  const [css, value, kind] = arguments;
  const el = document.querySelector(css);
  if (!el) return false;
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
      : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(kind, {bubbles: true}));
  return true;
)";

// For each pane with a profile grid: whether its label lies on the picture or a
// zone, reaches past the picture's sides or is cut off by the stage.
constexpr std::string_view kGridChipPlaces = R"(
  const hits = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const beside = (a, b) => a.left < b.left - 0.5 || a.right > b.right + 0.5;
  const stage = document.querySelector('.so-panes').getBoundingClientRect();
  return [...document.querySelectorAll('[data-testid="social-pane"]')].flatMap(pane => {
    const chip = pane.querySelector('[data-testid="social-grid-chip"]');
    if (!chip) return [];
    const c = chip.getBoundingClientRect();
    const canvas = pane.querySelector('canvas').getBoundingClientRect();
    const zones = [...pane.querySelectorAll('.so-zone')].map(z => z.getBoundingClientRect());
    return [{template: pane.getAttribute('data-template'), text: chip.textContent,
             onPicture: hits(c, canvas), onZone: zones.some(z => hits(c, z)),
             beside: beside(c, canvas),
             cutOff: c.bottom > stage.bottom + 0.5 || c.left < stage.left - 0.5}];
  });
)";

void expect_grid_chips_clear(const Json& places) {
  ASSERT_TRUE(places.is_array() && !places.empty()) << places.dump();
  for (const Json& p : places) {
    EXPECT_FALSE(p.value("onPicture", true)) << p.dump();
    EXPECT_FALSE(p.value("onZone", true)) << p.dump();
    EXPECT_FALSE(p.value("beside", true)) << p.dump();
    EXPECT_FALSE(p.value("cutOff", true)) << p.dump();
  }
}

TEST_F(SocialPage, FillsAPostWithTextAndPictureAndExportsItIntoTheProject) {
  const Json made = invoke("project_create", Json{{"req", {{"name", "Sommer Fest"}}}});
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const fs::path picture = dir_.path() / "home" / "strand-bild.png";
  write_picture(picture, 1600, 1000);
  {
    // The picture dialog takes this answer.
    std::ofstream answers(dir_.path() / "config" / "e2e-dialog-answers.json");
    answers << Json::array({picture.string()}).dump();
  }

  auto clicked = click("[data-testid=\"rail-social\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelectorAll('[data-testid=\"social-template\"]').length > 0;", 20s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("social-choose");

  clicked = click("[data-testid=\"social-template\"][data-template=\"post-drop\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const p = document.querySelector('[data-testid="social-pane"][data-template="post-drop"]');
    return p && p.getAttribute('data-ready') === 'true';
  )",
                         20s))
      << run("return document.body.innerText;").dump();

  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"social-text-titel\"]", "Sommerfest am See", "input"})), true);
  // The picture's button sits below the fold of the inspector.
  run("document.querySelector('[data-testid=\"social-pick-bild\"]').scrollIntoView({block: 'center'});");
  clicked = click("[data-testid=\"social-pick-bild\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  // Once the picture is decoded its crop is known: 1000 source pixels high for 712 target pixels.
  Json resolution;
  ASSERT_TRUE(wait_until(R"(
    const rows = [...document.querySelectorAll('[data-testid="social-measure"] li')];
    const r = rows.find(li => li.textContent.startsWith('Bildauflösung'));
    return r && r.textContent.includes('px breit') && !r.textContent.includes('kein Bild') ? r.textContent : null;
  )",
                         30s, &resolution))
      << run("return document.body.innerText;").dump();
  EXPECT_NE(resolution.get<std::string>().find("1314 px breit"), std::string::npos) << resolution.dump();
  // The template's own picture slot keeps out of the safe zones.
  const Json zone = run(R"(
    const rows = [...document.querySelectorAll('[data-testid="social-measure"] li')];
    const r = rows.find(li => li.textContent.startsWith('Text in Sicherheitszone'));
    return r ? r.textContent : '';
  )");
  EXPECT_NE(zone.get<std::string>().find("keine Überschneidung"), std::string::npos) << zone.dump();
  // The export format is the last choice of the inspector.
  const Json format = run(R"(
    const s = [...document.querySelectorAll('.inspector select')].pop();
    const proto = HTMLSelectElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(s, 'png');
    s.dispatchEvent(new Event('change', {bubbles: true}));
    return [...document.querySelectorAll('.output-bar .measure-item')].map(e => e.textContent);
  )");
  ASSERT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('.output-bar .measure-item')].some(e => e.textContent.includes('PNG 1080 × 1350'));
  )")) << format.dump();
  run_async(kPainted);
  screenshot("social-filled");
  const Json chips = run(kGridChipPlaces);
  expect_grid_chips_clear(chips);
  EXPECT_EQ(chips[0].value("text", ""), "Profilraster 3:4 · 1012 × 1350") << chips.dump();

  // The headline and the picture are kept in the project's social document (written a second
  // after the last change).
  Json doc;
  for (int i = 0; i < 150; ++i) {
    const fs::path document = find_file(dir_.path(), "post-drop.social.json");
    if (!document.empty()) {
      doc = Json::parse(read_bytes(document), nullptr, false);
      if (doc.is_object() && doc["data"]["images"].contains("bild")) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(doc.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(doc.value("module", ""), "social");
  EXPECT_EQ(doc["data"]["texts"].value("titel", ""), "Sommerfest am See") << doc.dump();
  EXPECT_EQ(doc["data"]["images"]["bild"].value("relPath", ""), "Motive/strand-bild.png") << doc.dump();

  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  Json saved;
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('.output-bar');
    return b && (b.getAttribute('data-state') === 'done' || b.getAttribute('data-state') === 'error') ? b.textContent : null;
  )",
                         60s, &saved))
      << run("return document.querySelector('.output-bar').textContent;").dump();
  run_async(kPainted);
  screenshot("social-exported");
  ASSERT_NE(saved.get<std::string>().find("1 Datei gespeichert"), std::string::npos) << saved.dump();

  const fs::path exported = find_file(dir_.path(), "sommer-fest_post-drop_1080x1350.png");
  ASSERT_FALSE(exported.empty()) << saved.dump();
  EXPECT_EQ(exported.parent_path().filename(), "Social");
  EXPECT_EQ(exported.parent_path().parent_path().filename(), "Export");
  const auto size = png_size(read_bytes(exported));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1080u);
  EXPECT_EQ(size->second, 1350u);

  // Not blank: the picture's two colours inside its box, dark headline ink below it, paper around.
  const Decoded img = decode_png(exported);
  ASSERT_EQ(img.width, 1080u);
  auto reddish = [](const std::uint8_t* p) { return p[0] > 150 && p[2] < 110; };
  auto bluish = [](const std::uint8_t* p) { return p[2] > 150 && p[0] < 110; };
  EXPECT_TRUE(reddish(img.at(200, 450))) << int(img.at(200, 450)[0]) << "," << int(img.at(200, 450)[2]);
  EXPECT_TRUE(bluish(img.at(880, 450))) << int(img.at(880, 450)[0]) << "," << int(img.at(880, 450)[2]);
  std::size_t dark = 0;
  std::set<std::uint32_t> colours;
  for (std::uint32_t y = 912; y < 1112; ++y) {
    for (std::uint32_t x = 72; x < 1008; ++x) {
      const auto* p = img.at(x, y);
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++dark;
    }
  }
  for (std::uint32_t y = 0; y < img.height; y += 7) {
    for (std::uint32_t x = 0; x < img.width; x += 7) {
      const auto* p = img.at(x, y);
      colours.insert((std::uint32_t(p[0] >> 4) << 8) | (std::uint32_t(p[1] >> 4) << 4) | (p[2] >> 4));
    }
  }
  EXPECT_GT(dark, 5000u) << "the headline left too little ink";
  EXPECT_GT(colours.size(), 3u);

  // Under "Alle" the chosen post and a chosen story stand side by side, sharing the headline.
  clicked = click(".title-tools .segmented-item:nth-child(4)");
  ASSERT_TRUE(clicked) << clicked.error();
  clicked = click("[data-testid=\"social-template\"][data-template=\"story-termin\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const panes = [...document.querySelectorAll('[data-testid="social-pane"]')];
    return panes.length === 2 && panes.every(p => p.getAttribute('data-ready') === 'true');
  )",
                         20s))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(run("return document.querySelector('.output-bar .btn-action')?.textContent || '';").get<std::string>()
                .rfind("Alle exportieren", 0),
            0u);
  run_async(kPainted);
  screenshot("social-all");
  expect_grid_chips_clear(run(kGridChipPlaces));

  // The reel cover's grid ends above the caption zone; its label still stays off the picture.
  clicked = click("[data-testid=\"social-template\"][data-template=\"reel-cover\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(
    const panes = [...document.querySelectorAll('[data-testid="social-pane"]')];
    return panes.length === 3 && panes.every(p => p.getAttribute('data-ready') === 'true');
  )",
                         20s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("social-all-reel");
  const Json reel = run(kGridChipPlaces);
  expect_grid_chips_clear(reel);
  EXPECT_EQ(reel.size(), 2u) << reel.dump();

  // Two texts too long for the post: each hint names its field.
  const std::string long_text = "Ein sehr langer Text, der in diesem Feld auf keinen Fall in zwei Zeilen passt, "
                                "auch nicht in der kleinsten Schrift, die die Vorlage erlaubt";
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"social-text-titel\"]", long_text, "input"})), true);
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"social-text-unterzeile\"]", long_text, "input"})), true);
  Json hints;
  ASSERT_TRUE(wait_until(R"(
    const rows = [...document.querySelectorAll('[data-testid="social-measure"] li')].map(li => li.textContent);
    const cut = rows.filter(t => t.includes('zu lang'));
    return cut.length === 2 ? cut : null;
  )",
                         20s, &hints))
      << run("return document.querySelector('[data-testid=\"social-measure\"]')?.textContent;").dump();
  EXPECT_NE(hints[0].get<std::string>().find("Der Text in „Überschrift“ ist zu lang"), std::string::npos) << hints.dump();
  EXPECT_NE(hints[1].get<std::string>().find("Der Text in „Unterzeile“ ist zu lang"), std::string::npos) << hints.dump();
  run("document.querySelector('[data-testid=\"social-measure\"]').scrollIntoView({block: 'start'});");
  run_async(kPainted);
  screenshot("social-hints");
}

// The caption zone's label and the logo of the shown pane, in window pixels:
// the logo's box is the template's, scaled onto the canvas.
constexpr std::string_view kZoneChipAndLogo = R"(
  const [logo, width, height] = arguments;
  const pane = document.querySelector('[data-testid="social-pane"]');
  const chip = pane && pane.querySelector('.so-zone-bottom [data-testid="social-zone-chip"]');
  if (!chip || pane.getAttribute('data-ready') !== 'true') return null;
  const c = pane.querySelector('canvas').getBoundingClientRect();
  if (!(c.width > 0 && c.height > 0)) return null;  // the frame is sized once its area is measured
  const k = c.width / width;
  const l = {left: c.left + logo.x * k, top: c.top + logo.y * k, right: c.left + (logo.x + logo.width) * k,
             bottom: c.top + (logo.y + logo.height) * k};
  const b = chip.getBoundingClientRect();
  const covers = b.left < l.right - 0.5 && l.left < b.right - 0.5 && b.top < l.bottom - 0.5 && l.top < b.bottom - 0.5;
  const inside = b.top >= c.top - 0.5 && b.bottom <= c.bottom + 0.5;
  return {covers, inside, text: chip.textContent, chip: [b.left, b.top, b.right, b.bottom],
          logo: [l.left, l.top, l.right, l.bottom]};
)";

// The measurement's rows as "state: text", and the text of its section with the note.
constexpr std::string_view kMeasureRows = R"(
  const list = document.querySelector('[data-testid="social-measure"]');
  if (!list) return null;
  const rows = [...list.querySelectorAll('li')].map(li => li.getAttribute('data-state') + ': ' + li.textContent);
  return {rows, body: list.parentElement.innerText};
)";

bool has_row(const Json& measured, std::string_view state, std::string_view starts, std::string_view holds) {
  for (const Json& row : measured["rows"]) {
    const std::string text = row.get<std::string>();
    const std::string head = std::string(state) + ": " + std::string(starts);
    if (text.rfind(head, 0) == 0 && text.find(holds) != std::string::npos) return true;
  }
  return false;
}

class SocialChecks : public SocialPage {
 protected:
  // The format and the template, clicked from the page: the driver misplaces its
  // pointer under the app zoom and on an inspector scrolled down.
  void choose(int format_position, std::string_view template_id) {
    constexpr std::string_view kClick = R"(
      const el = document.querySelector(arguments[0]);
      if (!el) return false;
      el.scrollIntoView({block: 'center'});
      el.click();
      return true;
    )";
    ASSERT_EQ(run(kClick, Json::array({".title-tools .segmented-item:nth-child(" + std::to_string(format_position) + ")"})),
              true);
    const std::string tile = "[data-testid=\"social-template\"][data-template=\"" + std::string(template_id) + "\"]";
    ASSERT_TRUE(wait_until("return !!document.querySelector(" + Json(tile).dump() + ");", 10s));
    ASSERT_EQ(run(kClick, Json::array({tile})), true) << run("return document.body.innerText;").dump();
    ASSERT_TRUE(wait_until(R"(
      const p = document.querySelector('[data-testid="social-pane"][data-template=")" +
                               std::string(template_id) + R"("]');
      return p && p.getAttribute('data-ready') === 'true';
    )",
                           20s))
        << run("return document.body.innerText;").dump();
  }

  // The Termin story's caption label keeps off its logo (80, 1640, 240 × 110 of 1080 × 1920).
  void expect_termin_label_clear(const std::string& shot) {
    Json place;
    const Json args = Json::array({Json{{"x", 80}, {"y", 1640}, {"width", 240}, {"height", 110}}, 1080, 1920});
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kZoneChipAndLogo) + "}).apply(null, " + args.dump() + ");",
                           20s, &place))
        << run("return document.body.innerText;").dump();
    EXPECT_EQ(place.value("text", ""), "Bildunterschrift und Knöpfe · 250 px") << place.dump();
    EXPECT_FALSE(place.value("covers", true)) << place.dump();
    EXPECT_TRUE(place.value("inside", false)) << place.dump();
    run_async(kPainted);
    screenshot(shot);
  }

  // Picks through the dialog and waits until the slot shows the picture it was
  // given. The page's content goes along to the next template, so the slot may
  // show the same picture already (and under the same address): it is taken
  // out first, as a user would, so that the pick is seen.
  void pick_picture() {
    if (run("return !!document.querySelector('.so-focal img');") == true) {
      ASSERT_EQ(run(kMarkButton, Json::array({".inspector", "Bild entfernen"})), true);
      auto removed = click("[data-e2e=\"button\"]");
      ASSERT_TRUE(removed) << removed.error();
      ASSERT_TRUE(wait_until("return !document.querySelector('.so-focal img');", 10s))
          << run("return document.body.innerText;").dump();
    }
    run("document.querySelector('[data-testid=\"social-pick-bild\"]').scrollIntoView({block: 'center'});");
    auto clicked = click("[data-testid=\"social-pick-bild\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(wait_until("const i = document.querySelector('.so-focal img'); return !!i && i.complete && i.naturalWidth > 0;",
                           30s))
        << run("return document.body.innerText;").dump();
  }
};

TEST_F(SocialChecks, AReelCoverMissesItsPictureTheTerminLabelKeepsOffTheLogoAndOnePictureIsCopiedOnce) {
  auto clicked = click("[data-testid=\"rail-social\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelectorAll('[data-testid=\"social-template\"]').length > 0;", 20s))
      << run("return document.body.innerText;").dump();

  // Without a project and without its picture: the reel cover says what is missing, and no
  // note promises an export the output bar does not offer.
  ASSERT_NO_FATAL_FAILURE(choose(3, "reel-cover"));
  Json m;
  ASSERT_TRUE(wait_until(kMeasureRows, 20s, &m)) << run("return document.body.innerText;").dump();
  EXPECT_TRUE(has_row(m, "warn", "Bildauflösung", "kein Bild")) << m.dump();
  EXPECT_TRUE(has_row(m, "warn", "Hinweis", "Für „Bild“ fehlt ein Bild")) << m.dump();
  EXPECT_EQ(m.value("body", "").find("Export trotzdem möglich"), std::string::npos) << m.dump();
  EXPECT_NE(run("return document.querySelector('.output-bar').textContent;").get<std::string>().find("Erst ein Projekt wählen"),
            std::string::npos);
  run_async(kPainted);
  screenshot("social-reel-ohne-bild");

  ASSERT_NO_FATAL_FAILURE(choose(2, "story-termin"));
  ASSERT_NO_FATAL_FAILURE(expect_termin_label_clear("social-termin-zonen"));

  // With a project the export can run, and the note says so.
  const Json made = invoke("project_create", Json{{"req", {{"name", "Drei Bilder"}}}});
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const std::string shown = made["value"].value("dir", "");
  ASSERT_TRUE(shown.starts_with("~/")) << made.dump();
  const fs::path motive = dir_.path() / "home" / shown.substr(2) / "Motive";
  ASSERT_NO_FATAL_FAILURE(choose(3, "reel-cover"));
  ASSERT_TRUE(wait_until(R"(
    const list = document.querySelector('[data-testid="social-measure"]');
    return !!list && list.parentElement.innerText.includes('Export trotzdem möglich');
  )",
                         20s))
      << run("return document.body.innerText;").dump();

  // One outside picture put into the post, the story and the reel cover lies once in the project.
  const fs::path picture = dir_.path() / "home" / "ein-bild.png";
  write_picture(picture, 1600, 1000);
  {
    std::ofstream answers(dir_.path() / "config" / "e2e-dialog-answers.json");
    answers << Json::array({picture.string(), picture.string(), picture.string()}).dump();
  }
  const std::pair<int, const char*> templates[] = {{1, "post-drop"}, {2, "story-termin"}, {3, "reel-cover"}};
  for (const auto& [position, id] : templates) {
    SCOPED_TRACE(id);
    ASSERT_NO_FATAL_FAILURE(choose(position, id));
    ASSERT_NO_FATAL_FAILURE(pick_picture());
  }
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(motive)) copies.push_back(entry.path().filename().string());
  EXPECT_EQ(copies, std::vector<std::string>{"ein-bild.png"});
  // The reel cover with its picture: nothing of it lies in a zone.
  ASSERT_TRUE(wait_until(R"(
    const rows = [...document.querySelectorAll('[data-testid="social-measure"] li')];
    const r = rows.find(li => li.textContent.startsWith('Bildauflösung'));
    return !!r && r.textContent.includes('px breit');
  )",
                         30s))
      << run("return document.body.innerText;").dump();
  ASSERT_TRUE(wait_until(kMeasureRows, 20s, &m));
  EXPECT_TRUE(has_row(m, "ok", "Text in Sicherheitszone", "keine Überschneidung")) << m.dump();
  run_async(kPainted);
  screenshot("social-reel-mit-bild");

  // At 110 % the Termin label keeps off the logo all the same.
  const Json zoomed = invoke("settings_update", Json{{"req", {{"ui", {{"zoomPercent", 110}}}}}});
  ASSERT_TRUE(zoomed.value("ok", false)) << zoomed.dump();
  run("window.__veltroBeforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  ASSERT_TRUE(wait_until(R"(return !window.__veltroBeforeReload && document.readyState === 'complete' &&
      document.querySelectorAll('[data-testid="social-template"]').length > 0;)",
                         30s))
      << run("return document.body.innerText;").dump();
  ASSERT_NO_FATAL_FAILURE(choose(2, "story-termin"));
  expect_termin_label_clear("social-termin-zonen-110");
}

// The reel cover's document of a project folder, once it names a picture.
Json reel_document(const fs::path& project) {
  Json doc;
  for (int i = 0; i < 150; ++i) {
    const fs::path file = project / "Social" / "reel-cover.social.json";
    if (fs::exists(file)) {
      doc = Json::parse(read_bytes(file), nullptr, false);
      if (doc.is_object() && doc["data"]["images"]["bild"].is_object()) return doc;
    }
    std::this_thread::sleep_for(100ms);
  }
  return doc;
}

TEST_F(SocialChecks, AnotherProjectGetsItsOwnCopyOfThePictureAndADeletedOneIsSaidToBeMissing) {
  const Json sommer = invoke("project_create", Json{{"req", {{"name", "Sommer"}}}});
  const Json winter = invoke("project_create", Json{{"req", {{"name", "Winter"}}}});
  ASSERT_TRUE(sommer.value("ok", false) && winter.value("ok", false)) << sommer.dump() << winter.dump();
  const fs::path home = dir_.path() / "home";
  const fs::path sommer_dir = home / sommer["value"].value("dir", "").substr(2);
  const fs::path winter_dir = home / winter["value"].value("dir", "").substr(2);
  const fs::path picture = home / "bild.png";
  write_picture(picture, 1600, 1000);
  {
    std::ofstream answers(dir_.path() / "config" / "e2e-dialog-answers.json");
    answers << Json::array({picture.string()}).dump();
  }

  auto clicked = click("[data-testid=\"rail-social\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelectorAll('[data-testid=\"social-template\"]').length > 0;", 20s))
      << run("return document.body.innerText;").dump();
  ASSERT_NO_FATAL_FAILURE(choose(3, "reel-cover"));
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kChooseInspectorOption) + "})('Sommer');", 20s));
  ASSERT_NO_FATAL_FAILURE(pick_picture());
  const Json in_sommer = reel_document(sommer_dir);
  ASSERT_TRUE(in_sommer.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(in_sommer["data"]["images"]["bild"].value("relPath", ""), "Motive/bild.png") << in_sommer.dump();

  // Winter chosen: its document names its own copy of the picture.
  EXPECT_EQ(run(kChooseInspectorOption, Json::array({"Winter"})), true);
  // A text typed right after the switch is saved into Winter too.
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"social-text-titel\"]", "Winterfest", "input"})), true);
  const Json in_winter = reel_document(winter_dir);
  ASSERT_TRUE(in_winter.is_object()) << run("return document.body.innerText;").dump();
  const std::string rel = in_winter["data"]["images"]["bild"].value("relPath", "");
  EXPECT_EQ(rel, "Motive/bild.png") << in_winter.dump();
  EXPECT_TRUE(fs::is_regular_file(winter_dir / rel)) << in_winter.dump();
  EXPECT_EQ(in_winter["data"]["texts"].value("titel", ""), "Winterfest") << in_winter.dump();

  // The picture deleted from Winter's "Motive": after a reload the page says it is missing.
  ASSERT_TRUE(fs::remove(winter_dir / "Motive" / "bild.png"));
  run("window.__veltroBeforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  ASSERT_TRUE(wait_until(R"(return !window.__veltroBeforeReload && document.readyState === 'complete' &&
      document.querySelectorAll('[data-testid="social-template"]').length > 0;)",
                         30s))
      << run("return document.body.innerText;").dump();
  ASSERT_NO_FATAL_FAILURE(choose(3, "reel-cover"));
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kChooseInspectorOption) + "})('Winter');", 20s));
  Json m;
  ASSERT_TRUE(wait_until(R"(
    const list = document.querySelector('[data-testid="social-measure"]');
    return !!list && list.textContent.includes('fehlt ein Bild');
  )",
                         30s))
      << run("return document.querySelector('.inspector')?.innerText;").dump();
  ASSERT_TRUE(wait_until(kMeasureRows, 10s, &m));
  EXPECT_TRUE(has_row(m, "warn", "Bildauflösung", "kein Bild")) << m.dump();
  EXPECT_TRUE(has_row(m, "warn", "Hinweis", "Für „Bild“ fehlt ein Bild")) << m.dump();
  const std::string body = m.value("body", "");
  EXPECT_EQ(body.find("Alles im grünen Bereich"), std::string::npos) << body;
  EXPECT_EQ(run("return document.querySelector('[data-testid=\"social-measure\"]').parentElement.textContent"
                ".includes('Bereit mit Hinweisen');"),
            true)
      << body;
  EXPECT_NE(body.find("Export trotzdem möglich"), std::string::npos) << body;
  run("document.querySelector('[data-testid=\"social-measure\"]').parentElement.scrollIntoView({block: 'start'});");
  run_async(kPainted);
  screenshot("social-bild-fehlt");
  screenshot_at_110("social-bild-fehlt");
}

// A social document written by a newer version of the app, opened by its
// address: the page says it cannot open it and why, the text typed into the
// template is not saved into it, and the file keeps every byte.
TEST_F(SocialPage, ADocumentItCannotReadIsSaidSoAndKeptAsItIs) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s)) << run("return location.hash;").dump();
  const Json made = invoke("project_create", Json{{"req", {{"name", "Neuere Version"}}}});
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const std::string project_id = made["value"]["id"].get<std::string>();
  const std::string shown = made["value"]["dir"].get<std::string>();
  const fs::path folder = shown.starts_with("~/") ? dir_.path() / "home" / shown.substr(2) : fs::path(shown);
  const std::string rel_path = "Social/sommer-fest_instagram-post.social.json";
  const std::string newer =
      R"({"schemaVersion":2,"module":"social","data":{"templateId":"post-drop","format":"post",)"
      R"("texts":{"titel":"Von der neuen Version"},"images":{},"colorOverrides":{},"exportFormat":"png"}})";
  fs::create_directories(folder / "Social");
  std::ofstream(folder / rel_path, std::ios::binary) << newer;

  run("location.hash = arguments[0];", Json::array({"#/social?projekt=" + project_id + "&datei=" + rel_path}));
  const std::string notice_text =
      "const n = document.querySelector('[data-testid=\"document-unreadable\"]'); return n ? n.textContent : null;";
  Json notice;
  ASSERT_TRUE(wait_until(notice_text, 30s, &notice)) << run("return document.body.innerText;").dump();
  EXPECT_NE(notice.get<std::string>().find("sommer-fest_instagram-post.social.json: Dokumentversion wird nicht "
                                           "unterstützt."),
            std::string::npos)
      << notice;

  // A template chosen and a headline typed: the notice stays, the file too.
  auto clicked = click("[data-testid=\"social-template\"][data-template=\"post-drop\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"social-text-titel\"]');", 20s))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"social-text-titel\"]", "Sommerfest am See", "input"})), true);
  // Past the second after the last change in which a save would go out.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(read_bytes(folder / rel_path), newer);
  ASSERT_TRUE(wait_until(notice_text, 5s, &notice)) << run("return document.body.innerText;").dump();
  EXPECT_NE(notice.get<std::string>().find("Neues Dokument anlegen"), std::string::npos) << notice;
  run_async(kPainted);
  screenshot("social-dokument-nicht-lesbar");
  screenshot_at_110("social-dokument-nicht-lesbar");
}

}  // namespace
}  // namespace veltro::e2e
