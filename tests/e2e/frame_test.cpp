// The front end's frame in the real application: German texts, the rail's
// routes, the command palette and help overlay on their shortcuts, the job
// panel fed by "jobs:changed", closing with a job still running, the app zoom
// with its overlays, and where keyboard focus goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Frame = AppFixture;

// The text of the first match of `css`, or null.
constexpr std::string_view kTextOf = R"(
  const el = document.querySelector(arguments[0]);
  return el ? el.textContent.trim() : null;
)";

TEST_F(Frame, RendersInGermanAt1280x800) {
  struct RailEntry {
    const char* test_id;
    const char* label;
  };
  const RailEntry entries[] = {
      {"rail-start", "Start"},         {"rail-library", "Bibliothek"}, {"rail-programs", "Programme"},
      {"rail-print", "Druck"},         {"rail-mockup", "Mockups"},     {"rail-social", "Social"},
      {"rail-cutout", "Freistellen"},  {"rail-settings", "Einstellungen"},
  };
  for (const auto& entry : entries) {
    const std::string css = std::string("[data-testid=\"") + entry.test_id + "\"] .rail-label";
    EXPECT_EQ(run(kTextOf, Json::array({css})), entry.label) << entry.test_id;
  }
  const Json frame = run(R"(
    const rail = document.querySelector('[data-testid="rail"]');
    return {
      railName: rail.getAttribute('aria-label'),
      groups: [...rail.querySelectorAll('.rail-heading')].map(h => h.textContent.trim()),
      jobs: document.querySelector('[data-testid="jobs-button"] .rail-label').textContent.trim(),
      lang: document.documentElement.lang,
      viewport: [window.innerWidth, window.innerHeight],
    };
  )");
  EXPECT_EQ(frame.value("railName", ""), "Bereiche") << frame.dump();
  EXPECT_EQ(frame["groups"], Json::array({"Material", "Ausgabe", "Extra"})) << frame.dump();
  EXPECT_EQ(frame.value("jobs", ""), "Aufträge") << frame.dump();
  EXPECT_EQ(frame.value("lang", ""), "de");
  EXPECT_EQ(frame["viewport"], Json::array({1280, 800})) << frame.dump();

  // Fonts loaded and two frames painted, so the picture shows the frame and
  // not the empty first paint.
  const Json painted = run_async(R"(
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() =>
        setTimeout(() => done(document.querySelector('[data-testid="rail"]').getBoundingClientRect().width), 250))));
  )");
  EXPECT_GT(painted.is_number() ? painted.get<double>() : 0.0, 0.0) << painted.dump();
  auto png = session_->screenshot_png();
  ASSERT_TRUE(png) << png.error();
  std::ofstream(artifacts_ / "frame-1280x800.png", std::ios::binary) << *png;
  const auto size = png_size(*png);
  ASSERT_TRUE(size) << "the screenshot is no PNG";
  EXPECT_EQ(size->first, 1280u);
  EXPECT_EQ(size->second, 800u);
}

TEST_F(Frame, RailMovesBetweenRoutes) {
  // The bare address leads to the start.
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));

  struct Step {
    const char* test_id;
    const char* hash;
    // The window title of a page that is built in; null for the not-found page.
    const char* title;
  };
  const Step steps[] = {
      {"rail-library", "#/bibliothek", "Bibliothek"}, {"rail-print", "#/druck", "Druck"},
      {"rail-cutout", "#/freistellen", "Freistellen"}, {"rail-settings", "#/einstellungen", "Einstellungen"},
      {"rail-start", "#/start", "Start"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.test_id);
    const std::string css = std::string("[data-testid=\"") + step.test_id + "\"]";
    auto clicked = click(css);
    ASSERT_TRUE(clicked) << clicked.error();
    Json state;
    // The settings page names its first section in the address.
    EXPECT_TRUE(wait_until(std::string("return location.hash === '") + step.hash + "' || location.hash.startsWith('" +
                               step.hash + "/');",
                           10s, &state))
        << state.dump();
    // Exactly the chosen entry is marked current.
    const Json current = run(R"(
      return [...document.querySelectorAll('[data-testid="rail"] [aria-current="page"]')]
          .map(e => e.getAttribute('data-testid'));
    )");
    EXPECT_EQ(current, Json::array({step.test_id}));
    // An address without a page shows the not-found page in the page
    // region; either way the window is titled after what is shown.
    const std::string expected_title = step.title != nullptr ? step.title : "Seite nicht gefunden";
    Json page;
    EXPECT_TRUE(wait_until("return document.title.startsWith(" + Json(expected_title).dump() + ");", 10s, &page))
        << page.dump();
    page = run(R"(
      const main = document.querySelector('main#main');
      return {region: !!main, notFound: !!(main && main.querySelector('[data-testid="not-found"]')),
              title: document.title};
    )");
    EXPECT_TRUE(page.value("region", false)) << page.dump();
    EXPECT_EQ(page.value("notFound", false), step.title == nullptr) << page.dump();
    EXPECT_TRUE(page.value("title", "").starts_with(expected_title)) << page.dump();
  }

  // The not-found page's way back.
  ASSERT_TRUE(run("location.hash = '#/gibt-es-nicht'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="not-found"]') &&
                                 location.hash === '#/gibt-es-nicht';)"));
  auto home = click("[data-testid=\"not-found\"] button");
  ASSERT_TRUE(home) << home.error();
  EXPECT_TRUE(wait_until("return location.hash === '#/start';"));
}

TEST_F(Frame, UnknownAddressAndACrashedPageShowGermanViewsWithAWayBack) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));

  // An address the front end does not know: the not-found page inside the frame.
  ASSERT_TRUE(run("location.hash = '#/gibt-es-nicht'; return true;") == true);
  Json notFound;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('main#main [data-testid="not-found"]');
    return v && document.title.startsWith('Seite nicht gefunden') ? v.textContent.trim() : null;
  )",
                         10s, &notFound))
      << notFound.dump();
  EXPECT_NE(notFound.get<std::string>().find("Diese Adresse gibt es in Veltro Studio nicht."), std::string::npos)
      << notFound.dump();
  EXPECT_TRUE(run("return !!document.querySelector('[data-testid=\"rail\"]');") == true);
  screenshot("not-found");

  // A page that throws while it mounts (here: a size observer the web view
  // refuses) shows the German error view in the page region; the rail stays.
  ASSERT_TRUE(run(R"(
    window.__e2eResizeObserver = window.ResizeObserver;
    window.ResizeObserver = function () { throw new Error('Größenbeobachter verweigert'); };
    location.hash = '#/programme';
    return true;
  )") == true);
  Json crash;
  ASSERT_TRUE(wait_until(R"(
    const v = document.querySelector('main#main[data-testid="crash"]');
    return v ? {text: v.textContent, buttons: [...v.querySelectorAll('button')].map(b => b.textContent.trim()),
                rail: !!document.querySelector('[data-testid="rail"]')} : null;
  )",
                         10s, &crash))
      << crash.dump();
  EXPECT_NE(crash.value("text", "").find("Etwas ist schiefgelaufen"), std::string::npos) << crash.dump();
  EXPECT_NE(crash.value("text", "").find("Deine Dateien sind nicht betroffen."), std::string::npos) << crash.dump();
  EXPECT_EQ(crash["buttons"], Json::array({"Bildschirm neu laden", "Zur Startseite", "Details kopieren"}))
      << crash.dump();
  EXPECT_TRUE(crash.value("rail", false)) << crash.dump();
  screenshot("crash");

  // The way back: with the observer there again the start page works.
  ASSERT_TRUE(run("window.ResizeObserver = window.__e2eResizeObserver; return true;") == true);
  ASSERT_TRUE(run(R"(
    const b = [...document.querySelectorAll('[data-testid="crash"] button')]
        .find(x => x.textContent.trim() === 'Zur Startseite');
    if (b) b.setAttribute('data-e2e', 'home');
    return !!b;
  )") == true);
  auto home = click("[data-e2e=\"home\"]");
  ASSERT_TRUE(home) << home.error();
  EXPECT_TRUE(wait_until(R"(return location.hash === '#/start' && !document.querySelector('[data-testid="crash"]') &&
                                 !!document.querySelector('main#main');)"));
}

constexpr std::string_view kPaletteOpen = R"(
  const d = document.querySelector('[data-testid="palette"]');
  return !!d && d.open && !!d.querySelector('input');
)";

TEST_F(Frame, PaletteOpensWithCtrlKAndRunsACommand) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));
  auto pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(kPaletteOpen)) << "Ctrl+K did not open the palette";
  EXPECT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="palette"]');
    return document.activeElement === d.querySelector('input');
  )")) << "the palette's input has no focus";
  const Json items = run(R"(
    return [...document.querySelectorAll('[data-testid="palette"] [data-testid^="palette-item-"]')]
        .map(e => e.textContent);
  )");
  ASSERT_TRUE(items.is_array());
  EXPECT_NE(std::find(items.begin(), items.end(), Json("Programme öffnenStrg+3")), items.end()) << items.dump();

  // Filter to one module and run it with Enter.
  auto typed = type_into("[data-testid=\"palette\"] input", "Programme");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(wait_until(R"(
    const sel = document.querySelector('[data-testid="palette"] [aria-selected="true"]');
    return sel && sel.getAttribute('data-testid') === 'palette-item-module-programs';
  )")) << run(R"(return document.querySelector('[data-testid="palette"]').innerText;)").dump();
  pressed = press({std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until("return location.hash === '#/programme';"));
  EXPECT_TRUE(wait_until("return !document.querySelector('[data-testid=\"palette\"]').open;"))
      << "the palette stayed open after running its command";

  // A second Ctrl+K opens it again, Escape closes it.
  pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(kPaletteOpen));
  pressed = press({"\xEE\x80\x8C"});  // U+E00C Escape
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until("return !document.querySelector('[data-testid=\"palette\"]').open;"));
}

TEST_F(Frame, HelpOverlayListsTheShortcuts) {
  // On a busy machine the start page may be shown before the shell's key
  // listener is in place: F1 goes again while the overlay is still closed.
  constexpr std::string_view kHelpOpen = R"(
    const d = document.querySelector('[data-testid="help-overlay"]');
    return !!d && d.open && d.querySelectorAll('.help-row').length > 0;
  )";
  bool open = false;
  for (int attempt = 0; attempt < 5 && !open; ++attempt) {
    auto pressed = press({std::string(kKeyF1)});
    ASSERT_TRUE(pressed) << pressed.error();
    open = wait_until(kHelpOpen, std::chrono::seconds(3));
  }
  ASSERT_TRUE(open) << "F1 did not open the help overlay";
  const Json rows = run(R"(
    const out = {};
    for (const row of document.querySelectorAll('[data-testid="help-overlay"] .help-row')) {
      out[row.querySelector('dt').textContent] = row.querySelector('dd').textContent;
    }
    return {rows: out, title: document.querySelector('[data-testid="help-overlay"] .dialog-title')?.textContent};
  )");
  SCOPED_TRACE(rows.dump());
  EXPECT_EQ(rows.value("title", ""), "Tastenkürzel");
  struct Row {
    const char* text;
    const char* keys;
  };
  const Row expected[] = {
      {"Befehle", "Strg+K"},
      {"Aufträge", "Strg+J"},
      {"Einstellungen", "Strg+,"},
      {"Start, Bibliothek, Programme, Druck, Mockups, Social, Freistellen", "Strg+1 … Strg+7"},
      {"Tastenkürzel und Hilfe", "F1  ?"},
      {"Dialog, Popover, Detail schließen", "Esc"},
  };
  for (const auto& row : expected) {
    ASSERT_TRUE(rows["rows"].contains(row.text)) << row.text;
    EXPECT_EQ(rows["rows"][row.text], row.keys) << row.text;
  }
  const auto escaped = press({"\xEE\x80\x8C"});
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_TRUE(wait_until("return !document.querySelector('[data-testid=\"help-overlay\"]').open;"));
}

constexpr std::string_view kJobLabel = "Bibliothek lesen · E2E-Auftrag";

TEST_F(Frame, JobPanelFollowsJobsChanged) {
  auto opened = click("[data-testid=\"jobs-button\"]");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="jobs-panel"]');)"));
  EXPECT_EQ(run(kTextOf, Json::array({"[data-testid=\"jobs-panel\"] p"})), "Keine Aufträge.");

  const Json started = invoke("__e2e_hold_job");
  ASSERT_EQ(started.value("ok", false), true) << started.dump();
  Json last;
  ASSERT_TRUE(wait_until(R"(
    const rows = document.querySelectorAll('[data-testid="jobs-panel"] [data-testid="job-active"]');
    return rows.length === 1 ? rows[0].querySelector('strong').textContent : null;
  )",
                         10s, &last))
      << last.dump();
  EXPECT_EQ(last, kJobLabel);
  EXPECT_EQ(run(kTextOf, Json::array({"[data-testid=\"jobs-button\"] .rail-label"})), "Aufträge 1");

  // Cancelling ends the job in the back end; the next "jobs:changed" moves
  // it from the running list to the recent ones.
  auto cancelled = click(std::string("[data-testid=\"jobs-panel\"] button[aria-label=\"Abbrechen: ") +
                         std::string(kJobLabel) + "\"]");
  ASSERT_TRUE(cancelled) << cancelled.error();
  ASSERT_TRUE(wait_until(R"(
    const panel = document.querySelector('[data-testid="jobs-panel"]');
    const recent = panel.querySelector('[data-testid="job-recent"]');
    return !panel.querySelector('[data-testid="job-active"]') && recent ? recent.textContent : null;
  )",
                         10s, &last))
      << last.dump();
  EXPECT_NE(last.get<std::string>().find(kJobLabel), std::string::npos) << last.dump();
  EXPECT_NE(last.get<std::string>().find("abgebrochen"), std::string::npos) << last.dump();
  EXPECT_EQ(run(kTextOf, Json::array({"[data-testid=\"jobs-button\"] .rail-label"})), "Aufträge");
  const Json active = invoke("jobs_active");
  EXPECT_EQ(active["value"], Json::array()) << active.dump();
}

TEST_F(Frame, CloseWhileAJobRunsAsksThenQuitsWithCodeZero) {
  const Json started = invoke("__e2e_hold_job");
  ASSERT_EQ(started.value("ok", false), true) << started.dump();
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="jobs-button"] .rail-label')
                                 .textContent.trim() === 'Aufträge 1';)"));
  const auto pid = app_pid();
  ASSERT_TRUE(pid) << "application process not found for " << binary_;

  auto closed = close_window(*pid);
  ASSERT_TRUE(closed) << closed.error();
  Json dialog;
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="close-dialog"]');
    return d && d.open ? d.textContent : null;
  )",
                         10s, &dialog))
      << "no close dialog: " << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find("Aufträge laufen noch"), std::string::npos) << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find("Noch 1 Auftrag läuft."), std::string::npos) << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find(kJobLabel), std::string::npos) << dialog.dump();
  EXPECT_FALSE(process_ended(*pid)) << "the window closed with a job running";
  screenshot("close-dialog");

  mark_app_ended();
  // The click ends the application, so the driver may lose it before it
  // answers the click: only a click that left the application running fails.
  auto quit = click("[data-testid=\"close-dialog\"] button.btn-danger");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!process_ended(*pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(process_ended(*pid)) << "the application still runs after the forced close"
                                   << (quit ? std::string() : "; click: " + quit.error());
  EXPECT_NE(last_log_line().find("Beendet mit Code 0"), std::string::npos) << last_log_line();
}

// One window close asks the page once; after the user stays, the next close
// asks again. The bridge call between each close and the count comes back
// only after everything the shell sent before it, so the count is complete.
TEST_F(Frame, EachWindowCloseAsksThePageOnce) {
  run(R"(
    window.__e2eCloseRequests = 0;
    window.__veltro.listen('app:closeRequested', () => { window.__e2eCloseRequests += 1; });
  )");
  const Json started = invoke("__e2e_hold_job");
  ASSERT_EQ(started.value("ok", false), true) << started.dump();
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="jobs-button"] .rail-label')
                                 .textContent.trim() === 'Aufträge 1';)"));
  const auto pid = app_pid();
  ASSERT_TRUE(pid) << "application process not found for " << binary_;

  for (int close = 1; close <= 2; ++close) {
    SCOPED_TRACE("close " + std::to_string(close));
    auto closed = close_window(*pid);
    ASSERT_TRUE(closed) << closed.error();
    ASSERT_TRUE(wait_until(R"(const d = document.querySelector('[data-testid="close-dialog"]'); return d && d.open;)"));
    ASSERT_EQ(invoke("jobs_active").value("ok", false), true);
    EXPECT_EQ(run("return window.__e2eCloseRequests;"), close);

    auto stayed = click("[data-testid=\"close-dialog\"] button.btn-default");
    ASSERT_TRUE(stayed) << stayed.error();
    ASSERT_TRUE(wait_until(R"(return !document.querySelector('[data-testid="close-dialog"]').open;)"));
  }
  EXPECT_FALSE(process_ended(*pid)) << "the window closed with a job running";
}

// Boxes in window pixels, with a hit test at their centre. This web view
// reports the boxes of elements under the app zoom in zoomed pixels, so they
// are scaled by the zoom; elementFromPoint takes window pixels and finds what
// the user sees at that point.
constexpr std::string_view kMeasure = R"(
  const [z, parts] = arguments;
  const out = {window: [innerWidth, innerHeight]};
  for (const [name, css] of Object.entries(parts)) {
    const el = document.querySelector(css);
    if (!el) { out[name] = null; continue; }
    const r = el.getBoundingClientRect();
    const box = [r.left * z, r.top * z, r.right * z, r.bottom * z];
    const hit = document.elementFromPoint((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    out[name] = {box, seen: !!hit && el.contains(hit)};
  }
  return out;
)";

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

Box box_of(const Json& part) {
  if (!part.is_object() || !part["box"].is_array() || part["box"].size() != 4) return {};
  const auto& b = part["box"];
  return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

constexpr double kPx = 1.0;  // rounding of zoomed boxes

void expect_in_window(const Box& b, double width, double height, const std::string& what) {
  EXPECT_GE(b.left, -kPx) << what;
  EXPECT_GE(b.top, -kPx) << what;
  EXPECT_LE(b.right, width + kPx) << what;
  EXPECT_LE(b.bottom, height + kPx) << what;
  EXPECT_GT(b.right - b.left, 0.0) << what;
  EXPECT_GT(b.bottom - b.top, 0.0) << what;
}

class Zoom : public AppFixture {
 protected:
  // Zooms the app to `percent` (50 or 150) and measures the frame and its
  // overlays against the window.
  void check(int percent);
};

void Zoom::check(int percent) {
  const double z = percent / 100.0;
  const std::string tag = std::to_string(percent);
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));
  // The settings have arrived, so the keys are in place.
  ASSERT_TRUE(wait_until("return document.documentElement.hasAttribute('data-density');"));

  // The user's way: five steps of 10 % with Ctrl+= or Ctrl+-.
  for (int i = 0; i < 5; ++i) {
    auto pressed = press({std::string(kKeyControl), percent > 100 ? "=" : "-"});
    ASSERT_TRUE(pressed) << pressed.error();
  }
  Json zoom;
  ASSERT_TRUE(wait_until(std::string(R"(
    return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === ')") +
                             (percent > 100 ? "1.5" : "0.5") + "';",
                         10s, &zoom))
      << run("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom');").dump() << " "
      << invoke("settings_get").dump().substr(0, 300);
  (void)run_async(kPainted);

  // The frame covers the window exactly, the rail shows all its entries and
  // its foot stays inside.
  const Json frame = run(kMeasure, Json::array({z, {{"app", ".app"},
                                                    {"foot", ".rail-foot"},
                                                    {"cutout", "[data-testid=\"rail-cutout\"]"},
                                                    {"settings", "[data-testid=\"rail-settings\"]"},
                                                    {"jobs", "[data-testid=\"jobs-button\"]"}}}));
  SCOPED_TRACE(frame.dump());
  const double width = frame["window"][0].get<double>();
  const double height = frame["window"][1].get<double>();
  ASSERT_EQ(frame["window"], Json::array({1280, 800}));
  const Box app = box_of(frame["app"]);
  EXPECT_NEAR(app.left, 0, kPx);
  EXPECT_NEAR(app.top, 0, kPx);
  EXPECT_NEAR(app.right, width, kPx);
  EXPECT_NEAR(app.bottom, height, kPx);
  const Json corner = run(R"(
    const hit = document.elementFromPoint(innerWidth - 2, innerHeight - 2);
    return !!hit && !!hit.closest('.app');
  )");
  EXPECT_EQ(corner, true) << "the bottom right corner of the window is outside the frame";
  for (const char* part : {"foot", "cutout", "settings", "jobs"}) {
    expect_in_window(box_of(frame[part]), width, height, part);
    EXPECT_EQ(frame[part].value("seen", false), true) << part << " is covered or off-screen";
  }
  EXPECT_NEAR(box_of(frame["foot"]).bottom, height, kPx);
  const Json rail = run(R"(
    const e = document.querySelector('.rail-entries');
    return e.scrollHeight <= e.clientHeight;
  )");
  EXPECT_EQ(rail, true) << "the rail's entries scroll";
  // Text does not shrink below 9 device pixels, so at 50 % it is larger than
  // the zoomed rail; the entries still keep inside the rail.
  const Json wider = run(R"(
    const right = document.querySelector('.rail').getBoundingClientRect().right;
    return [...document.querySelectorAll('.rail-brand, .rail-entry, .rail-kbd')]
        .filter(e => e.getBoundingClientRect().right > right + 0.5).map(e => e.textContent);
  )");
  EXPECT_EQ(wider, Json::array()) << "wider than the rail";

  // Keyboard focus on the first stop, the brand, with its tooltip beside it.
  auto pressed = press({std::string(kKeyTab)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return document.activeElement.classList.contains('rail-brand') &&
                                 !!document.querySelector('.tip');)"));
  const Json tip = run(kMeasure, Json::array({z, {{"brand", ".rail-brand"}, {"tip", ".tip"}}}));
  expect_in_window(box_of(tip["tip"]), width, height, "tooltip " + tip.dump());
  EXPECT_NEAR(box_of(tip["tip"]).left, box_of(tip["brand"]).right + 6 * z, 1.5) << tip.dump();
  screenshot("frame-" + tag);

  // The help overlay: centred, 720 px of the app wide, inside the window.
  pressed = press({std::string(kKeyF1)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="help-overlay"]').open;)"));
  const Json help = run(kMeasure, Json::array({z, {{"dialog", "[data-testid=\"help-overlay\"]"}}}));
  const Box dialog = box_of(help["dialog"]);
  expect_in_window(dialog, width, height, "help " + help.dump());
  EXPECT_EQ(help["dialog"].value("seen", false), true) << help.dump();
  EXPECT_NEAR((dialog.left + dialog.right) / 2, width / 2, kPx) << help.dump();
  EXPECT_NEAR(dialog.right - dialog.left, std::min(720.0, width / z - 48) * z, 1.5) << help.dump();
  // What the user sees at the dialog's edges, in window pixels.
  const Json edges = run(R"(
    const [l, r, y] = arguments;
    const dialog = document.querySelector('[data-testid="help-overlay"]');
    // Outside the box the hit is the backdrop, which counts as the dialog itself.
    const at = (x) => { const hit = document.elementFromPoint(x, y); return !!hit && hit !== dialog && dialog.contains(hit); };
    return [at(l + 4), at(r - 4), at(l - 4), at(r + 4)];
  )",
                         Json::array({dialog.left, dialog.right, dialog.top + 20}));
  EXPECT_EQ(edges, Json::array({true, true, false, false})) << help.dump();
  screenshot("help-" + tag);
  pressed = press({std::string(kKeyEscape)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return !document.querySelector('[data-testid="help-overlay"]').open;)"));

  // The job panel: 8 px of the app right of its button, bottoms aligned.
  // (Opened with its key: the driver's click finds zoomed elements by their
  // zoomed boxes and misses them.)
  pressed = press({std::string(kKeyControl), "j"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="jobs-panel"]');)"));
  (void)run_async(kPainted);
  const Json jobs =
      run(kMeasure, Json::array({z, {{"panel", "[data-testid=\"jobs-panel\"]"}, {"button", "[data-testid=\"jobs-button\"]"}}}));
  const Box panel = box_of(jobs["panel"]);
  const Box button = box_of(jobs["button"]);
  expect_in_window(panel, width, height, "job panel " + jobs.dump());
  EXPECT_EQ(jobs["panel"].value("seen", false), true) << jobs.dump();
  EXPECT_NEAR(panel.left, button.right + 8 * z, 1.5) << jobs.dump();
  EXPECT_NEAR(panel.bottom, button.bottom, 1.5) << jobs.dump();
  screenshot("jobs-" + tag);
}

TEST_F(Zoom, At50TheFrameAndItsOverlaysFitTheWindow) { check(50); }
TEST_F(Zoom, At150TheFrameAndItsOverlaysFitTheWindow) { check(150); }

TEST_F(Frame, PaletteKeepsTheGlobalKeysAndFocusComesBack) {
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));

  // The first Tab stop is the brand; its ring stands out from its field.
  auto pressed = press({std::string(kKeyTab)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until("return document.activeElement.classList.contains('rail-brand');"));
  const Json ring = run(R"(
    const el = document.activeElement;
    const cs = getComputedStyle(el);
    const rgb = (t) => t.match(/[\d.]+/g).slice(0, 3).map(Number);
    const lum = (c) => {
      const [r, g, b] = c.map(v => v / 255).map(v => v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const a = lum(rgb(cs.outlineColor));
    const b = lum(rgb(cs.backgroundColor));
    return {style: cs.outlineStyle, width: cs.outlineWidth, color: cs.outlineColor, field: cs.backgroundColor,
            contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)};
  )");
  EXPECT_EQ(ring.value("style", ""), "solid") << ring.dump();
  EXPECT_EQ(ring.value("width", ""), "2px") << ring.dump();
  EXPECT_GE(ring.value("contrast", 0.0), 3.0) << ring.dump();
  (void)run_async(kPainted);
  screenshot("brand-focus");

  // A full list leaves the search row at its height.
  pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(kPaletteOpen));
  ASSERT_TRUE(wait_until(R"(return document.activeElement === document.querySelector('[data-testid="palette"] input');)"));
  const Json head = run(R"(
    const list = document.querySelector('.palette-list');
    return {head: document.querySelector('.palette-head').getBoundingClientRect().height,
            full: list.scrollHeight > list.clientHeight};
  )");
  EXPECT_EQ(head.value("full", false), true) << head.dump();
  EXPECT_NEAR(head.value("head", 0.0), 64.0, 0.5) << head.dump();
  screenshot("palette");

  // Ctrl+J from the search field: the palette makes way for the job panel.
  pressed = press({std::string(kKeyControl), "j"});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until(R"(return !document.querySelector('[data-testid="palette"]').open &&
                                 !!document.querySelector('[data-testid="jobs-panel"]');)"))
      << "Ctrl+J in the palette did not open the job panel";
  pressed = press({std::string(kKeyEscape)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return !document.querySelector('[data-testid="jobs-panel"]');)"));

  // Ctrl+K from the search field closes the palette again.
  pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(kPaletteOpen));
  ASSERT_TRUE(wait_until(R"(return document.activeElement === document.querySelector('[data-testid="palette"] input');)"));
  pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until(R"(return !document.querySelector('[data-testid="palette"]').open;)"))
      << "Ctrl+K in the palette did not close it";

  // The help run from the palette gives focus back to where it was before.
  ASSERT_EQ(run(R"(const l = document.querySelector('[data-testid="rail-library"]'); l.focus();
                   return document.activeElement === l;)"),
            true);
  pressed = press({std::string(kKeyControl), "k"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(kPaletteOpen));
  auto typed = type_into("[data-testid=\"palette\"] input", "Tastenkürzel");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(wait_until(R"(
    const sel = document.querySelector('[data-testid="palette"] [aria-selected="true"]');
    return sel && sel.getAttribute('data-testid') === 'palette-item-help';
  )"));
  pressed = press({std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="help-overlay"]').open;)"));
  pressed = press({std::string(kKeyEscape)});
  ASSERT_TRUE(pressed) << pressed.error();
  Json focused;
  EXPECT_TRUE(wait_until(R"(
    return !document.querySelector('[data-testid="help-overlay"]').open &&
        document.activeElement.getAttribute('data-testid') === 'rail-library';
  )",
                         10s, &focused))
      << run("return document.activeElement.outerHTML.slice(0, 120);").dump();
}

}  // namespace
}  // namespace veltro::e2e
