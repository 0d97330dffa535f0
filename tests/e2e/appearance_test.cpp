// Themes and densities in the real window: what a page shows stays readable
// against what lies behind it in the dark theme, and at a large density with the
// window zoomed.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder as the app shows it ("~/…" under the test's own home).
fs::path shown_folder(const fs::path& home, const std::string& shown) {
  return shown.starts_with("~/") ? home / shown.substr(2) : fs::path(shown);
}

class Appearance : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override { place_shipped_assets(app_dir); }
};

// The contrast (WCAG) between a colour of the element `arguments[0]` (the CSS
// property `arguments[1]`) and the first opaque background behind it; null while
// there is no such element.
constexpr std::string_view kContrast = R"(
  const [css, property] = arguments;
  const el = document.querySelector(css);
  if (!el) return null;
  const parse = (c) => (c.match(/[\d.]+/g) || []).map(Number);
  const lum = ([r, g, b]) => {
    const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  let back = el.parentElement;
  let bg = null;
  for (; back; back = back.parentElement) {
    const c = parse(getComputedStyle(back).backgroundColor);
    if (c.length === 3 || (c.length === 4 && c[3] > 0.9)) { bg = c; break; }
  }
  if (!bg) bg = parse(getComputedStyle(document.body).backgroundColor);
  const fg = parse(getComputedStyle(el)[property]);
  const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return {ratio: (a + 0.05) / (b + 0.05), fg: getComputedStyle(el)[property],
          bg: 'rgb(' + bg.slice(0, 3).join(', ') + ')', text: el.textContent};
)";

TEST_F(Appearance, InTheDarkThemeTheBlackSwatchAndThePaneLabelsStandOut) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s));
  ASSERT_NO_FATAL_FAILURE(set_ui({{"theme", "ink"}}));
  ASSERT_TRUE(wait_until("return document.documentElement.getAttribute('data-theme') === 'dark';", 10s));

  // The garment swatches: the black one's edge against the inspector (non-text: 3:1).
  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('.swatch[aria-label="Schwarz"]');)", 30s))
      << run("return document.body.innerText;").dump();
  const Json swatch = run(kContrast, Json::array({".swatch[aria-label=\"Schwarz\"]", "borderTopColor"}));
  EXPECT_GE(swatch.value("ratio", 0.0), 3.0) << swatch.dump();
  run_async(kPainted);
  screenshot("dunkel-mockup-textilfarben");

  // The label above each social pane, against the preview's surround (text: 4.5:1),
  // whichever surround the user has chosen (the key U on any preview page).
  const std::pair<const char*, const char*> surrounds[] = {{"dark", "dunkel"}, {"light", "hell"}, {"mid", "mittel"}};
  for (const auto& [value, word] : surrounds) {
    SCOPED_TRACE(value);
    ASSERT_NO_FATAL_FAILURE(set_ui({{"surround", {{"paper", "light"}, {"ink", value}}}}));
    run("location.hash = '#/social'; return true;");
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"social-template\"][data-template=\"post-drop\"]');",
                           20s))
        << run("return document.body.innerText;").dump();
    clicked = click("[data-testid=\"social-template\"][data-template=\"post-drop\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-umfeld=\"" + std::string(word) + "\"] .so-pane-label');",
                           20s))
        << run("return document.body.innerText;").dump();
    const Json label = run(kContrast, Json::array({".so-pane-label", "color"}));
    EXPECT_GE(label.value("ratio", 0.0), 4.5) << label.dump();
    run_async(kPainted);
    screenshot(std::string("dunkel-social-umfeld-") + word);
  }
}

// The project rows of the start page at the large density: the cells of a row
// keep apart and their texts whole, at 100 % and zoomed to 110 %.
TEST_F(Appearance, AtTheLargeDensityTheStartPageRowsKeepTheirCellsApart) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 20s));
  const Json created = invoke("project_create", Json{{"req", {{"name", "Herbstkollektion"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const fs::path motive = shown_folder(dir_.path() / "home", created["value"]["dir"].get<std::string>()) / "Motive";
  fs::create_directories(motive);
  for (int i = 0; i < 128; ++i) std::ofstream(motive / ("motiv-" + std::to_string(i) + ".svg")) << "<svg/>";

  for (const int zoom : {100, 110}) {
    SCOPED_TRACE(zoom);
    ASSERT_NO_FATAL_FAILURE(set_ui({{"density", "large"}, {"zoomPercent", zoom}}));
    Json row;
    ASSERT_TRUE(wait_until(R"(
      const r = document.querySelector('[data-testid="start-project-row"]');
      if (!r || !r.textContent.includes('Dateien')) return null;
      const cells = [...r.children].map(c => {
        const b = c.getBoundingClientRect();
        return {cls: c.className, text: c.textContent, shown: getComputedStyle(c).display !== 'none',
                left: b.left, right: b.right, cut: c.scrollWidth > c.clientWidth + 1};
      });
      return {bp: document.documentElement.getAttribute('data-bp'), cells};
    )",
                           30s, &row))
        << run("return document.body.innerText;").dump();
    const Json* previous = nullptr;
    for (const Json& cell : row["cells"]) {
      // The menu's button may stand out of its narrow column; the texts may not.
      if (!cell.value("shown", false) || cell.value("text", "").empty()) continue;
      EXPECT_FALSE(cell.value("cut", true)) << cell.dump();
      if (previous) EXPECT_LE((*previous)["right"].get<double>(), cell["left"].get<double>() + 0.5) << row.dump();
      previous = &cell;
    }
    const std::string text = row.dump();
    EXPECT_NE(text.find("128 Dateien"), std::string::npos) << text;
    run_async(kPainted);
    screenshot("gross-start-" + std::to_string(zoom));
  }
}

}  // namespace
}  // namespace veltro::e2e
