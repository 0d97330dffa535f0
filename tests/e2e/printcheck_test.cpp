// The print check page in the real window: a motif with a soft shadow dropped
// on the window, checked against a print profile on a
// black garment, its findings and marks on the preview, and its export to a
// 300 dpi PNG with an ICC profile and the placement sidecar.

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.hpp"
#include "core/printcheck/image_writers.hpp"
#include "png_pixels.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The application's shipped assets (brand kit with its garment colours) beside the test's copy.
class PrintCheckPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }

  // Replaces the first `from` in the shipped brand kit beside the test's copy.
  static void edit_brand_kit(const fs::path& app_dir, std::string_view from, std::string_view to) {
    const fs::path brand = app_dir / "packs" / "shared" / "brand" / "brand.json";
    std::string text = read_bytes(brand);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(brand, std::ios::binary | std::ios::trunc) << text;
  }

  // Opens the empty print page and drops `file` on it.
  void drop_on_empty_page(const fs::path& file) {
    auto clicked = click("[data-testid=\"rail-print\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"print-empty\"]');", 20s));
    const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + file.string() + "\r\n"}});
    ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  }

  // Runs the export from the output bar (with errors only the force dialog
  // exports) and answers the bar's final text, or null when it never ended.
  Json export_now() {
    Json output;
    if (!wait_until(R"(
      const b = document.querySelector('.output-bar');
      const s = b && b.getAttribute('data-state');
      return s === 'ready' || s === 'blocked' ? s : null;
    )",
                    20s, &output))
      return nullptr;
    auto clicked = output == "blocked" ? click(".output-bar .btn-text") : click(".output-bar .btn-action");
    if (clicked && output == "blocked") clicked = click("[data-testid=\"force-dialog\"] .btn-danger");
    if (!clicked) return nullptr;
    Json saved;
    if (!wait_until(R"(
      const b = document.querySelector('.output-bar');
      return b && (b.getAttribute('data-state') === 'done' || b.getAttribute('data-state') === 'error') ? b.textContent : null;
    )",
                    180s, &saved))
      return nullptr;
    return saved;
  }
};

constexpr std::uint32_t kSide = 2400;

// A red disc on a transparent ground, with a shadow that fades out below
// and to the right of it: the fading pixels are semi-transparent.
void write_shadowed_motif(const fs::path& path) {
  std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4, 0);
  const double cx = 1100, cy = 1100, r = 800, shadow = 100;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * kSide + x) * 4];
      const double d = std::hypot(x - cx, y - cy);
      if (d <= r) {
        p[0] = 200, p[1] = 30, p[2] = 40, p[3] = 255;
        continue;
      }
      const double ds = std::hypot(x - (cx + 60), y - (cy + 60)) - r;
      if (ds > 0 && ds < shadow) {
        p[0] = p[1] = p[2] = 0;
        p[3] = static_cast<std::uint8_t>(std::lround(160.0 * (1.0 - ds / shadow)));
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0) << image.message;
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// The chunk types of a PNG in file order, and the pHYs pixels per metre along x.
struct PngChunks {
  std::vector<std::string> types;
  std::uint32_t ppm_x = 0;
};

PngChunks png_chunks(std::string_view b) {
  PngChunks out;
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    const std::uint32_t len = be32(b, at);
    const std::string type(b.substr(at + 4, 4));
    out.types.push_back(type);
    if (type == "pHYs" && len >= 9) out.ppm_x = be32(b, at + 8);
    at += 12 + std::size_t{len};
  }
  return out;
}

// Sets a form control's value the way typing or choosing does, so React sees it.
constexpr std::string_view kSetValue = R"(
  const [css, value, kind] = arguments;
  const el = document.querySelector(css);
  if (!el) return false;
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(kind, {bubbles: true}));
  return true;
)";

TEST_F(PrintCheckPage, ChecksAShadowedMotifOnBlackAndExportsItAt300Dpi) {
  const fs::path motif = dir_.path() / "home" / "schatten-motiv.png";
  write_shadowed_motif(motif);
  const fs::path target = dir_.path() / "home" / "druck" / "schatten-druck.png";
  fs::create_directories(target.parent_path());
  const fs::path shared = dir_.path() / "home" / "Geteilt";
  fs::create_directories(shared);
  {
    // The library's folder dialog takes the first answer, the export's save dialog the second.
    std::ofstream answers(dir_.path() / "config" / "e2e-dialog-answers.json");
    answers << Json::array({shared.string(), target.string()}).dump();
  }
  // The shared library in place, as its page's folder chooser would set it.
  const Json candidate = invoke("library_choose_root");
  ASSERT_TRUE(candidate.value("ok", false) && candidate["value"].is_object()) << candidate.dump();
  const Json used = invoke("library_use_root", Json{{"req", {{"candidateId", candidate["value"]["candidateId"]},
                                                              {"initialize", true}}}});
  ASSERT_TRUE(used.value("ok", false)) << used.dump();

  auto clicked = click("[data-testid=\"rail-print\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"print-empty\"]');", 20s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("print-empty");

  // The first profile, then the black garment.
  const Json profiles = run(R"(
    const s = document.querySelector('.title-tools select');
    return s ? [...s.options].map(o => [o.value, o.textContent]) : null;
  )");
  ASSERT_TRUE(profiles.is_array() && !profiles.empty()) << profiles.dump();
  const std::string profile_id = profiles[0][0].get<std::string>();
  EXPECT_EQ(run(kSetValue, Json::array({".title-tools select", profile_id, "change"})), true);
  clicked = click("button[role=\"radio\"][value=\"schwarz\"]");
  ASSERT_TRUE(clicked) << clicked.error() << "\n" << run("return document.body.innerText;").dump();

  // Dropped on the window, as the file manager would (the drop door of end-to-end builds).
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  Json verdict;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('.verdict');
    const r = document.querySelector('[data-testid="report"]');
    return v && r && !v.textContent.includes('Wird gemessen') ? v.textContent : null;
  )",
                         30s, &verdict))
      << verdict.dump() << "\n" << run("return document.body.innerText;").dump();

  // The planned width: 80 mm makes 945 px at 300 dpi, fewer than the motif has.
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "80", "input"})), true);
  ASSERT_TRUE(wait_until(R"(
    // A satisfied row sits in the list that the toggle opens.
    const t = document.querySelector('.pc-ok-toggle');
    if (t && t.getAttribute('aria-expanded') === 'false') t.click();
    const r = document.querySelector('[data-testid="check-resolution"]');
    return r && r.textContent.includes('bei 80 mm');
  )",
                         20s))
      << run("return document.body.innerText;").dump();

  // The shadow is reported as semi-transparent and marked on the preview.
  const Json semi = run(R"(
    const row = document.querySelector('[data-testid="check-semi"]');
    if (!row) return null;
    row.querySelector('button').click();
    return {state: row.getAttribute('data-state'), text: row.textContent};
  )");
  ASSERT_TRUE(semi.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_NE(semi.value("state", ""), "ok") << semi.dump();
  EXPECT_NE(semi.value("text", "").find("Halbtransparente Flächen"), std::string::npos) << semi.dump();
  EXPECT_NE(semi.value("text", "").find("der sichtbaren Pixel sind halbtransparent"), std::string::npos)
      << semi.dump();
  const Json preview = run(R"(
    const c = document.querySelector('[data-testid="print-canvas"]');
    return {label: c.getAttribute('aria-label'), chip: document.querySelector('[data-testid="print-motif-chip"]')?.textContent,
            motif: !!c.querySelector('[data-testid="print-motif"]'), garment: c.style.getPropertyValue('--pc-garment'),
            marks: document.querySelectorAll('[data-testid="print-marks"] rect').length};
  )");
  EXPECT_NE(preview.value("label", "").find("schatten-motiv.png, 80,0 × "), std::string::npos) << preview.dump();
  EXPECT_TRUE(preview.value("motif", false)) << preview.dump();
  EXPECT_EQ(preview.value("chip", "").rfind("80,0 × ", 0), 0u) << preview.dump();
  run_async(kPainted);
  screenshot("print-report");

  // What the output bar plans: "945 × … px" for 80 mm at 300 dpi.
  const std::string dims = run(R"(
    const items = [...document.querySelectorAll('.output-bar .measure-item .t-data')].map(e => e.textContent);
    return items.find(t => t.endsWith(' px')) || '';
  )").get<std::string>();
  EXPECT_EQ(dims.rfind("945 × ", 0), 0u) << dims;

  // Export through the save dialog.
  const Json saved = export_now();
  run_async(kPainted);
  screenshot("print-exported");
  ASSERT_TRUE(saved.is_string()) << run("return document.querySelector('.output-bar').textContent;").dump();
  ASSERT_NE(saved.get<std::string>().find("Gespeichert: "), std::string::npos) << saved.dump();
  // The built-in catalog links no page of the provider: the bar offers only
  // what can be done, and no press of it ends in a "no longer there".
  const Json actions = run(R"(
    return [...document.querySelectorAll('.output-bar button')].map(b => b.textContent.trim());
  )");
  ASSERT_TRUE(actions.is_array()) << actions.dump();
  EXPECT_NE(std::find(actions.begin(), actions.end(), Json("Im Ordner zeigen")), actions.end()) << actions.dump();
  EXPECT_EQ(std::find(actions.begin(), actions.end(), Json("Shirtigo öffnen")), actions.end()) << actions.dump();
  screenshot_at_110("print-exported");

  // The file: 945 px wide (80 mm at 300 dpi), with its ICC profile, 300 dpi and the sidecar beside it.
  ASSERT_TRUE(fs::exists(target)) << saved.dump();
  const std::string png = read_bytes(target);
  const auto size = png_size(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 945u);
  EXPECT_EQ(dims, std::to_string(size->first) + " × " + std::to_string(size->second) + " px");
  const PngChunks chunks = png_chunks(png);
  EXPECT_NE(std::find(chunks.types.begin(), chunks.types.end(), "iCCP"), chunks.types.end());
  EXPECT_EQ(chunks.ppm_x, 11811u);  // 300 dpi
  const fs::path sidecar = target.parent_path() / "schatten-druck.shirtigo.json";
  ASSERT_TRUE(fs::exists(sidecar));
  const Json placement = Json::parse(read_bytes(sidecar));
  EXPECT_EQ(placement.value("file", ""), "schatten-druck.png");
  EXPECT_EQ(placement.value("widthPx", 0), 945);
  EXPECT_DOUBLE_EQ(placement.value("width_mm", 0.0), 80.0);
  EXPECT_EQ(placement.value("colorProfile", ""), "adobeRgb");

  // Again into the library: the file lands in its motif folder with its profile and sidecar.
  EXPECT_EQ(run(R"(
    const s = [...document.querySelectorAll('select')].find(e => [...e.options].some(o => o.value === 'library'));
    if (!s) return false;
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'library');
    s.dispatchEvent(new Event('change', {bubbles: true}));
    return true;
  )"),
            true);
  const Json into_library = export_now();
  run_async(kPainted);
  screenshot("print-exported-library");
  ASSERT_TRUE(into_library.is_string()) << run("return document.querySelector('.output-bar').textContent;").dump();
  ASSERT_NE(into_library.get<std::string>().find("Gespeichert: "), std::string::npos) << into_library.dump();
  std::vector<fs::path> pngs;
  for (const auto& e : fs::directory_iterator(shared / "Motive"))
    if (e.path().extension() == ".png") pngs.push_back(e.path());
  ASSERT_EQ(pngs.size(), 1u) << into_library.dump();
  const std::string in_library = read_bytes(pngs[0]);
  const auto library_size = png_size(in_library);
  ASSERT_TRUE(library_size);
  EXPECT_EQ(library_size->first, 945u);
  const PngChunks library_chunks = png_chunks(in_library);
  EXPECT_NE(std::find(library_chunks.types.begin(), library_chunks.types.end(), "iCCP"), library_chunks.types.end());
  EXPECT_EQ(library_chunks.ppm_x, 11811u);
  fs::path library_sidecar = pngs[0];
  library_sidecar.replace_extension(".shirtigo.json");
  ASSERT_TRUE(fs::exists(library_sidecar)) << library_sidecar;
  EXPECT_EQ(Json::parse(read_bytes(library_sidecar)).value("widthPx", 0), 945);
}

// A file the check cannot read (a text named .png, a PNG cut off halfway):
// the notice says so, and the print area behind it shows no picture of it.
TEST_F(PrintCheckPage, AnUnreadableFileShowsNoPictureBehindItsNotice) {
  const fs::path text = dir_.path() / "home" / "notiz.png";
  std::ofstream(text, std::ios::binary) << "Das ist eine Notiz, kein Bild.\n";
  const fs::path whole = dir_.path() / "home" / "ganz.png";
  write_shadowed_motif(whole);
  const std::string bytes = read_bytes(whole);
  const fs::path cut = dir_.path() / "home" / "abgebrochen.png";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  auto clicked = click("[data-testid=\"rail-print\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"print-empty\"]');", 20s))
      << run("return document.body.innerText;").dump();
  for (const fs::path& file : {text, cut}) {
    const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + file.string() + "\r\n"}});
    ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
    Json shown;
    ASSERT_TRUE(wait_until("const name = " + Json(file.filename().string()).dump() + ";" + R"(
      const c = document.querySelector('[data-testid="print-canvas"]');
      const chip = document.querySelector('[data-testid="file-chip"]');
      return c && chip && chip.textContent.includes(name) && document.body.innerText.includes(name + ' lässt sich nicht öffnen')
          && !!c.querySelector('[data-testid="print-area"]')
          ? {images: c.querySelectorAll('image').length} : null;
    )",
                           30s, &shown))
        << run("return document.body.innerText;").dump();
    EXPECT_EQ(shown.value("images", -1), 0) << file;
    run_async(kPainted);
    screenshot("unlesbar-" + file.stem().string());
  }
}

// A red disc 0.9 × `side` across on a clear ground: opaque out to `core` of
// the side, at half opacity beyond. With the default core most of the motif
// is semi-transparent, an error on a black garment.
void write_veiled_motif(const fs::path& path, std::uint32_t side, double core_share = 0.15) {
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4, 0);
  const double c = side / 2.0, core = side * core_share, ring = side * 0.45;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * side + x) * 4];
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      if (d <= ring) p[0] = 200, p[1] = 30, p[2] = 40, p[3] = d <= core ? 255 : 128;
    }
  }
  ASSERT_TRUE(write_png(path, side, side, PNG_FORMAT_RGBA, rgba)) << path;
}

// The share of the visible pixels of a PNG that are neither clear nor opaque.
double semi_share(const fs::path& path) {
  const Rgba image = decode_png(read_bytes(path));
  std::size_t visible = 0, semi = 0;
  for (std::size_t i = 3; i < image.px.size(); i += 4) {
    visible += image.px[i] > 0;
    semi += image.px[i] > 0 && image.px[i] < 255;
  }
  return visible == 0 ? -1.0 : double(semi) / double(visible);
}

// The PNG files of a folder.
std::set<fs::path> pngs_in(const fs::path& folder) {
  std::set<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".png") out.insert(e.path());
  return out;
}

// The one file of `now` that `before` lacks, or an empty path.
fs::path added_file(const std::set<fs::path>& before, const std::set<fs::path>& now) {
  std::vector<fs::path> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  return added.size() == 1 ? added[0] : fs::path();
}

// The semi-transparency row opened, with its state, its text and whether it
// offers "Beheben" (the button then marked for a click).
constexpr std::string_view kSemiRow = R"(
  const row = document.querySelector('[data-testid="check-semi"]');
  if (!row) return null;
  const head = row.querySelector('.pc-check-head');
  if (head.getAttribute('aria-expanded') !== 'true') head.click();
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const fix = [...row.querySelectorAll('button')].find(b => b.textContent === 'Beheben');
  if (fix) fix.setAttribute('data-e2e', 'fix');
  return {state: row.getAttribute('data-state'), text: row.textContent, fix: !!fix,
          verdict: document.querySelector('.verdict').textContent,
          select: document.querySelector('[data-testid="export-settings"] select')?.value};
)";

class PrintCheckFixes : public PrintCheckPage {
 protected:
  void SetUp() override {
    PrintCheckPage::SetUp();
    shared_ = dir_.path() / "home" / "Geteilt";
    fs::create_directories(shared_);
    answer({shared_});
    const Json candidate = invoke("library_choose_root");
    ASSERT_TRUE(candidate.value("ok", false) && candidate["value"].is_object()) << candidate.dump();
    const Json used = invoke("library_use_root", Json{{"req", {{"candidateId", candidate["value"]["candidateId"]},
                                                                {"initialize", true}}}});
    ASSERT_TRUE(used.value("ok", false)) << used.dump();
  }

  // The paths the next file dialogs answer with, in order.
  void answer(const std::vector<fs::path>& paths) {
    Json list = Json::array();
    for (const auto& p : paths) list.push_back(p.string());
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << list.dump();
  }

  // The print page with the first profile, the black garment and exports into the library.
  void open_page() {
    auto clicked = click("[data-testid=\"rail-print\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"print-empty\"]');", 20s));
    ASSERT_TRUE(wait_until("return !!document.querySelector('button[role=\"radio\"][value=\"schwarz\"]');", 30s));
    clicked = click("button[role=\"radio\"][value=\"schwarz\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    // 80 mm: fine at 300 dpi for every motif here.
    EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "80", "input"})), true);
    EXPECT_EQ(run(R"(
      const d = document.querySelector('[data-testid="export-settings"]');
      if (!d) return false;
      d.open = true;
      const s = [...d.querySelectorAll('select')].find(e => [...e.options].some(o => o.value === 'library'));
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'library');
      s.dispatchEvent(new Event('change', {bubbles: true}));
      return true;
    )"),
              true);
  }

  // Waits for the report of the file named `name` and answers its semi row.
  Json semi_row_of(std::string_view name) {
    const std::string script = "const name = " + Json(std::string(name) + " · ").dump() + ";" + R"(
      // A satisfied row sits in the list that the toggle opens.
      const t = document.querySelector('.pc-ok-toggle');
      if (t && t.getAttribute('aria-expanded') === 'false') t.click();
      const c = document.querySelector('[data-testid="file-chip"]');
      const v = document.querySelector('.verdict');
      return c && c.textContent.includes(name) && v && !v.textContent.includes('Wird gemessen')
          && !!document.querySelector('[data-testid="check-semi"]');
    )";
    if (!wait_until(script, 30s)) return nullptr;
    return run(kSemiRow);
  }

  // Zooms the window once by Ctrl and "=" or "-" and waits for the zoom.
  // (The driver's clicks miss zoomed elements: click at 100 % only.)
  void zoom_to(std::string_view key, std::string_view zoom) {
    auto pressed = press({std::string(kKeyControl), std::string(key)});
    ASSERT_TRUE(pressed) << pressed.error();
    ASSERT_TRUE(wait_until("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '" +
                               std::string(zoom) + "';",
                           10s));
  }

  void set_semi(std::string_view value) {
    EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"export-settings\"] select", value, "change"})), true);
  }

  fs::path shared_;
};

TEST_F(PrintCheckFixes, AFixSetBackByHandIsOpenAgainAndANewFileShowsTheFixItKeeps) {
  const fs::path first = dir_.path() / "home" / "schleier-eins.png";
  const fs::path second = dir_.path() / "home" / "schleier-zwei.png";
  write_veiled_motif(first, 1200);
  write_veiled_motif(second, 1200);
  open_page();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + first.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();

  // An error until it is planned.
  Json row = semi_row_of("schleier-eins.png");
  ASSERT_TRUE(row.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(row.value("state", ""), "error") << row.dump();
  EXPECT_NE(row.value("verdict", "").find("Nicht druckbar"), std::string::npos) << row.dump();
  ASSERT_TRUE(row.value("fix", false)) << row.dump();
  auto clicked = click("[data-e2e=\"fix\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  row = run(kSemiRow);
  EXPECT_EQ(row.value("state", ""), "info") << row.dump();
  EXPECT_NE(row.value("text", "").find("wird beim Export behoben"), std::string::npos) << row.dump();
  EXPECT_EQ(row.value("select", ""), "threshold") << row.dump();

  // Set back to "behalten": the error is open again and the export must be forced.
  set_semi("keep");
  row = run(kSemiRow);
  EXPECT_EQ(row.value("state", ""), "error") << row.dump();
  EXPECT_TRUE(row.value("fix", false)) << row.dump();
  EXPECT_EQ(row.value("text", "").find("wird beim Export behoben"), std::string::npos) << row.dump();
  EXPECT_NE(row.value("verdict", "").find("Nicht druckbar"), std::string::npos) << row.dump();
  // The bar speaks once the export's new plan is in.
  EXPECT_TRUE(wait_until(
      "return document.querySelector('.output-bar')?.textContent.includes('Zuerst beheben: Halbtransparenz');"))
      << run("return document.querySelector('.output-bar')?.textContent ?? null;").dump();
  run_async(kPainted);
  screenshot("fix-zurueckgesetzt");
  auto before = pngs_in(shared_ / "Motive");
  Json saved = export_now();
  ASSERT_TRUE(saved.is_string() && saved.get<std::string>().find("Gespeichert: ") != std::string::npos)
      << saved.dump();
  fs::path written = added_file(before, pngs_in(shared_ / "Motive"));
  ASSERT_FALSE(written.empty());
  EXPECT_GT(semi_share(written), 0.5) << written;  // what the page called an error

  // Planned again, then the next file chosen in the picker: the kept option is shown as planned.
  row = run(kSemiRow);
  ASSERT_TRUE(row.value("fix", false)) << row.dump();
  clicked = click("[data-e2e=\"fix\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  answer({second});
  run("window.dispatchEvent(new Event('veltro:open-file'));");
  row = semi_row_of("schleier-zwei.png");
  ASSERT_TRUE(row.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(row.value("select", ""), "threshold") << row.dump();
  EXPECT_EQ(row.value("state", ""), "info") << row.dump();
  EXPECT_NE(row.value("text", "").find("wird beim Export behoben"), std::string::npos) << row.dump();
  EXPECT_EQ(row.value("verdict", "").find("Nicht druckbar"), std::string::npos) << row.dump();
  run_async(kPainted);
  screenshot("fix-naechste-datei");
  before = pngs_in(shared_ / "Motive");
  saved = export_now();
  ASSERT_TRUE(saved.is_string() && saved.get<std::string>().find("Gespeichert: ") != std::string::npos)
      << saved.dump();
  written = added_file(before, pngs_in(shared_ / "Motive"));
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.filename().string().find("schleier-zwei"), std::string::npos) << written;
  EXPECT_EQ(semi_share(written), 0.0) << written;  // the planned fix was applied
}

// The boxes of the width field, its unit and the dpi note beside it, whether
// any two of them overlap, and whether the inspector scrolls sideways.
constexpr std::string_view kWidthRow = R"(
  const row = document.querySelector('.pc-width-row');
  const box = (el) => { const r = el.getBoundingClientRect(); return {l: r.left, r: r.right, t: r.top, b: r.bottom}; };
  const input = box(row.querySelector('input'));
  const unit = box(row.querySelector('.input-unit'));
  const note = box(document.querySelector('[data-testid="effective-dpi"]'));
  const meets = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
  const body = document.querySelector('.inspector-body');
  return {input, unit, note, row: box(row), overlap: meets(unit, note) || meets(input, note) || meets(input, unit),
          noteOut: note.r > box(row).r + 0.5, scrolls: body.scrollWidth > body.clientWidth,
          text: document.querySelector('[data-testid="effective-dpi"]').textContent};
)";

// The output bar's saved message: its text, tooltip, and whether the file
// name in it is shown whole inside the bar.
constexpr std::string_view kSavedMessage = R"(
  const m = document.querySelector('.output-bar .output-message');
  const keep = m && m.querySelector('.output-message-keep:last-child');
  if (!m || !keep) return null;
  const k = keep.getBoundingClientRect(), bar = m.getBoundingClientRect();
  return {text: m.textContent, title: m.getAttribute('title'), name: keep.textContent, shown: m.innerText,
          whole: keep.scrollWidth <= keep.clientWidth && k.left >= bar.left - 0.5 && k.right <= bar.right + 0.5};
)";

// The export block's width line and the room above its "Korrekturen" label.
constexpr std::string_view kExportBlock = R"(
  const d = document.querySelector('[data-testid="export-settings"]');
  const legend = d && d.querySelector('.pc-fieldset legend');
  const fieldset = legend && legend.closest('fieldset');
  const above = fieldset && fieldset.previousElementSibling;
  if (!legend || !above) return null;
  return {width: d.querySelector('[data-testid="export-width"]')?.textContent ?? null,
          gapAbove: legend.getBoundingClientRect().top - above.getBoundingClientRect().bottom};
)";

// The output bar's height and on how many lines its summary is seen; every
// item seen is seen whole.
constexpr std::string_view kOutputBarBox = R"(
  const bar = document.querySelector('.output-bar');
  const line = bar.querySelector('.measure-line');
  const lb = line.getBoundingClientRect();
  const seen = [...line.querySelectorAll('.measure-item')].map(i => i.getBoundingClientRect())
      .filter(r => r.top < lb.bottom - 0.5 && r.bottom > lb.top + 0.5);
  const tops = [...new Set(seen.map(r => Math.round(r.top)))].sort((a, b) => a - b)
      .filter((t, i, all) => i === 0 || t - all[i - 1] > 4);
  return {height: bar.getBoundingClientRect().height, summaryLines: tops.length,
          whole: seen.every(r => r.right <= lb.right + 0.5 && r.bottom <= lb.bottom + 0.5), seen: seen.length};
)";

// The output bar's first line and blocked reason: texts, tooltips, whether
// the line is seen whole inside the bar, and whether "anyway" is offered.
constexpr std::string_view kOutputLines = R"(
  const bar = document.querySelector('.output-bar');
  const target = bar.querySelector('.output-target');
  const reason = bar.querySelector('.output-reason');
  const b = bar.getBoundingClientRect(), t = target.getBoundingClientRect();
  // Where the width printed ends in the line ("… mm breit"), against the line's visible box.
  const text = target.firstChild, end = target.textContent.indexOf(' mm breit');
  let widthSeen = false;
  if (text && end > 0) {
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, end + ' mm breit'.length);
    const w = range.getBoundingClientRect();
    widthSeen = w.right <= t.right + 0.5 && w.left >= b.left - 0.5 && t.right <= b.right + 0.5 &&
        t.top >= b.top - 0.5 && t.bottom <= b.bottom + 0.5;
  }
  return {state: bar.getAttribute('data-state'), target: target.textContent, targetTitle: target.getAttribute('title'),
          targetWhole: target.scrollWidth <= target.clientWidth, widthSeen,
          reason: reason ? reason.textContent : null, reasonTitle: reason ? reason.getAttribute('title') : null,
          force: [...bar.querySelectorAll('button')].some(x => x.textContent.includes('Trotzdem'))};
)";

// The first value of the output bar's summary that ends with the text given.
constexpr std::string_view kOutputItem = R"(
  const items = [...document.querySelectorAll('.output-bar .measure-item .t-data')].map(e => e.textContent);
  return items.find(t => t.endsWith(arguments[0])) ?? null;
)";

TEST_F(PrintCheckFixes, AMotifTooSmallForTheWidthIsExportedAndNamedAtTheWidthItPrints) {
  // 1980 px across: 167.6 mm at 300 dpi, less than the planned 280 mm.
  const fs::path motif = dir_.path() / "home" / "scheibe.png";
  write_veiled_motif(motif, 2200, 0.45);
  open_page();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "280", "input"})), true);
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(semi_row_of("scheibe.png").is_object()) << run("return document.body.innerText;").dump();
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="effective-dpi"]').textContent.startsWith('280 mm');)",
                         20s))
      << run("return document.body.innerText;").dump();

  // The dpi note stands beside the field and its unit, over neither of them.
  const Json width_row = run(kWidthRow);
  EXPECT_NE(width_row.value("text", "").find("280 mm → "), std::string::npos) << width_row.dump();
  EXPECT_FALSE(width_row.value("overlap", true)) << width_row.dump();
  EXPECT_FALSE(width_row.value("noteOut", true)) << width_row.dump();
  EXPECT_FALSE(width_row.value("scrolls", true)) << width_row.dump();
  run(R"(
    const body = document.querySelector('.inspector-body');
    const row = document.querySelector('.pc-width-row');
    body.scrollTop += row.getBoundingClientRect().top - body.getBoundingClientRect().top - body.clientHeight / 2;
    return true;
  )");
  run_async(kPainted);
  screenshot("druckbreite-feld");
  run("document.querySelector('.inspector-body').scrollTop = 0; return true;");

  // Before the export the bar says what is printed.
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar .output-target').textContent === "
                         "'Shirtigo · 167,6 mm breit statt 280,0 mm';",
                         20s))
      << run(kOutputLines).dump();
  EXPECT_EQ(run(kOutputItem, Json::array({" px"})), "1980 × 1980 px");
  // The export block names the width it sends, and its "Korrekturen" label
  // keeps a gap to the help text above it.
  const Json block = run(kExportBlock);
  ASSERT_TRUE(block.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(block.value("width", ""), "Geplante Druckbreite: 280 mm") << block.dump();
  EXPECT_GE(block.value("gapAbove", 0.0), 4.0) << block.dump();
  run(R"(
    const body = document.querySelector('.inspector-body');
    const set = document.querySelector('[data-testid="export-settings"] .pc-fieldset');
    body.scrollTop += set.getBoundingClientRect().top - body.getBoundingClientRect().top - body.clientHeight / 3;
    return true;
  )");
  run_async(kPainted);
  screenshot("export-block");
  run("document.querySelector('.inspector-body').scrollTop = 0; return true;");
  run_async(kPainted);
  screenshot("druckbreite-vorher");
  const Json bar_before = run(kOutputBarBox);

  const auto before = pngs_in(shared_ / "Motive");
  const Json saved = export_now();
  run_async(kPainted);
  screenshot("druckbreite-exportiert");
  ASSERT_TRUE(saved.is_string() && saved.get<std::string>().find("Gespeichert: ") != std::string::npos)
      << saved.dump();
  // The saved message does not make the bar grow: it keeps its height and its summary stays on one line.
  const Json bar_after = run(kOutputBarBox);
  EXPECT_LE(bar_after.value("height", 1e9), bar_before.value("height", 0.0) + 0.5)
      << bar_before.dump() << " / " << bar_after.dump();
  EXPECT_EQ(bar_before.value("summaryLines", 99), 1) << bar_before.dump();
  EXPECT_EQ(bar_after.value("summaryLines", 99), 1) << bar_after.dump();
  EXPECT_TRUE(bar_after.value("whole", false)) << bar_after.dump();
  EXPECT_GE(bar_after.value("seen", 0), 1) << bar_after.dump();
  const fs::path written = added_file(before, pngs_in(shared_ / "Motive"));
  ASSERT_FALSE(written.empty());
  const std::string name = written.filename().string();
  EXPECT_NE(name.find("_167.6mm_300dpi"), std::string::npos) << name;
  EXPECT_NE(saved.get<std::string>().find("_167.6mm_300dpi"), std::string::npos) << saved.dump();
  // However long the folder, the bar shows the file's name whole; the tooltip has the full path.
  const Json message = run(kSavedMessage);
  ASSERT_TRUE(message.is_object()) << saved.dump();
  EXPECT_EQ(message.value("name", ""), name) << message.dump();
  EXPECT_TRUE(message.value("whole", false)) << message.dump();
  EXPECT_EQ(message.value("title", ""), message.value("text", "")) << message.dump();
  EXPECT_EQ(message.value("shown", "").rfind("Gespeichert: ", 0), 0u) << message.dump();
  EXPECT_NE(message.value("title", "").find("Geteilt/Motive/" + name), std::string::npos) << message.dump();
  const auto size = png_size(read_bytes(written));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1980u);
  fs::path sidecar = written;
  sidecar.replace_extension(".shirtigo.json");
  ASSERT_TRUE(fs::exists(sidecar)) << sidecar;
  const Json placement = Json::parse(read_bytes(sidecar));
  EXPECT_DOUBLE_EQ(placement.value("width_mm", 0.0), 167.64);
  EXPECT_EQ(placement.value("file", ""), name);
}

// A file of the user's at the sidecar name of the export's default name:
// the export into the library takes the next name that is free for both and
// leaves the file alone. Through the save dialog the user answered for the
// picture only: a user's file at its sidecar's name is kept, and the bar says
// why no sidecar was written.
TEST_F(PrintCheckFixes, AUsersFileAtTheSidecarsNameIsNeverReplaced) {
  // Opaque throughout: nothing to fix, the export is offered at once.
  const fs::path motif = dir_.path() / "home" / "motiv.png";
  write_veiled_motif(motif, 2400, 0.45);
  const std::string notes = "{\"meine\": \"Notizen zum Druck\"}\n";
  const fs::path motive = shared_ / "Motive";
  fs::create_directories(motive);
  const fs::path users = motive / "motiv_tee-front_80mm_300dpi.shirtigo.json";
  std::ofstream(users, std::ios::binary) << notes;
  open_page();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(semi_row_of("motiv.png").is_object()) << run("return document.body.innerText;").dump();
  // The export offered, pressed in the page (a toast over the bar takes no
  // press away), and the bar's final text.
  const auto export_offered = [this] {
    Json bar;
    if (!wait_until(R"(
      const b = document.querySelector('.output-bar');
      const run = b && b.getAttribute('data-state') === 'ready' && b.querySelector('.btn-action');
      if (run) run.click();
      return !!run;
    )",
                    20s))
      return bar;
    wait_until(R"(
      const b = document.querySelector('.output-bar');
      return b && (b.getAttribute('data-state') === 'done' || b.getAttribute('data-state') === 'error') ? b.textContent : null;
    )",
               180s, &bar);
    return bar;
  };

  const Json saved = export_offered();
  run_async(kPainted);
  screenshot("begleitdatei-freier-name");
  ASSERT_TRUE(saved.is_string()) << run("return document.querySelector('.output-bar').textContent;").dump();
  EXPECT_NE(saved.get<std::string>().find("Gespeichert: "), std::string::npos) << saved.dump();
  EXPECT_NE(saved.get<std::string>().find("motiv_tee-front_80mm_300dpi (2).png"), std::string::npos) << saved.dump();
  EXPECT_EQ(read_bytes(users), notes);
  EXPECT_FALSE(fs::exists(motive / "motiv_tee-front_80mm_300dpi.png"));
  const fs::path sidecar = motive / "motiv_tee-front_80mm_300dpi (2).shirtigo.json";
  ASSERT_TRUE(fs::exists(sidecar));
  EXPECT_EQ(Json::parse(read_bytes(sidecar)).value("file", ""), "motiv_tee-front_80mm_300dpi (2).png");
  EXPECT_EQ(run("return !!document.querySelector('.output-bar [role=\"note\"]');"), false);

  // The save dialog's answer: a picture of that name is asked about, its sidecar's name is not.
  const fs::path chosen = dir_.path() / "home" / "druck" / "druck.png";
  fs::create_directories(chosen.parent_path());
  std::ofstream(chosen, std::ios::binary) << "altes Bild";
  const fs::path beside = chosen.parent_path() / "druck.shirtigo.json";
  std::ofstream(beside, std::ios::binary) << notes;
  answer({chosen});
  EXPECT_EQ(run(R"(
    const s = [...document.querySelectorAll('[data-testid="export-settings"] select')]
        .find(e => [...e.options].some(o => o.value === 'dialog'));
    if (!s) return false;
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'dialog');
    s.dispatchEvent(new Event('change', {bubbles: true}));
    return true;
  )"),
            true);
  const Json asked = export_offered();
  run_async(kPainted);
  screenshot("begleitdatei-behalten");
  ASSERT_TRUE(asked.is_string()) << run("return document.querySelector('.output-bar').textContent;").dump();
  EXPECT_NE(asked.get<std::string>().find("Gespeichert: "), std::string::npos) << asked.dump();
  EXPECT_NE(read_bytes(chosen), "altes Bild");
  EXPECT_EQ(read_bytes(beside), notes);
  const Json note = run(R"(
    const n = document.querySelector('.output-bar [role="note"]');
    if (!n) return null;
    const r = n.getBoundingClientRect(), bar = n.closest('.output-bar').getBoundingClientRect();
    return {text: n.textContent, whole: n.scrollWidth <= n.clientWidth + 0.5 && n.scrollHeight <= n.clientHeight + 0.5
                && r.left >= bar.left - 0.5 && r.right <= bar.right + 0.5 && r.top >= bar.top - 0.5 && r.bottom <= bar.bottom + 0.5};
  )");
  ASSERT_TRUE(note.is_object()) << run("return document.querySelector('.output-bar').textContent;").dump();
  EXPECT_EQ(note.value("text", ""),
            "Keine Begleitdatei geschrieben: „druck.shirtigo.json“ gibt es dort schon und ist keine Begleitdatei; "
            "sie bleibt unverändert.");
  EXPECT_TRUE(note.value("whole", false)) << note.dump();
}

TEST_F(PrintCheckFixes, TheBarAndTheForceDialogSayTheWidthPrintedAndAnOffsetOutOfTheAreaOffersNoExport) {
  // A disc 1200 px across: 101.6 mm at 300 dpi, far less than the planned 280 mm.
  const fs::path motif = dir_.path() / "home" / "klein.png";
  std::vector<std::uint8_t> rgba(std::size_t{1200} * 1200 * 4, 0);
  for (std::uint32_t y = 0; y < 1200; ++y) {
    for (std::uint32_t x = 0; x < 1200; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * 1200 + x) * 4];
      if (std::hypot(x + 0.5 - 600, y + 0.5 - 600) <= 600) p[0] = 30, p[1] = 120, p[2] = 200, p[3] = 255;
    }
  }
  ASSERT_TRUE(write_png(motif, 1200, 1200, PNG_FORMAT_RGBA, rgba)) << motif;
  open_page();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "280", "input"})), true);
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  const std::string printed = "Shirtigo · 101,6 mm breit statt 280,0 mm";
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar .output-target').textContent === " +
                             Json(printed).dump() + ";",
                         30s))
      << run(kOutputLines).dump();

  // Blocked by the resolution, the bar's first line names the width printed,
  // whole; the reason has its whole text as tooltip.
  for (const std::string zoom : {"1", "1.1"}) {
    if (zoom == "1.1") ASSERT_NO_FATAL_FAILURE(zoom_to("=", zoom));
    run_async(kPainted);
    const Json lines = run(kOutputLines);
    EXPECT_EQ(lines.value("state", ""), "blocked") << lines.dump();
    EXPECT_EQ(lines.value("target", ""), printed) << zoom << " " << lines.dump();
    EXPECT_EQ(lines.value("targetTitle", ""), printed) << lines.dump();
    // At 100 % the planned width may be cut off the line's end; the width printed is seen.
    EXPECT_TRUE(lines.value("widthSeen", false)) << zoom << " " << lines.dump();
    if (zoom == "1.1") EXPECT_TRUE(lines.value("targetWhole", false)) << lines.dump();
    EXPECT_EQ(lines.value("reasonTitle", ""), lines.value("reason", "-")) << lines.dump();
    EXPECT_TRUE(lines.value("force", false)) << lines.dump();
    screenshot(zoom == "1" ? "breite-im-ausgang" : "breite-im-ausgang-110");
  }
  ASSERT_NO_FATAL_FAILURE(zoom_to("-", "1"));

  // The force dialog says it too.
  auto clicked = click(".output-bar .btn-text");
  ASSERT_TRUE(clicked) << clicked.error();
  Json dialog;
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="force-dialog"]');
    return d ? d.textContent : null;
  )",
                         10s, &dialog));
  EXPECT_NE(dialog.get<std::string>().find("Sie wird 101,6 mm breit gedruckt, nicht 280,0 mm"), std::string::npos)
      << dialog.dump();
  run_async(kPainted);
  screenshot("breite-im-dialog");
  clicked = click("[data-testid=\"force-dialog\"] .btn:not(.btn-danger)");
  ASSERT_TRUE(clicked) << clicked.error();

  // An offset that pushes the printed motif below the area: the fit check
  // fails with the export's reason and no export is offered, not even anyway.
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"offset-input\"]", "400", "input"})), true);
  Json refused;
  ASSERT_TRUE(wait_until(R"(
    const r = document.querySelector('.output-bar .output-reason');
    return r && r.textContent === 'Motiv ragt unten aus der Druckfläche' ? true : null;
  )",
                         20s, &refused))
      << run(kOutputLines).dump();
  const Json lines = run(kOutputLines);
  EXPECT_FALSE(lines.value("force", true)) << lines.dump();
  EXPECT_EQ(lines.value("target", ""), "Shirtigo") << lines.dump();
  const Json fit = run(R"(
    const row = document.querySelector('[data-testid="check-fit"]');
    return {state: row.getAttribute('data-state'), verdict: document.querySelector('.verdict').textContent};
  )");
  EXPECT_EQ(fit.value("state", ""), "error") << fit.dump();
  EXPECT_NE(fit.value("verdict", "").find("Nicht druckbar"), std::string::npos) << fit.dump();
  // The run action opens the fit check and exports nothing.
  const auto before = pngs_in(shared_ / "Motive");
  clicked = click(".output-bar .btn-action");
  ASSERT_TRUE(clicked) << clicked.error();
  Json opened;
  ASSERT_TRUE(wait_until(R"(
    const row = document.querySelector('[data-testid="check-fit"]');
    return row.querySelector('.pc-check-head').getAttribute('aria-expanded') === 'true' ? row.textContent : null;
  )",
                         10s, &opened));
  EXPECT_NE(opened.get<std::string>().find("Motiv ragt unten aus der Druckfläche"), std::string::npos) << opened.dump();
  EXPECT_EQ(run("return document.querySelector('.output-bar').getAttribute('data-state');"), "blocked");
  run_async(kPainted);
  screenshot("abstand-ausserhalb");
  ASSERT_NO_FATAL_FAILURE(zoom_to("=", "1.1"));
  run_async(kPainted);
  screenshot("abstand-ausserhalb-110");
  EXPECT_EQ(pngs_in(shared_ / "Motive"), before);
}

TEST_F(PrintCheckFixes, AProfileThatOnlyPrintsDtfSwitchesTheTechniqueAndChecks) {
  const Json profiles = invoke("print_profiles_list");
  ASSERT_TRUE(profiles.value("ok", false)) << profiles.dump();
  std::string dtf_only;
  for (const Json& p : profiles["value"])
    if (p["techniques"] == Json::array({"dtf"})) {
      dtf_only = p.value("id", "");
      break;
    }
  ASSERT_FALSE(dtf_only.empty()) << profiles.dump();
  const fs::path motif = dir_.path() / "home" / "klein.png";
  write_veiled_motif(motif, 600, 0.45);
  open_page();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(semi_row_of("klein.png").is_object()) << run("return document.body.innerText;").dump();
  const std::string technique = R"(
    const on = [...document.querySelectorAll('.pc-field button[aria-checked="true"]')].map(b => b.textContent);
    return on.find(t => t === 'DTG' || t === 'DTF') || null;
  )";
  EXPECT_EQ(run(technique), "DTG");

  EXPECT_EQ(run(kSetValue, Json::array({".title-tools select", dtf_only, "change"})), true);
  Json verdict;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('.verdict');
    const r = document.querySelector('[data-testid="report"]');
    const bar = document.querySelector('.output-bar');
    return v && r && !v.textContent.includes('Wird gemessen') && !bar.textContent.includes('Prüfung läuft')
        && !document.body.textContent.includes('lässt sich nicht öffnen') ? v.textContent : null;
  )",
                         30s, &verdict))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(run(technique), "DTF");
  run_async(kPainted);
  screenshot("profil-nur-dtf");

  const auto before = pngs_in(shared_ / "Motive");
  const Json saved = export_now();
  ASSERT_TRUE(saved.is_string() && saved.get<std::string>().find("Gespeichert: ") != std::string::npos)
      << saved.dump();
  const fs::path written = added_file(before, pngs_in(shared_ / "Motive"));
  ASSERT_FALSE(written.empty());
  fs::path sidecar = written;
  sidecar.replace_extension(".shirtigo.json");
  ASSERT_TRUE(fs::exists(sidecar)) << sidecar;
  EXPECT_EQ(Json::parse(read_bytes(sidecar)).value("processingmethod", ""), "dtf");
}

// The file chip of a long name: the name is cut, its size and remove button
// stay whole inside the title bar and clear of the profile select.
constexpr std::string_view kChipBox = R"(
  const chip = document.querySelector('[data-testid="file-chip"]');
  const name = chip && chip.querySelector('[data-testid="file-chip-name"]');
  const remove = chip && chip.querySelector('button');
  const select = document.querySelector('.title-tools select');
  const bar = document.querySelector('.title-bar');
  if (!name || !remove || !select || !bar) return null;
  const box = (el) => { const r = el.getBoundingClientRect(); return {l: r.left, r: r.right, t: r.top, b: r.bottom}; };
  const meets = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
  const rb = box(remove), sb = box(select), br = box(bar);
  const size = chip.querySelector('.pc-file-size');
  return {cut: name.scrollWidth > name.clientWidth, title: name.getAttribute('title'),
          removeClear: !meets(rb, sb) && rb.r <= sb.l + 0.5 && rb.l >= br.l && rb.r <= br.r,
          removeVisible: document.elementFromPoint((rb.l + rb.r) / 2, (rb.t + rb.b) / 2)?.closest('button') === remove,
          size: size ? size.textContent : null, sizeClear: size ? box(size).r <= rb.l + 0.5 : false};
)";

// A CMYK picture: not decoded, so the rules on its pixels are not checked;
// the export refuses it, so the page offers none and says why.
// The chip's text and the output bar's first line.
constexpr std::string_view kChipAndTarget = R"(
  const chip = document.querySelector('[data-testid="file-chip"]');
  const target = document.querySelector('.output-bar .output-target');
  return {chip: chip ? chip.textContent : null, target: target ? target.textContent : null,
          state: document.querySelector('.output-bar').getAttribute('data-state')};
)";

TEST_F(PrintCheckFixes, AFileRewrittenFromOutsideIsCheckedAnewAndExportedAsItIsNow) {
  // A disc 2160 px across (182.9 mm at 300 dpi), then rewritten 1080 px across (91.4 mm).
  const fs::path motif = dir_.path() / "home" / "wechsel.png";
  write_veiled_motif(motif, 2400, 0.45);
  open_page();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "280", "input"})), true);
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  const auto shows = [&](std::string_view chip, std::string_view target) {
    return wait_until("const c = document.querySelector('[data-testid=\"file-chip\"]');"
                      "const t = document.querySelector('.output-bar .output-target');"
                      "return !!c && c.textContent.includes(" + Json(std::string(chip)).dump() + ") && !!t && "
                      "t.textContent === " + Json(std::string(target)).dump() + ";",
                      60s);
  };
  ASSERT_TRUE(shows("wechsel.png · 2400 × 2400 px", "Shirtigo · 182,9 mm breit statt 280,0 mm"))
      << run(kChipAndTarget).dump();
  EXPECT_EQ(run(kOutputItem, Json::array({" px"})), "2160 × 2160 px");

  // Another program saves a smaller version over it: the page checks it anew by itself.
  const fs::path saved_elsewhere = dir_.path() / "home" / ".wechsel.tmp.png";
  write_veiled_motif(saved_elsewhere, 1200, 0.45);
  fs::rename(saved_elsewhere, motif);
  ASSERT_TRUE(shows("wechsel.png · 1200 × 1200 px", "Shirtigo · 91,4 mm breit statt 280,0 mm"))
      << run(kChipAndTarget).dump();
  EXPECT_EQ(run(kOutputItem, Json::array({" px"})), "1080 × 1080 px");
  run_async(kPainted);
  screenshot("neu-geprueft");

  // The export writes the file as it is now, and the report beside it says so.
  const auto before = pngs_in(shared_ / "Motive");
  const Json saved = export_now();
  ASSERT_TRUE(saved.is_string() && saved.get<std::string>().find("Gespeichert: ") != std::string::npos)
      << saved.dump();
  const fs::path written = added_file(before, pngs_in(shared_ / "Motive"));
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.filename().string().find("_91.4mm_300dpi"), std::string::npos) << written;
  const auto size = png_size(read_bytes(written));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1080u);
}

// While the plan of a width just typed is still out, the bar shows no other
// width's plan and offers no export; every frame is looked at.
TEST_F(PrintCheckFixes, TheBarNeverSaysThePlanOfAWidthThatIsNoLongerTyped) {
  const fs::path motif = dir_.path() / "home" / "tippen.png";
  write_veiled_motif(motif, 2400, 0.45);
  open_page();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(semi_row_of("tippen.png").is_object()) << run("return document.body.innerText;").dump();
  EXPECT_EQ(run(kSetValue, Json::array({"[data-testid=\"width-input\"]", "38", "input"})), true);
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar .output-target').textContent === "
                         "'Shirtigo · 38,0 mm breit';",
                         30s))
      << run(kChipAndTarget).dump();
  // "380": one key more, then every frame until the check of 380 mm is in
  // (too few pixels for that width: errors, export only "anyway").
  const Json frames = run_async(R"(
    const done = arguments[arguments.length - 1];
    const input = document.querySelector('[data-testid="width-input"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '380');
    input.dispatchEvent(new Event('input', {bubbles: true}));
    const seen = [];
    const started = performance.now();
    const look = () => {
      const bar = document.querySelector('.output-bar');
      const target = bar.querySelector('.output-target').textContent;
      const reason = bar.querySelector('.output-reason')?.textContent ?? '';
      const ready = bar.getAttribute('data-state') === 'ready';
      const force = [...bar.querySelectorAll('button')].some(x => x.textContent.includes('Trotzdem'));
      seen.push({target, reason, ready, force});
      if ((force && reason.includes('Fehler zuerst beheben')) || performance.now() - started > 8000) done(seen);
      else requestAnimationFrame(look);
    };
    // From the first frame painted after the key.
    requestAnimationFrame(look);
  )");
  ASSERT_TRUE(frames.is_array() && !frames.empty()) << frames.dump();
  // 2160 px print 182.9 mm wide at most.
  const std::string printed = "Shirtigo · 182,9 mm breit statt 380,0 mm";
  EXPECT_EQ(frames.back().value("target", ""), printed) << frames.back().dump();
  EXPECT_TRUE(frames.back().value("force", false)) << frames.back().dump();
  for (const Json& f : frames) {
    EXPECT_EQ(f.value("target", "").find("38,0 mm"), std::string::npos) << f.dump();
    // An export is offered only beside the plan of 380 mm; while that is
    // out the bar says so and offers none.
    if (f.value("ready", false) || f.value("force", false)) {
      EXPECT_EQ(f.value("target", ""), printed) << f.dump();
    } else if (f.value("target", "") != printed) {
      EXPECT_EQ(f.value("reason", ""), "Export wird berechnet") << f.dump();
    }
  }
  run_async(kPainted);
  screenshot("breite-getippt");
}

TEST_F(PrintCheckFixes, ACmykPictureWithALongNameIsNotCalledPassedNorOfferedForExport) {
  const std::string name = "sommerfest-plakat-fuer-den-druck-beim-dienstleister-endfassung-cmyk.jpg";
  const fs::path motif = dir_.path() / "home" / name;
  test::write_jpeg(motif, test::JpegSpec{.width = 600, .height = 400, .components = 4});
  open_page();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + motif.string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  Json shown;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('.verdict');
    const chip = document.querySelector('[data-testid="file-chip"]');
    if (!v || !chip || !chip.textContent.includes('600 × 400 px') || v.textContent.includes('Wird gemessen')) return null;
    const t = document.querySelector('.pc-ok-toggle');
    const rows = Object.fromEntries([...document.querySelectorAll('[data-testid^="check-"]')]
        .map(r => [r.getAttribute('data-testid').slice(6), r.getAttribute('data-state')]));
    return {verdict: v.textContent, toggle: t ? t.textContent : null, rows};
  )",
                         30s, &shown))
      << run("return document.body.innerText;").dump();
  EXPECT_NE(shown.value("verdict", "").find("Nicht druckbar"), std::string::npos) << shown.dump();
  EXPECT_NE(shown.value("verdict", "").find("nicht geprüft"), std::string::npos) << shown.dump();
  for (const char* id : {"size", "fit", "alphaBg", "semi", "ghost", "contrast"})
    EXPECT_EQ(shown["rows"].value(id, ""), "open") << id << " " << shown.dump();
  EXPECT_EQ(shown["rows"].value("color", ""), "error") << shown.dump();

  // The colour row says what to do; the bar shows no export size and no "anyway".
  const Json colour = run(R"(
    const head = document.querySelector('[data-testid="check-color"] .pc-check-head');
    if (head.getAttribute('aria-expanded') !== 'true') head.click();
    return document.querySelector('[data-testid="check-color"]').textContent;
  )");
  EXPECT_NE(colour.get<std::string>().find("in RGB um und prüfe sie dann erneut"), std::string::npos) << colour.dump();
  // The bar as it speaks once the export's plan for the report shown is in.
  Json bar;
  EXPECT_TRUE(wait_until(R"(
    const b = document.querySelector('.output-bar');
    if (!b.innerText.includes('Dieses Bild kann nicht exportiert werden')) return null;
    return {text: b.innerText, px: [...b.querySelectorAll('.measure-item')].some(i => i.textContent.endsWith(' px')),
            force: b.innerText.includes('Trotzdem')};
  )",
                         20s, &bar));
  EXPECT_FALSE(bar.value("px", true)) << bar.dump();
  EXPECT_FALSE(bar.value("force", true)) << bar.dump();
  EXPECT_NE(bar.value("text", "").find("Dieses Bild kann nicht exportiert werden"), std::string::npos) << bar.dump();

  const Json chip = run(kChipBox);
  ASSERT_TRUE(chip.is_object()) << run("return document.body.innerText;").dump();
  EXPECT_TRUE(chip.value("cut", false)) << chip.dump();
  EXPECT_EQ(chip.value("title", ""), name) << chip.dump();
  EXPECT_TRUE(chip.value("removeClear", false)) << chip.dump();
  EXPECT_TRUE(chip.value("removeVisible", false)) << chip.dump();
  EXPECT_TRUE(chip.value("sizeClear", false)) << chip.dump();
  run_async(kPainted);
  screenshot("cmyk-langer-name");
  run(R"(
    const t = document.querySelector('.pc-ok-toggle');
    if (t && t.getAttribute('aria-expanded') === 'false') t.click();
    const head = document.querySelector('[data-testid="check-size"] .pc-check-head');
    if (head.getAttribute('aria-expanded') !== 'true') head.click();
    head.scrollIntoView({block: 'nearest'});
    return true;
  )");
  run_async(kPainted);
  screenshot("cmyk-nicht-geprueft");
}

// A sound grey PNG of side × side pixels, written row by row.
void write_large_grey_png(const fs::path& path, std::uint32_t side) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    FAIL() << "cannot write " << path;
  }
  png_init_io(png, out);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(side, 128);
  for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

// Answers the verdict, the notice over the preview and the output bar once
// the verdict names `verdict`.
std::string failure_story(std::string_view verdict) {
  return "const word = " + Json(std::string(verdict)).dump() + ";" + R"(
    const v = document.querySelector('.verdict');
    const n = document.querySelector('.pc-panel .notice');
    const r = document.querySelector('.output-bar .output-reason');
    if (!v || !n || !r || !v.textContent.includes(word)) return null;
    const title = n.querySelector('.notice-title') || n;
    return {verdict: v.textContent, notice: n.textContent, bar: r.textContent, body: document.body.innerText,
            titleWhole: title.scrollWidth <= title.clientWidth + 1};
  )";
}

// A picture above the pixel limit tells one story: too large, in the
// verdict, the notice and the bar alike.
TEST_F(PrintCheckPage, APictureAboveThePixelLimitIsTooLargeNotUnreadable) {
  const fs::path big = dir_.path() / "home" / "riesig.png";
  write_large_grey_png(big, 11000);
  ASSERT_NO_FATAL_FAILURE(drop_on_empty_page(big));
  Json shown;
  ASSERT_TRUE(wait_until(failure_story("Zu groß"), 30s, &shown)) << run("return document.body.innerText;").dump();
  EXPECT_NE(shown.value("notice", "").find("riesig.png ist zu groß für die Prüfung: 11000 × 11000 px"), std::string::npos)
      << shown.dump();
  EXPECT_EQ(shown.value("bar", ""), "Diese Datei ist zu groß für die Prüfung") << shown.dump();
  for (const char* other : {"Nicht lesbar", "lässt sich nicht öffnen", "lässt sich nicht prüfen"})
    EXPECT_EQ(shown.value("body", "").find(other), std::string::npos) << other << " " << shown.dump();
  run_async(kPainted);
  screenshot("zu-gross");
}

// Sound pictures of a kind the decoders do not read (YCbCr samples, floating
// point samples) get a verdict of their own in German, not "Nicht lesbar" of a
// damaged file; at 100 % and at 110 % zoom.
TEST_F(PrintCheckPage, APictureOfAKindTheDecodersDoNotReadGetsAVerdictOfItsOwn) {
  struct Case {
    std::string name;
    test::TiffSpec spec;
    int zoom;
    std::string reason;
  };
  const auto tiff = [](int photometric, int bps, int format) { return test::tiff_kind(300, 200, photometric, bps, format); };
  const std::vector<Case> cases = {
      {"scan-aus-dem-buero-ycbcr.tif", tiff(PHOTOMETRIC_YCBCR, 8, SAMPLEFORMAT_UINT), 100,
       "TIFF-Farbart YCbCr(8) wird nicht unterstützt"},
      {"hdr-rendering-gleitkomma.tif", tiff(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP), 110,
       "TIFF mit 32 Bit je Kanal als Gleitkommazahl wird nicht unterstützt"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_.path() / "home" / c.name;
    test::write_tiff(file, c.spec);
    if (c.zoom != 100) {
      // Zoomed, the rail's entry may lie below the fold: the page is opened by its address.
      ASSERT_NO_FATAL_FAILURE(set_ui({{"zoomPercent", c.zoom}}));
      run("location.hash = '#/druck'; return true;");
      ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"print-empty\"]');", 20s));
      const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + file.string() + "\r\n"}});
      ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
    } else {
      ASSERT_NO_FATAL_FAILURE(drop_on_empty_page(file));
    }
    Json shown;
    ASSERT_TRUE(wait_until(failure_story("Bildart nicht unterstützt"), 30s, &shown))
        << c.name << " " << run("return document.body.innerText;").dump();
    EXPECT_NE(shown.value("notice", "").find(c.name + " lässt sich nicht prüfen: " + c.reason + "."), std::string::npos)
        << shown.dump();
    EXPECT_EQ(shown.value("bar", ""), "Diese Bildart wird nicht unterstützt") << shown.dump();
    EXPECT_TRUE(shown.value("titleWhole", false)) << shown.dump();
    for (const char* other : {"Nicht lesbar", "lässt sich nicht öffnen", "tiff:", "beschädigt"})
      EXPECT_EQ(shown.value("body", "").find(other), std::string::npos) << other << " " << shown.dump();
    run_async(kPainted);
    screenshot("bildart-" + fs::path(c.name).stem().string() + "-" + std::to_string(c.zoom));
  }
}

// A new file is read from its verdict down: the inspector starts at the top
// however far the previous file's report was scrolled.
TEST_F(PrintCheckPage, ANewFileStartsAtTheTopOfTheInspector) {
  std::vector<fs::path> files;
  for (const char* name : {"erstes-motiv.png", "zweites-motiv.png"}) {
    files.push_back(dir_.path() / "home" / name);
    std::vector<std::uint8_t> rgba(std::size_t{1200} * 1200 * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 3] = (i / 4) % 1200 < 600 ? 255 : 0;
    test::write_rgba_png(files.back(), 1200, 1200, rgba);
  }
  const auto shown_for = [&](const fs::path& file) {
    return wait_until("const name = " + Json(file.filename().string() + " · ").dump() + ";" + R"(
      const c = document.querySelector('[data-testid="file-chip"]');
      const v = document.querySelector('.verdict');
      return !!(c && c.textContent.includes(name) && v && !v.textContent.includes('Wird gemessen'));
    )",
                      30s);
  };
  ASSERT_NO_FATAL_FAILURE(drop_on_empty_page(files[0]));
  ASSERT_TRUE(shown_for(files[0])) << run("return document.body.innerText;").dump();
  const Json scrolled = run(R"(
    const b = document.querySelector('.inspector-body');
    b.scrollTop = b.scrollHeight;
    return b.scrollTop;
  )");
  ASSERT_GT(scrolled.get<double>(), 100.0) << scrolled.dump();
  const Json dropped = invoke("__e2e_drop_files", Json{{"uriList", "file://" + files[1].string() + "\r\n"}});
  ASSERT_TRUE(dropped.value("ok", false)) << dropped.dump();
  ASSERT_TRUE(shown_for(files[1])) << run("return document.body.innerText;").dump();
  const Json top = run(R"(
    const b = document.querySelector('.inspector-body');
    const v = document.querySelector('.verdict').getBoundingClientRect();
    const box = b.getBoundingClientRect();
    return {top: b.scrollTop, seen: v.top >= box.top && v.bottom <= box.bottom};
  )");
  EXPECT_EQ(top.value("top", -1.0), 0.0) << top.dump();
  EXPECT_TRUE(top.value("seen", false)) << top.dump();
  run_async(kPainted);
  screenshot("neue-datei-oben");
}

// A brand kit that does not read: the print check checks without a garment
// colour, the mockup and social pages say why they have no templates; none waits.
class BrokenBrandKit : public PrintCheckPage {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    PrintCheckPage::prepare_app_dir(app_dir);
    // The first garment colour loses its "heather" key.
    edit_brand_kit(app_dir, "\"heather\"", "\"heathered\"");
  }
};

TEST_F(BrokenBrandKit, EveryPageSaysTheKitDoesNotReadAndNoneWaits) {
  const fs::path motif = dir_.path() / "home" / "motiv.png";
  write_shadowed_motif(motif);
  ASSERT_NO_FATAL_FAILURE(drop_on_empty_page(motif));
  Json print;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('.verdict');
    const n = [...document.querySelectorAll('.notice')].find(e => e.textContent.includes('Markenpaket'));
    const c = document.querySelector('[data-testid="check-contrast"]');
    // The bar waits for the export's dry run, which follows the check.
    const bar = document.querySelector('.output-bar')?.innerText ?? '';
    return v && n && c && !v.textContent.includes('Wird gemessen') && !bar.includes('Prüfung läuft')
        ? {notice: n.textContent, contrast: c.getAttribute('data-state'), bar}
        : null;
  )",
                         30s, &print))
      << run("return document.body.innerText;").dump();
  EXPECT_NE(print.value("notice", "").find("Das Markenpaket ließ sich nicht lesen: "), std::string::npos) << print.dump();
  // The file is named, the reader's English and the full path are not.
  EXPECT_NE(print.value("notice", "").find("Die Datei brand.json ist fehlerhaft"), std::string::npos) << print.dump();
  EXPECT_EQ(print.value("notice", "").find("missing"), std::string::npos) << print.dump();
  EXPECT_EQ(print.value("contrast", ""), "open") << print.dump();
  EXPECT_EQ(print.value("bar", "").find("Prüfung läuft"), std::string::npos) << print.dump();
  run_async(kPainted);
  screenshot("druck-ohne-markenpaket");

  auto clicked = click("[data-testid=\"rail-mockup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json mockup;
  ASSERT_TRUE(wait_until(R"(
    const p = document.querySelector('[data-testid="mockup-brand-problem"]');
    return p ? {text: p.textContent, body: document.body.innerText} : null;
  )",
                         30s, &mockup))
      << run("return document.body.innerText;").dump();
  EXPECT_NE(mockup.value("text", "").find("Das Markenpaket ließ sich nicht lesen: "), std::string::npos) << mockup.dump();
  EXPECT_EQ(mockup.value("body", "").find("noch keine Mockup-Vorlagen"), std::string::npos) << mockup.dump();
  EXPECT_EQ(mockup.value("body", "").find("wird gemessen"), std::string::npos) << mockup.dump();
  run_async(kPainted);
  screenshot("mockup-ohne-markenpaket");

  clicked = click("[data-testid=\"rail-social\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(R"(return document.body.innerText.includes('Das Markenpaket ließ sich nicht lesen: ')
                              && !document.body.innerText.includes('Vorlagen werden geladen');)",
                         30s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("social-ohne-markenpaket");

  // The first start's trial run checks its sample without a garment colour too.
  const Json trial = invoke("settings_update", Json{{"req",
                                                     {{"onboarding",
                                                       {{"status", "inProgress"},
                                                        {"step", 3},
                                                        {"selectedPrograms", Json::array()},
                                                        {"applySetup", false}}}}}});
  ASSERT_EQ(trial.value("ok", false), true) << trial.dump();
  run("setTimeout(() => { history.replaceState(null, '', '#/erststart'); location.reload(); }, 0); return true;");
  ASSERT_TRUE(wait_until(R"(
    const b = document.querySelector('[data-testid="onb-main"]');
    return !!b && !b.disabled && document.body.innerText.includes('Du hast kein Programm gewählt');
  )",
                         30s))
      << run("return document.body.innerText;").dump();
  clicked = click("[data-testid=\"onb-main\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json step6;
  ASSERT_TRUE(wait_until(R"(
    const main = document.querySelector('.onb-main');
    const v = main && main.querySelector('.verdict');
    const n = main && [...main.querySelectorAll('.notice')].find(e => e.textContent.includes('Markenpaket'));
    return v && n ? {verdict: v.textContent, notice: n.textContent, body: main.innerText} : null;
  )",
                         30s, &step6))
      << run("return document.body.innerText;").dump();
  EXPECT_NE(step6.value("notice", "").find("Das Markenpaket ließ sich nicht lesen: "), std::string::npos) << step6.dump();
  EXPECT_NE(step6.value("verdict", "").find("nicht geprüft"), std::string::npos) << step6.dump();
  EXPECT_EQ(step6.value("body", "").find("wird geprüft"), std::string::npos) << step6.dump();
  run_async(kPainted);
  screenshot("probelauf-ohne-markenpaket");
}

// A garment colour whose textile colour is no colour value: the analysis
// still names the garment but cannot hold the motif against it.
class UnreadableTextileColour : public PrintCheckPage {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    PrintCheckPage::prepare_app_dir(app_dir);
    // The first garment colour, the one the page starts with.
    edit_brand_kit(app_dir, "\"textileHex\": \"#1a1816\"", "\"textileHex\": \"schwarz\"");
  }
};

TEST_F(UnreadableTextileColour, ContrastIsNotCheckedRatherThanPassed) {
  const fs::path motif = dir_.path() / "home" / "motiv.png";
  write_shadowed_motif(motif);
  ASSERT_NO_FATAL_FAILURE(drop_on_empty_page(motif));
  Json row;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('.verdict');
    const c = document.querySelector('[data-testid="check-contrast"]');
    return v && c && !v.textContent.includes('Wird gemessen')
        ? {state: c.getAttribute('data-state'), row: c.textContent, verdict: v.textContent}
        : null;
  )",
                         30s, &row))
      << run("return document.body.innerText;").dump();
  EXPECT_EQ(row.value("state", ""), "open") << row.dump();
  EXPECT_EQ(row.value("row", "").find("kein Befund"), std::string::npos) << row.dump();
  EXPECT_NE(row.value("verdict", "").find("nicht geprüft"), std::string::npos) << row.dump();
  auto clicked = click("[data-testid=\"check-contrast\"] button");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.body.innerText.includes('keinen gültigen Farbwert');", 10s))
      << run("return document.body.innerText;").dump();
  run_async(kPainted);
  screenshot("kontrast-nicht-geprueft");
}

}  // namespace
}  // namespace veltro::e2e
