// The settings page in the real window: one setting changed on each section
// that holds one, through the controls a user would use, and every change
// still there after the application has started again on the same profile;
// the sections without settings show their facts, and a font's licence text
// opens from the bundle.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

using namespace std::chrono_literals;

// Marks the option `option` of the choice named `group` in the shown section.
constexpr std::string_view kMarkOption = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const group = [...document.querySelectorAll('.settings-content [role="radiogroup"]')]
      .find(g => g.getAttribute('aria-label') === arguments[0]);
  const item = group && [...group.querySelectorAll('[role="radio"]')].find(r => r.textContent.trim() === arguments[1]);
  if (item) item.setAttribute('data-e2e', 'option');
  return !!item;
)";

// Marks the checkbox whose text is `label` in the shown section.
constexpr std::string_view kMarkCheckbox = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const box = [...document.querySelectorAll('.settings-content label.checkbox')]
      .find(l => l.textContent.trim() === arguments[0]);
  if (box) box.setAttribute('data-e2e', 'checkbox');
  return !!box;
)";

// Whether the option `option` of the choice `group` is the chosen one.
constexpr std::string_view kOptionChosen = R"(
  const group = [...document.querySelectorAll('.settings-content [role="radiogroup"]')]
      .find(g => g.getAttribute('aria-label') === arguments[0]);
  const item = group && [...group.querySelectorAll('[role="radio"]')].find(r => r.textContent.trim() === arguments[1]);
  return !!item && item.getAttribute('aria-checked') === 'true';
)";

std::string call(std::string_view script, const Json& args) {
  return "return (function(){" + std::string(script) + "}).apply(null, " + args.dump() + ");";
}

class SettingsPage : public AppFixture {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    // The save dialog of the diagnostics export answers with this file.
    archive_ = dir_.path() / "home" / "veltro-studio-diagnose.zip";
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << Json::array({archive_.string()}).dump();
    (void)env;
  }

  std::filesystem::path archive_;

  void open_section(std::string_view key) {
    run("location.hash = '#/einstellungen/" + std::string(key) + "'; return true;");
    Json last;
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"settings-" + std::string(key) +
                               "\"]') && !document.querySelector('.settings-content [role=\"status\"]');",
                           15s, &last))
        << key << ": " << last.dump();
  }

  void choose(std::string_view group, std::string_view option) {
    Json last;
    ASSERT_TRUE(wait_until(call(kMarkOption, Json::array({group, option})), 10s, &last)) << group << " " << option;
    auto clicked = click("[data-e2e=\"option\"]");
    ASSERT_TRUE(clicked) << clicked.error();
  }

  void tick(std::string_view label) {
    ASSERT_TRUE(wait_until(call(kMarkCheckbox, Json::array({label})), 10s)) << label;
    auto clicked = click("[data-e2e=\"checkbox\"]");
    ASSERT_TRUE(clicked) << clicked.error();
  }

  void press_button(std::string_view scope, std::string_view label) {
    ASSERT_TRUE(wait_until(call(kMarkButton, Json::array({scope, label})), 10s)) << label;
    auto clicked = click("[data-e2e=\"button\"]");
    ASSERT_TRUE(clicked) << clicked.error();
  }

  // The stored settings as the back end answers them.
  Json stored() {
    const Json got = invoke("settings_get");
    EXPECT_EQ(got.value("ok", false), true) << got.dump();
    return got.value("value", Json::object());
  }

  // Waits until the stored settings satisfy `holds`.
  template <class F>
  bool stored_until(F&& holds) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (holds(stored())) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void shot(std::string_view name) {
    run_async(kPainted);
    screenshot(name);
  }
};

TEST_F(SettingsPage, EachSectionsChangeSurvivesARestart) {
  auto opened = click("[data-testid=\"rail-settings\"]");
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_until("return location.hash === '#/einstellungen/darstellung' && "
                         "!!document.querySelector('[data-testid=\"settings-darstellung\"]');"))
      << run("return location.hash;").dump();

  // Darstellung: the ink theme, which the document follows at once.
  choose("Thema", "Tinte");
  ASSERT_TRUE(wait_until("return document.documentElement.getAttribute('data-theme') === 'dark';", 5s))
      << run("return document.documentElement.outerHTML.slice(0, 300);").dump();
  shot("darstellung");

  // Arbeitsfläche: the measuring colour and the surround in the ink theme.
  open_section("arbeitsflaeche");
  choose("Messfarbe", "Magenta");
  choose("Im Thema Tinte", "Mittel");
  shot("arbeitsflaeche");

  // Programme: three downloads at once, archives kept.
  open_section("programme");
  choose("Gleichzeitige Downloads", "3");
  tick("Geladene Archive nach der Installation behalten");
  shot("programme");

  // Bibliothek: where new projects go while no shared folder is chosen, and
  // the display name, written when the field is left.
  open_section("bibliothek");
  Json projects_line;
  EXPECT_TRUE(wait_until("return document.querySelector('[data-testid=\"settings-projects-now\"]')?.textContent;", 5s,
                         &projects_line));
  EXPECT_NE(projects_line.dump().find("Neue Projekte entstehen in"), std::string::npos) << projects_line.dump();
  EXPECT_NE(projects_line.dump().find("Projekte"), std::string::npos) << projects_line.dump();
  auto typed = type_into("input[aria-label=\"Dein Name in Begleitdateien\"]", "Mara Kowalczyk");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(press({std::string(kKeyTab)}));
  shot("bibliothek");

  open_section("profile");
  shot("profile");

  // Netzwerk und Daten: no catalog refresh at start.
  open_section("netzwerk");
  ASSERT_TRUE(wait_until("return document.querySelectorAll('[data-testid=\"network-endpoints\"] tbody tr').length > 0;"));
  // Both catalog sources and both update manifests, each second one as a stand-in,
  // each said with when the program really asks it.
  const Json when_of = run(R"(
    const rows = [...document.querySelectorAll('[data-testid="network-endpoints"] tbody tr')];
    return rows.map(r => [...r.cells].map(c => c.innerText.trim().replace(/\s+/g, ' ')).join(' | '));
  )");
  const std::string rows = when_of.dump();
  for (std::string_view expected :
       {"Katalog | veltro.studio", "Katalog | raw.githubusercontent.com",
        "wie darüber, aber nur wenn veltro.studio nicht antwortet",
        "bis zu zwei weitere Versuche, nach 1 s und 3 s.",
        "bei jedem Start und wenn du „Jetzt prüfen“ wählst; schlägt die Prüfung beim Start fehl, 10 s danach "
        "noch einmal, sofern die letzte gelungene älter als 6,5 Tage ist",
        "App-Update | github.com"}) {
    EXPECT_NE(rows.find(expected), std::string::npos) << expected << " in " << rows;
  }
  run("document.querySelector('[data-testid=\"network-endpoints\"]').scrollIntoView(); return true;");
  shot("netzwerk-adressen");
  tick("Katalog beim Start aktualisieren");
  shot("netzwerk");

  // Tastenkürzel: single keys off.
  open_section("kuerzel");
  tick("Einzeltasten in der Vorschau erlauben");
  shot("kuerzel");

  // Über und Lizenzen: the facts, and a licence text from the bundle (the
  // page may fetch nothing of its own files).
  open_section("ueber");
  ASSERT_TRUE(wait_until("return document.querySelector('.settings-content')?.textContent.includes('Datenordner');"));
  press_button(".settings-content", "Lizenztext");
  Json licence;
  ASSERT_TRUE(wait_until("const t = document.querySelector('[data-testid=\"license-text\"]');"
                         "return t && t.textContent.length > 1000 && /SIL OPEN FONT LICENSE/i.test(t.textContent) && "
                         "t.textContent.slice(0, 80);",
                         10s, &licence))
      << licence.dump();
  shot("lizenztext");
  ASSERT_TRUE(press({std::string(kKeyEscape)}));
  ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"license-text\"]');", 5s));

  // The diagnostics archive goes where the save dialog says, and a toast names it.
  press_button(".settings-content", "Diagnose exportieren");
  Json toast;
  EXPECT_TRUE(wait_until("return document.body.textContent.includes('Diagnose gespeichert: veltro-studio-diagnose.zip');",
                         20s, &toast))
      << run("return document.body.innerText;").dump();
  EXPECT_TRUE(std::filesystem::is_regular_file(archive_));
  shot("diagnose");

  ASSERT_TRUE(stored_until([](const Json& s) {
    return s["ui"].value("theme", "") == "ink" && s["ui"].value("measureColor", "") == "magenta" &&
           s["ui"]["surround"].value("ink", "") == "mid" && s["ui"]["surround"].value("paper", "") == "light" &&
           s["downloads"].value("maxParallel", 0) == 3 && s["downloads"].value("keepCache", false) &&
           s["profile"].value("displayName", "") == "Mara Kowalczyk" && !s["catalog"].value("autoRefresh", true) &&
           !s["ui"].value("singleKeyShortcuts", true);
  })) << stored().dump();

  restart_app();

  // After the restart the page shows every stored change again.
  open_section("darstellung");
  EXPECT_TRUE(wait_until(call(kOptionChosen, Json::array({"Thema", "Tinte"}))));
  open_section("arbeitsflaeche");
  EXPECT_TRUE(wait_until(call(kOptionChosen, Json::array({"Messfarbe", "Magenta"}))));
  EXPECT_TRUE(wait_until(call(kOptionChosen, Json::array({"Im Thema Tinte", "Mittel"}))));
  open_section("programme");
  EXPECT_TRUE(wait_until(call(kOptionChosen, Json::array({"Gleichzeitige Downloads", "3"}))));
  EXPECT_TRUE(wait_until(
      "return [...document.querySelectorAll('.settings-content label.checkbox')].some(l => "
      "l.textContent.includes('Geladene Archive') && l.querySelector('input').checked);"));
  open_section("bibliothek");
  EXPECT_TRUE(wait_until(
      "return document.querySelector('input[aria-label=\"Dein Name in Begleitdateien\"]')?.value === 'Mara Kowalczyk';"));
  open_section("netzwerk");
  EXPECT_TRUE(wait_until(
      "return [...document.querySelectorAll('.settings-content label.checkbox')].some(l => "
      "l.textContent.includes('Katalog beim Start') && !l.querySelector('input').checked);"));
  open_section("kuerzel");
  EXPECT_TRUE(wait_until(
      "return [...document.querySelectorAll('.settings-content label.checkbox')].some(l => "
      "l.textContent.includes('Einzeltasten') && !l.querySelector('input').checked);"));
  shot("nach-neustart");
}

}  // namespace
}  // namespace veltro::e2e
