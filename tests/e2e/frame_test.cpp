// The front end's frame in the real application: German texts, the rail's
// routes, the command palette and help overlay on their shortcuts, the job
// panel fed by "jobs:changed", and closing with a job still running.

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
  };
  const Step steps[] = {
      {"rail-library", "#/bibliothek"}, {"rail-print", "#/druck"},           {"rail-cutout", "#/freistellen"},
      {"rail-settings", "#/einstellungen"}, {"rail-start", "#/start"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.test_id);
    const std::string css = std::string("[data-testid=\"") + step.test_id + "\"]";
    auto clicked = click(css);
    ASSERT_TRUE(clicked) << clicked.error();
    Json state;
    EXPECT_TRUE(wait_until(std::string("return location.hash === '") + step.hash + "';", 10s, &state))
        << state.dump();
    // Exactly the chosen entry is marked current.
    const Json current = run(R"(
      return [...document.querySelectorAll('[data-testid="rail"] [aria-current="page"]')]
          .map(e => e.getAttribute('data-testid'));
    )");
    EXPECT_EQ(current, Json::array({step.test_id}));
    // No page is built in yet: each address shows the not-found page in the
    // page region, titled in the window.
    const Json page = run(R"(
      const main = document.querySelector('main#main');
      return {region: !!main, notFound: !!(main && main.querySelector('[data-testid="not-found"]')),
              title: document.title};
    )");
    EXPECT_TRUE(page.value("region", false)) << page.dump();
    EXPECT_TRUE(page.value("notFound", false)) << page.dump();
    EXPECT_TRUE(page.value("title", "").starts_with("Seite nicht gefunden")) << page.dump();
  }

  // The not-found page's way back.
  ASSERT_TRUE(run("location.hash = '#/gibt-es-nicht'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="not-found"]') &&
                                 location.hash === '#/gibt-es-nicht';)"));
  auto home = click("[data-testid=\"not-found\"] button");
  ASSERT_TRUE(home) << home.error();
  EXPECT_TRUE(wait_until("return location.hash === '#/start';"));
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
  auto pressed = press({std::string(kKeyF1)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="help-overlay"]');
    return !!d && d.open && d.querySelectorAll('.help-row').length > 0;
  )")) << "F1 did not open the help overlay";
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
  pressed = press({"\xEE\x80\x8C"});
  ASSERT_TRUE(pressed) << pressed.error();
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

}  // namespace
}  // namespace veltro::e2e
