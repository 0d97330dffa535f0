// The first start in the real window: the test card, the choice of a
// program, the shared folder through the (scripted) folder dialog, the
// consent and the download against the closed-in install road, the setup
// results, the trial run of the print check and the closing screen; after a
// restart the application opens on the start page, not on the onboarding.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "install_road.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The shown step's number, or null outside the numbered steps.
constexpr std::string_view kStep = R"(
  const o = document.querySelector('[data-testid="onboarding"][data-step]');
  return o ? Number(o.getAttribute('data-step')) : null;
)";

class FirstStart : public InstallRoad {
 protected:
  bool first_start() const override { return true; }

  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }

  void prepare_environment(std::map<std::string, std::string>& env) override {
    InstallRoad::prepare_environment(env);
    shared_ = dir_.path() / "home" / "Geteilt";
    fs::create_directories(shared_);
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
  }

  void press_button(std::string_view scope, std::string_view label, std::chrono::milliseconds wait = 10s) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkButton) + "}).apply(null, " +
                               Json::array({scope, label}).dump() + ");",
                           wait, &last))
        << label << ": " << run("return document.body.innerText;").dump();
    auto clicked = click("[data-e2e=\"button\"]");
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
  }

  void main_action() {
    ASSERT_TRUE(wait_until("const b = document.querySelector('[data-testid=\"onb-main\"]'); return !!b && !b.disabled;",
                           20s))
        << run("return document.body.innerText;").dump();
    auto clicked = click("[data-testid=\"onb-main\"]");
    ASSERT_TRUE(clicked) << clicked.error();
  }

  // Step 1 with only the program of the install road chosen: any other
  // preselected one is cleared.
  void choose_only_3d() {
    for (int i = 0; i < 4; ++i) {
      const Json other = run(R"(
        for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
        const box = [...document.querySelectorAll('.onb-program label.checkbox')]
            .find(l => l.querySelector('input').checked && l.textContent.trim() !== '3D');
        if (box) box.setAttribute('data-e2e', 'unpick');
        return !!box;
      )");
      if (other != true) break;
      ASSERT_TRUE(click("[data-e2e=\"unpick\"]"));
    }
    ASSERT_TRUE(wait_until(R"(
      for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
      const box = [...document.querySelectorAll('.onb-program label.checkbox')].find(l => l.textContent.trim() === '3D');
      if (box && !box.querySelector('input').checked) box.setAttribute('data-e2e', 'pick');
      return !!box;
    )"));
    if (run("return !!document.querySelector('[data-e2e=\"pick\"]');") == true) ASSERT_TRUE(click("[data-e2e=\"pick\"]"));
  }

  void at_step(int step) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kStep) + "})() === " + std::to_string(step) + ";",
                           10s, &last))
        << "step " << step << ": " << last.dump() << "\n"
        << run("return document.body.innerText;").dump();
  }

  void shot(std::string_view name) {
    run_async(kPainted);
    screenshot(name);
  }

  // The header says nothing about the time left.
  bool no_time_line() { return run("return document.querySelector('[data-testid=\"onb-remaining\"]') === null;") == true; }
  bool body_has(std::string_view text, std::chrono::milliseconds wait = 10s) {
    return wait_until("return document.body.textContent.includes(" + Json(std::string(text)).dump() + ");", wait);
  }

  fs::path shared_;
};

TEST_F(FirstStart, WalksFromTheTestCardToTheStartPage) {
  // The first start lands on the test card, whatever address it opened.
  Json last;
  ASSERT_TRUE(wait_until("return location.hash === '#/erststart' && !!document.querySelector('[data-testid=\"testcard\"]');",
                         15s, &last))
      << last.dump();
  EXPECT_EQ(run("return document.title;"), "Erststart – Veltro Studio");
  shot("testbild");

  // A key skips the sweep without starting; the button then starts step 1.
  ASSERT_TRUE(press({"x"}));
  ASSERT_TRUE(wait_until("return document.querySelector('[data-testid=\"testcard\"]')?.getAttribute('data-done') === 'true';",
                         5s));
  EXPECT_EQ(run("return document.querySelector('[data-testid=\"onboarding\"][data-step]') === null;"), true);
  shot("testbild-fertig");
  ASSERT_TRUE(click("[data-testid=\"testcard-go\"]"));

  // Step 1: the program is chosen by its use.
  at_step(1);
  ASSERT_TRUE(body_has("Was machst du vor allem?"));
  ASSERT_NO_FATAL_FAILURE(choose_only_3d());
  ASSERT_TRUE(wait_until("return document.querySelector('[data-testid=\"onb-selection\"]')?.textContent.startsWith('Zusammen');"));
  // Programs the catalog has no download for say so and cannot be chosen.
  const Json without = run(R"(
    return [...document.querySelectorAll('.onb-program')]
        .filter(li => li.querySelector('input').disabled)
        .map(li => ({size: li.querySelector('.t-data').textContent.trim(), checked: li.querySelector('input').checked}));
  )");
  ASSERT_TRUE(without.is_array()) << without.dump();
  EXPECT_FALSE(without.empty()) << "the built-in catalog lists programs without a download";
  for (const auto& row : without) {
    EXPECT_EQ(row.value("size", ""), "kein Download") << without.dump();
    EXPECT_FALSE(row.value("checked", true)) << without.dump();
  }
  EXPECT_FALSE(body_has("0 B", 0ms));
  shot("schritt-1");
  main_action();

  // Step 2: the shared folder through the chooser.
  at_step(2);
  press_button("main", "Ordner wählen");
  press_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen");
  ASSERT_TRUE(wait_until("return document.querySelector('[data-testid=\"onb-folder\"]')?.textContent.includes('Geteilt');",
                         15s))
      << run("return document.body.innerText;").dump();
  shot("schritt-2");
  main_action();

  // Step 3: the plan of the chosen program, then consent to all.
  at_step(3);
  ASSERT_TRUE(wait_until("const t = document.querySelector('[data-testid=\"onb-plans\"]');"
                         "return !!t && t.innerText.includes('" + std::string(kRoadProgramName) + "') && t.innerText.includes('" +
                             std::string(kRoadVersion) + "');",
                         20s, &last))
      << run("return document.body.innerText;").dump();
  shot("schritt-3");
  main_action();

  // Step 4: the download runs through to the installed program.
  at_step(4);
  // The local road may finish before the first look; the title follows.
  ASSERT_TRUE(body_has("Programme werden geladen") || body_has("Alles geladen.", 0ms));
  shot("schritt-4-laeuft");
  ASSERT_TRUE(body_has("Alles geladen.", 60s)) << run("return document.body.innerText;").dump();
  EXPECT_EQ(run("return document.querySelector('.onb-main h1').textContent;"), "Laden beendet");
  EXPECT_FALSE(body_has("NaN", 0ms));
  shot("schritt-4");
  main_action();

  // Step 5: the setup has an outcome.
  at_step(5);
  ASSERT_TRUE(wait_until("const t = document.body.innerText;"
                         "return t.includes('aktuell') || t.includes('braucht deine Entscheidung');",
                         60s))
      << run("return document.body.innerText;").dump();
  shot("schritt-5");
  main_action();

  // Step 6: the shipped sample has exactly the one finding it is made for, and
  // the export's default options fix it: counted as the print check counts it.
  at_step(6);
  const Json samples = invoke("samples_list");
  ASSERT_TRUE(samples.value("ok", false) && samples["value"].is_array() && !samples["value"].empty())
      << samples.dump();
  ASSERT_TRUE(wait_until("return !!document.querySelector('.onb-main .verdict-count')?.textContent.startsWith('0 Hinweise');",
                         30s))
      << run("return document.body.innerText;").dump();
  ASSERT_TRUE(wait_until("return document.querySelector('[data-testid=\"onb-fixed\"]')?.textContent.startsWith("
                         "'1 Hinweis wird beim Export behoben');"))
      << run("return document.body.innerText;").dump();
  const Json profiles = invoke("print_profiles_list");
  ASSERT_TRUE(profiles.value("ok", false) && !profiles["value"].empty()) << profiles.dump();
  const Json report = invoke(
      "printcheck_analyze",
      Json{{"req",
            {{"handleId", samples["value"][0]["handle"]["id"]},
             {"profileId", profiles["value"][0]["id"]},
             {"garmentColorId", "schwarz"}}}});
  ASSERT_TRUE(report.value("ok", false)) << report.dump();
  ASSERT_EQ(report["value"]["findings"].size(), 1u) << report["value"]["findings"].dump();
  EXPECT_EQ(report["value"]["findings"][0].value("ruleId", ""), "alpha.ghostPixels");
  EXPECT_EQ(report["value"]["findings"][0].value("severity", ""), "warning");
  // The sample stays inside its box and leaves the verdict free.
  const Json box = run(R"(
    const b = document.querySelector('.onb-sample'), img = b && b.querySelector('img');
    if (!img) return {inside: false};
    const r = img.getBoundingClientRect(), o = b.getBoundingClientRect();
    return {inside: r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5, height: r.height};
  )");
  EXPECT_TRUE(box.value("inside", false)) << box.dump();
  shot("schritt-6");
  main_action();

  // Step 7: the closing screen names the program, the folder and the templates.
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"onb-closing\"]');", 10s));
  ASSERT_TRUE(body_has("BLENDER " + std::string(kRoadVersion)));
  ASSERT_TRUE(body_has("ORDNER"));
  // As many templates as the application ships.
  const Json templates = invoke("templates_list");
  ASSERT_TRUE(templates.value("ok", false) && templates["value"].is_array()) << templates.dump();
  const std::size_t shipped = templates["value"].size();
  ASSERT_GT(shipped, 1u);
  EXPECT_TRUE(body_has(std::to_string(shipped) + " VORLAGEN"));
  EXPECT_EQ(run("return document.title;"), "STARTKLAR – Veltro Studio");
  // The band fills in over one search tick; the picture shows it filled.
  std::this_thread::sleep_for(1s);
  shot("startklar");
  press_button("[data-testid=\"onb-closing\"]", "Zur Zentrale");
  ASSERT_TRUE(wait_until("return location.hash === '#/start' && !!document.querySelector('[data-testid=\"rail\"]');", 10s))
      << run("return location.hash;").dump();
  const Json settings = invoke("settings_get");
  EXPECT_EQ(settings["value"]["onboarding"].value("status", ""), "done") << settings.dump();

  // The next start opens on the start page.
  restart_app();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"rail\"]') && location.hash !== '#/erststart';"));
  EXPECT_EQ(run("return document.querySelector('[data-testid=\"onboarding\"]') === null;"), true);
  shot("nach-neustart");
}

// The same first start on a machine without a network: every name lookup
// fails before a request is made, so the chosen program cannot be loaded.
class FirstStartOffline : public FirstStart {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    FirstStart::prepare_environment(env);
    env["VELTRO_E2E_OFFLINE"] = "1";
  }
};

TEST_F(FirstStartOffline, AFailedDownloadIsSaidAsFailedOnEveryLine) {
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"testcard-go\"]');", 15s));
  ASSERT_TRUE(press({"x"}));
  ASSERT_TRUE(click("[data-testid=\"testcard-go\"]"));
  at_step(1);
  ASSERT_NO_FATAL_FAILURE(choose_only_3d());
  main_action();
  at_step(2);
  main_action();
  at_step(3);
  ASSERT_TRUE(wait_until("const t = document.querySelector('[data-testid=\"onb-plans\"]');"
                         "return !!t && t.innerText.includes('" + std::string(kRoadProgramName) + "');",
                         20s))
      << run("return document.body.innerText;").dump();
  main_action();

  // Step 4: the retries run out, then the failure is said in German and nothing
  // claims to be loaded.
  at_step(4);
  ASSERT_TRUE(body_has("Nichts geladen.", 90s)) << run("return document.body.innerText;").dump();
  const Json main = run("return document.querySelector('.onb-main').innerText;");
  const std::string text = main.is_string() ? main.get<std::string>() : "";
  EXPECT_NE(text.find("Blender konnte nicht geladen werden."), std::string::npos) << text;
  EXPECT_NE(text.find("download.blender.org: Der Server ließ sich nicht finden (keine Verbindung?)"), std::string::npos)
      << text;
  // No connection was made, so none broke off.
  EXPECT_EQ(text.find("abgebrochen"), std::string::npos) << text;
  EXPECT_EQ(text.find("Alles geladen."), std::string::npos) << text;
  EXPECT_EQ(text.find("Name or service"), std::string::npos) << text;
  EXPECT_EQ(text.find("not known"), std::string::npos) << text;
  // The row says "gescheitert" once, in its status word.
  const Json row = run("return document.querySelector('[data-testid=\"onb-downloads\"] li').innerText;");
  const std::string row_text = row.is_string() ? row.get<std::string>() : "";
  EXPECT_NE(row_text.find("nicht geladen"), std::string::npos) << row_text;
  const auto first = row_text.find("gescheitert");
  EXPECT_NE(first, std::string::npos) << row_text;
  EXPECT_EQ(row_text.find("gescheitert", first + 1), std::string::npos) << row_text;
  // Nothing was loaded: the header times no download and the step claims no loading.
  EXPECT_TRUE(no_time_line());
  EXPECT_EQ(run("return document.querySelector('.onb-main h1').textContent;"), "Laden beendet");
  EXPECT_FALSE(body_has("Programme werden geladen", 0ms));
  shot("offline-schritt-4");
  screenshot_at_110("offline-schritt-4");
  main_action();

  // Step 5: nothing waits for an installation that failed.
  at_step(5);
  ASSERT_TRUE(body_has("nichts eingerichtet, die Installation ist gescheitert"))
      << run("return document.body.innerText;").dump();
  EXPECT_FALSE(body_has("wartet auf die Installation", 0ms));
  // The header's download track is not painted as a finished step.
  const Json track = run(R"(
    const seg = document.querySelector('[data-testid="onb-download-track"]');
    const done = document.querySelector('.schedule-track .schedule-seg.is-past');
    return {cls: seg.className, bg: getComputedStyle(seg).backgroundColor,
            doneBg: done ? getComputedStyle(done).backgroundColor : null};
  )");
  EXPECT_NE(track.value("cls", "").find("is-failed"), std::string::npos) << track.dump();
  EXPECT_EQ(track.value("cls", "").find("is-past"), std::string::npos) << track.dump();
  EXPECT_NE(track.value("bg", ""), track.value("doneBg", "")) << track.dump();
  EXPECT_TRUE(no_time_line());
  shot("offline-schritt-5");
  main_action();

  // Step 6 and the print check tell the same story about the sample's hint.
  at_step(6);
  ASSERT_TRUE(wait_until("return !!document.querySelector('.onb-main .verdict');", 30s))
      << run("return document.body.innerText;").dump();
  const Json trial = run("return document.querySelector('.onb-main .verdict').innerText;");
  ASSERT_TRUE(trial.is_string());
  // The verdict word once, then its count.
  const Json parts = run(R"(
    const v = document.querySelector('.onb-main .verdict');
    return {word: v.querySelector('.t-verdict').textContent, count: v.querySelector('.verdict-count').textContent,
            explain: document.querySelector('.onb-explain li').textContent};
  )");
  EXPECT_EQ(parts.value("count", "").rfind("0 Hinweise", 0), 0u) << parts.dump();
  const std::string shown = parts.value("word", "");
  EXPECT_FALSE(shown.empty()) << parts.dump();
  EXPECT_EQ(trial.get<std::string>().find(shown, trial.get<std::string>().find(shown) + 1), std::string::npos)
      << trial.dump();
  // The explanation names the verdict shown.
  EXPECT_NE(parts.value("explain", "").find("„" + shown + "“"), std::string::npos) << parts.dump();
  // With no hint left the word speaks of none either.
  EXPECT_EQ(trial.get<std::string>().find("mit Hinweisen"), std::string::npos) << trial.dump();
  ASSERT_TRUE(body_has("1 Hinweis wird beim Export behoben"));
  EXPECT_TRUE(no_time_line());
  shot("offline-schritt-6");
  screenshot_at_110("offline-schritt-6");
  press_button("footer", "Im Druckprüfer öffnen");
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/druck') && "
                         "!!document.querySelector('.verdict')?.innerText.includes('Hinweis');",
                         30s))
      << run("return document.body.innerText;").dump();
  const Json checked = run("return document.querySelector('.verdict').innerText;");
  ASSERT_TRUE(checked.is_string());
  EXPECT_NE(checked.get<std::string>().find("0 Hinweise"), std::string::npos) << checked.dump();
  // The same verdict word on both pages.
  const std::string word = trial.get<std::string>().substr(0, trial.get<std::string>().find('\n'));
  EXPECT_NE(checked.get<std::string>().find(word), std::string::npos) << trial.dump() << " / " << checked.dump();
  shot("offline-druckpruefer");
}

// Leaving the downloads for later while one still retries, then coming back
// and starting them again: the core refuses a second install of the program,
// and step 4 follows the job that runs until it has ended.
TEST_F(FirstStartOffline, AResumedOnboardingFollowsTheDownloadThatStillRetries) {
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"testcard-go\"]');", 15s));
  ASSERT_TRUE(press({"x"}));
  ASSERT_TRUE(click("[data-testid=\"testcard-go\"]"));
  at_step(1);
  ASSERT_NO_FATAL_FAILURE(choose_only_3d());
  main_action();
  at_step(2);
  main_action();
  at_step(3);
  const std::string plans_listed = "const t = document.querySelector('[data-testid=\"onb-plans\"]');"
                                   "return !!t && t.innerText.includes('" + std::string(kRoadProgramName) + "');";
  ASSERT_TRUE(wait_until(plans_listed, 20s)) << run("return document.body.innerText;").dump();
  main_action();
  at_step(4);

  // The install job that retries: it is the one step 4 has to show later.
  std::string job_id;
  for (int i = 0; i < 50 && job_id.empty(); ++i) {
    const Json active = invoke("jobs_active");
    if (active.value("ok", false) && active["value"].is_array() && !active["value"].empty()) {
      job_id = active["value"][0].value("id", "");
    } else {
      std::this_thread::sleep_for(100ms);
    }
  }
  ASSERT_FALSE(job_id.empty()) << run("return document.body.innerText;").dump();
  ASSERT_NO_FATAL_FAILURE(press_button(".onb-header", "Später weitermachen"));
  ASSERT_TRUE(wait_until("return location.hash === '#/start';", 10s)) << run("return location.hash;").dump();
  ASSERT_NO_FATAL_FAILURE(press_button("[data-testid=\"start-resume\"]", "Weitermachen", 15s));
  at_step(3);
  ASSERT_TRUE(wait_until(plans_listed, 20s)) << run("return document.body.innerText;").dump();
  main_action();
  at_step(4);

  // Still the first job, still running: the start met it.
  const Json active = invoke("jobs_active");
  ASSERT_TRUE(active.value("ok", false)) << active.dump();
  ASSERT_EQ(active["value"].size(), 1u) << active.dump();
  ASSERT_EQ(active["value"][0].value("id", ""), job_id) << active.dump();
  std::this_thread::sleep_for(1s);
  const auto main_text = [&] {
    const Json m = run("return document.querySelector('.onb-main').innerText;");
    return m.is_string() ? m.get<std::string>() : std::string();
  };
  std::string text = main_text();
  EXPECT_EQ(run("return document.querySelector('.onb-main h1').textContent;"), "Programme werden geladen") << text;
  EXPECT_NE(text.find("läuft"), std::string::npos) << text;
  EXPECT_NE(text.find("Das läuft im Hintergrund. Du kannst schon weitermachen."), std::string::npos) << text;
  for (const char* never : {"Dafür läuft gerade schon ein Auftrag", "gescheitert", "Nichts geladen.", "Laden beendet"}) {
    EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << text;
  }
  shot("wieder-schritt-4-laeuft");
  screenshot_at_110("wieder-schritt-4-laeuft");

  // The job's end is step 4's end, said as for a start of its own.
  ASSERT_TRUE(body_has("Nichts geladen.", 90s)) << run("return document.body.innerText;").dump();
  text = main_text();
  EXPECT_EQ(run("return document.querySelector('.onb-main h1').textContent;"), "Laden beendet") << text;
  EXPECT_NE(text.find("Blender konnte nicht geladen werden."), std::string::npos) << text;
  EXPECT_NE(text.find("download.blender.org: Der Server ließ sich nicht finden (keine Verbindung?)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Dafür läuft gerade schon ein Auftrag"), std::string::npos) << text;
  EXPECT_EQ(text.find("Das läuft im Hintergrund"), std::string::npos) << text;
  shot("wieder-schritt-4-ende");
  screenshot_at_110("wieder-schritt-4-ende");
}

}  // namespace
}  // namespace veltro::e2e
