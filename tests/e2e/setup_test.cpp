// The setup tab of a program in the real window: a Blender found on the
// PATH, its pack previewed and applied into the test's own XDG folders, then
// undone, with the folders checked on disk at every step.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What Blender 4.2.3 LTS prints for --version.
constexpr std::string_view kFakeBlender = R"(#!/bin/sh
if [ "$1" = "--version" ]; then
  printf 'Blender 4.2.3 LTS\n\tbuild date: 2024-10-15\n\tbuild time: 00:44:50\n\tbuild commit date: 2024-10-14\n'
  printf '\tbuild commit time: 10:43\n\tbuild hash: 11d57f07dbd1\n\tbuild branch: blender-v4.2-release\n'
  exit 0
fi
exit 0
)";

constexpr std::string_view kOutputBar = R"(
  const bar = document.querySelector('.output-bar');
  return bar ? {state: bar.getAttribute('data-state'), text: bar.innerText} : null;
)";

// The detail page's facts as "label: value".
constexpr std::string_view kFacts = R"(
  return [...document.querySelectorAll('[data-testid="program-detail"] .facts-row')]
      .map(r => r.querySelector('dt').textContent.trim() + ': ' + r.querySelector('dd').textContent.trim());
)";

// The first word of every control that shows Ctrl+Enter.
constexpr std::string_view kCtrlEnterHolders = R"(
  return [...document.querySelectorAll('[aria-keyshortcuts]')]
      .filter(e => /^Control\+enter$/i.test(e.getAttribute('aria-keyshortcuts')) && e.offsetParent !== null)
      .map(e => e.innerText.replace(/Strg.*$/s, '').trim());
)";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every file and folder below `root`, relative to it; none when it is missing.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    out.insert(fs::relative(it->path(), root).generic_string() + (it->is_directory() ? "/" : ""));
  }
  return out;
}

std::set<std::string> files_of(const std::set<std::string>& entries) {
  std::set<std::string> out;
  for (const auto& e : entries) {
    if (!e.ends_with("/")) out.insert(e);
  }
  return out;
}

std::string joined(const std::set<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) out += e + "\n";
  return out;
}

class SetupPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    std::error_code ec;
    fs::copy(fs::path(VELTRO_SOURCE_DIR) / "resources" / "packs", app_dir / "packs", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "cannot place the packs: " << ec.message();
  }

  // The PATH of the window is the test's folder "bin".
  void prepare_environment(std::map<std::string, std::string>&) override {
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    {
      std::ofstream(bin / "blender", std::ios::binary) << kFakeBlender;
    }
    fs::permissions(bin / "blender", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // The profile a Blender that has run once leaves behind.
    fs::create_directories(blender_dir() / "config");
    std::ofstream(blender_dir() / "config" / "userpref.blend", std::ios::binary) << "BLENDER-v402";
    std::ofstream(blender_dir() / "config" / "recent-files.txt", std::ios::binary) << "/home/a/szene.blend\n";
  }

  fs::path config_dir() const { return dir_.path() / "config"; }
  fs::path fonts_dir() const { return dir_.path() / "data" / "fonts"; }
  fs::path blender_dir() const { return config_dir() / "blender" / "4.2"; }

  // The programs page, then the detail page of the Blender it finds on the PATH.
  void open_blender() {
    auto clicked = click("[data-testid=\"rail-programs\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    Json row;
    ASSERT_TRUE(wait_until(R"(
      const r = document.querySelector('[data-testid="program-row-blender"]');
      return r && r.innerText.includes('4.2.3') ? r.innerText : null;
    )",
                           30s, &row))
        << row.dump() << "\n" << run("return document.body.innerText;").dump();
    clicked = click("[data-testid=\"program-row-blender\"] .program-row-name");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"program-detail\"]');", 20s));
  }

  // The plan of a pack for its first scope, as setup_preview answers it.
  void preview_first_scope(std::string_view pack_id, Json& plan) {
    const Json packs = invoke("setup_packs_list");
    ASSERT_TRUE(packs.value("ok", false)) << packs.dump();
    std::string scope;
    for (const auto& pack : packs["value"]) {
      if (pack.value("packId", "") == pack_id && !pack["scopes"].empty()) scope = pack["scopes"][0].value("scopeId", "");
    }
    ASSERT_FALSE(scope.empty()) << packs.dump();
    plan = invoke("setup_preview", {{"req", {{"packId", std::string(pack_id)}, {"scopeId", scope}}}});
    ASSERT_TRUE(plan.value("ok", false)) << plan.dump();
  }

  // One bridge call that takes a progress channel, answered as {ok, value | error}.
  Json invoke_with_channel(std::string_view command, const Json& req) {
    return run_async(R"(
      const [cmd, req, done] = arguments;
      const onEvent = window.__veltro.channel(() => {});
      window.__veltro.invoke(cmd, {req, onEvent})
        .then(value => done({ok: true, value}), error => done({ok: false, error}));
    )",
                     Json::array({command, req}));
  }
};

TEST_F(SetupPage, PreviewsAppliesAndUndoesTheBlenderPack) {
  // Only the program's folders: the application keeps its own files beside them.
  const auto config_before = tree(config_dir() / "blender");
  const auto fonts_before = tree(fonts_dir());

  // The programs page finds the Blender on the PATH with its version.
  ASSERT_NO_FATAL_FAILURE(open_blender());
  // The detail names the version found and the catalog's as two facts.
  const Json facts = run(kFacts);
  ASSERT_GE(facts.size(), 2u) << facts.dump();
  EXPECT_EQ(facts[0].get<std::string>(), "Installiert: 4.2.3") << facts.dump();
  EXPECT_EQ(facts[1].get<std::string>().rfind("Im Katalog: 4.", 0), 0u) << facts.dump();
  EXPECT_EQ(run(kCtrlEnterHolders).dump(), R"(["Starten"])");
  run_async(kPainted);
  screenshot("program-detail");
  auto clicked = click("[role=\"tab\"][id$=\"-trigger-setup\"]");
  ASSERT_TRUE(clicked) << clicked.error();

  // The preview: the pack's one component, not applied yet, ready to apply.
  Json preview;
  ASSERT_TRUE(wait_until(R"(
    const row = document.querySelector('[data-testid="setup-row-palette"]');
    const bar = document.querySelector('.output-bar');
    if (!row || !bar || bar.getAttribute('data-state') !== 'ready') return null;
    return {summary: document.querySelector('[data-testid="setup-summary"]').textContent, row: row.innerText,
            strip: row.querySelector('[role="img"]').getAttribute('aria-label'), bar: bar.innerText,
            url: location.hash};
  )",
                         30s, &preview))
      << preview.dump() << "\n" << run("return document.body.innerText;").dump();
  EXPECT_EQ(preview.value("summary", ""), "Veltro für Blender · noch nicht angewendet") << preview.dump();
  EXPECT_EQ(preview.value("url", ""), "#/programme/blender?tab=einrichtung");
  const std::string row_text = preview.value("row", "");
  EXPECT_NE(row_text.find("Farbpalette Veltro (Start-Skript)"), std::string::npos) << row_text;
  EXPECT_NE(row_text.find("15 Farben"), std::string::npos) << row_text;
  EXPECT_NE(row_text.find("veltro_palette.py"), std::string::npos) << row_text;
  EXPECT_NE(row_text.find("neu"), std::string::npos) << row_text;
  EXPECT_EQ(preview.value("strip", ""), "Farbstreifen der Palette, 15 Farben");
  EXPECT_NE(preview.value("bar", "").find("1 Baustein"), std::string::npos) << preview.dump();
  EXPECT_NE(preview.value("bar", "").find("Einrichtung anwenden"), std::string::npos) << preview.dump();
  // One key, one action: on this tab only the output bar shows Ctrl+Enter.
  EXPECT_EQ(run(kCtrlEnterHolders).dump(), R"(["Einrichtung anwenden"])");
  run_async(kPainted);
  screenshot("setup-preview");

  // Apply from the output bar: Ctrl+Enter belongs to it on this tab.
  auto pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  Json bar;
  ASSERT_TRUE(wait_until(R"(
    const bar = document.querySelector('.output-bar');
    return bar && bar.getAttribute('data-state') === 'done' ? bar.innerText : null;
  )",
                         60s, &bar))
      << bar.dump() << "\n" << run(kOutputBar).dump();
  EXPECT_NE(bar.get<std::string>().find("Angewendet "), std::string::npos) << bar.dump();
  EXPECT_NE(bar.get<std::string>().find("Rückgängig"), std::string::npos) << bar.dump();
  EXPECT_NE(bar.get<std::string>().find("Blender starten"), std::string::npos) << bar.dump();
  // The fresh plan after the change shows the component as applied.
  Json applied;
  ASSERT_TRUE(wait_until(R"(
    const s = document.querySelector('[data-testid="setup-summary"]').textContent;
    return s.endsWith('· angewendet') ? document.querySelector('[data-testid="setup-row-palette"]').innerText : null;
  )",
                         30s, &applied))
      << applied.dump();
  EXPECT_NE(applied.get<std::string>().find("aktuell"), std::string::npos) << applied.dump();
  // Nothing is left to apply, so no backup is announced.
  const Json applied_bar = run(kOutputBar);
  EXPECT_EQ(applied_bar.value("text", "").find("Sicherung wird angelegt"), std::string::npos) << applied_bar.dump();
  run_async(kPainted);
  screenshot("setup-applied");

  const fs::path script = blender_dir() / "scripts" / "startup" / "veltro_palette.py";
  ASSERT_TRUE(fs::is_regular_file(script)) << joined(tree(config_dir()));
  EXPECT_EQ(read_all(script),
            read_all(fs::path(VELTRO_SOURCE_DIR) / "resources/packs/blender/scripts/startup/veltro_palette.py"));

  // The fonts come with the program-less fonts pack, applied through the same commands.
  Json plan;
  ASSERT_NO_FATAL_FAILURE(preview_first_scope("fonts", plan));
  Json component_ids = Json::array();
  for (const auto& c : plan["value"]["components"]) component_ids.push_back(c["id"]);
  const Json fonts = invoke_with_channel(
      "setup_apply",
      {{"planId", plan["value"]["planId"]}, {"components", component_ids}, {"resolutions", Json::object()}});
  ASSERT_TRUE(fonts.value("ok", false)) << fonts.dump();
  const fs::path font = fonts_dir() / "veltro" / "Anybody-Regular.ttf";
  ASSERT_TRUE(fs::is_regular_file(font)) << joined(tree(fonts_dir()));
  EXPECT_EQ(read_all(font), read_all(fs::path(VELTRO_SOURCE_DIR) / "resources/packs/shared/fonts/Anybody-Regular.ttf"));

  // Undo from the output bar: the toast tells what was taken back.
  clicked = click("[data-testid=\"setup-undo\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json toast;
  ASSERT_TRUE(wait_until(R"(
    const t = document.querySelector('[data-testid="toasts"]').innerText;
    return t.includes('Rückgängig gemacht:') ? t : null;
  )",
                         60s, &toast))
      << toast.dump() << "\n" << run(kOutputBar).dump();
  EXPECT_NE(toast.get<std::string>().find("Rückgängig gemacht: 0 Sicherungen zurückgespielt, 1 Datei entfernt."),
            std::string::npos)
      << toast.dump();
  ASSERT_TRUE(wait_until(R"(
    const bar = document.querySelector('.output-bar');
    const s = document.querySelector('[data-testid="setup-summary"]').textContent;
    return bar && bar.getAttribute('data-state') === 'ready' && s.endsWith('noch nicht angewendet');
  )",
                         30s));
  run_async(kPainted);
  screenshot("setup-undone");

  const Json fonts_undo = invoke("setup_undo", {{"req", {{"setupId", fonts["value"]["setupId"]}}}});
  ASSERT_TRUE(fonts_undo.value("ok", false)) << fonts_undo.dump();

  // The user's files are as before the setup; of the folders it made, only empty ones may stay.
  EXPECT_EQ(joined(files_of(tree(config_dir() / "blender"))), joined(files_of(config_before)));
  EXPECT_EQ(joined(files_of(tree(fonts_dir()))), joined(files_of(fonts_before)));
  EXPECT_EQ(read_all(blender_dir() / "config" / "userpref.blend"), "BLENDER-v402");

  // The history of the scope: the setup, undone, with nothing left to undo.
  clicked = click("[role=\"tab\"][id$=\"-trigger-history\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json history;
  ASSERT_TRUE(wait_until(R"(
    const h = document.querySelector('[data-testid="setup-history"]');
    return h && h.innerText.includes('Einrichtung rückgängig gemacht') ? h.innerText : null;
  )",
                         30s, &history))
      << history.dump() << "\n" << run("return document.body.innerText;").dump();
  EXPECT_EQ(history.get<std::string>().find("Wiederherstellen"), std::string::npos) << history.dump();
  EXPECT_NE(history.get<std::string>().find("1.0.0 · 1 Datei · 0 Sicherungen"), std::string::npos) << history.dump();
  run_async(kPainted);
  screenshot("setup-history");
}

// The user changes the file a setup placed: the tab offers the apply again,
// announces no backup where none is made, and the pack's file kept beside the
// user's counts as applied; a further apply places no second copy.
TEST_F(SetupPage, AFileTheUserChangedIsKeptBesideOnce) {
  ASSERT_NO_FATAL_FAILURE(open_blender());
  const auto open_tab = [&](std::string_view tab) {
    auto clicked = click("[role=\"tab\"][id$=\"-trigger-" + std::string(tab) + "\"]");
    ASSERT_TRUE(clicked) << clicked.error();
  };
  open_tab("setup");
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar')?.getAttribute('data-state') === 'ready';", 30s))
      << run(kOutputBar).dump();
  auto pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(R"(
    return document.querySelector('.output-bar')?.getAttribute('data-state') === 'done' &&
        document.querySelector('[data-testid="setup-summary"]').textContent.endsWith('· angewendet');
  )",
                         60s))
      << run(kOutputBar).dump();

  // The user edits the placed script; the tab, opened again, compares afresh.
  const fs::path script = blender_dir() / "scripts" / "startup" / "veltro_palette.py";
  const fs::path beside = blender_dir() / "scripts" / "startup" / "veltro_palette (Veltro 1.0.0).py";
  const fs::path second = blender_dir() / "scripts" / "startup" / "veltro_palette (Veltro 1.0.0, 2).py";
  const std::string shipped =
      read_all(fs::path(VELTRO_SOURCE_DIR) / "resources/packs/blender/scripts/startup/veltro_palette.py");
  {
    std::ofstream(script, std::ios::binary | std::ios::trunc) << "# meine Palette\n";
  }
  open_tab("overview");
  open_tab("setup");
  Json changed;
  ASSERT_TRUE(wait_until(R"(
    const choice = document.querySelector('[data-testid="setup-choice-palette"]');
    const bar = document.querySelector('.output-bar');
    if (!choice || !bar) return null;
    return {summary: document.querySelector('[data-testid="setup-summary"]').textContent, state: bar.getAttribute('data-state'),
            bar: bar.innerText, choice: choice.innerText};
  )",
                         30s, &changed))
      << run(kOutputBar).dump();
  // A true state: something to apply, so the bar offers it, not the old result.
  EXPECT_EQ(changed.value("summary", ""), "Veltro für Blender · noch nicht angewendet") << changed.dump();
  EXPECT_EQ(changed.value("state", ""), "ready") << changed.dump();
  EXPECT_NE(changed.value("bar", "").find("1 Baustein"), std::string::npos) << changed.dump();
  EXPECT_NE(changed.value("bar", "").find("Einrichtung anwenden"), std::string::npos) << changed.dump();
  EXPECT_EQ(changed.value("bar", "").find("Angewendet"), std::string::npos) << changed.dump();
  EXPECT_NE(changed.value("choice", "").find("Daneben ablegen als veltro_palette (Veltro 1.0.0).py"), std::string::npos)
      << changed.dump();
  // Neither keeping beside nor skipping replaces a file: no backup is announced.
  EXPECT_EQ(changed.value("bar", "").find("Sicherung wird angelegt"), std::string::npos) << changed.dump();
  auto clicked = click("[data-testid=\"setup-choice-palette\"] input[value=\"skip\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(
      "return document.querySelector('[data-testid=\"setup-choice-palette\"] input[value=\"skip\"]').checked;"));
  EXPECT_EQ(run(kOutputBar).value("text", "").find("Sicherung wird angelegt"), std::string::npos) << run(kOutputBar).dump();
  clicked = click("[data-testid=\"setup-choice-palette\"] input[value=\"overwrite\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar').innerText.includes('Sicherung wird angelegt');"))
      << run(kOutputBar).dump();
  clicked = click("[data-testid=\"setup-choice-palette\"] input[value=\"keepBoth\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !document.querySelector('.output-bar').innerText.includes('Sicherung wird angelegt');"))
      << run(kOutputBar).dump();
  run_async(kPainted);
  screenshot("setup-geaendert");
  screenshot_at_110("setup-geaendert");

  // Kept beside: the user's file stays, the pack's lies beside it, and the tab calls it applied.
  pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  Json kept;
  ASSERT_TRUE(wait_until(R"(
    const bar = document.querySelector('.output-bar');
    const s = document.querySelector('[data-testid="setup-summary"]').textContent;
    if (!bar || bar.getAttribute('data-state') !== 'done' || !s.endsWith('· angewendet')) return null;
    return {row: document.querySelector('[data-testid="setup-row-palette"]').innerText, bar: bar.innerText,
            choice: !!document.querySelector('[data-testid="setup-choice-palette"]')};
  )",
                         60s, &kept))
      << run(kOutputBar).dump() << "\n" << run("return document.body.innerText;").dump();
  EXPECT_NE(kept.value("row", "").find("aktuell"), std::string::npos) << kept.dump();
  EXPECT_FALSE(kept.value("choice", true)) << kept.dump();
  EXPECT_NE(kept.value("bar", "").find("Rückgängig"), std::string::npos) << kept.dump();
  run_async(kPainted);
  screenshot("setup-daneben");
  screenshot_at_110("setup-daneben");
  EXPECT_EQ(read_all(script), "# meine Palette\n");
  EXPECT_EQ(read_all(beside), shipped);

  // The core's plan agrees, and applying it once more places no second copy.
  Json plan;
  ASSERT_NO_FATAL_FAILURE(preview_first_scope("blender", plan));
  EXPECT_TRUE(plan["value"]["conflicts"].empty()) << plan.dump();
  ASSERT_EQ(plan["value"]["components"].size(), 1u) << plan.dump();
  EXPECT_EQ(plan["value"]["components"][0].value("status", ""), "current") << plan.dump();
  const Json again = invoke_with_channel(
      "setup_apply", {{"planId", plan["value"]["planId"]}, {"components", Json::array({"palette"})},
                      {"resolutions", Json::object()}});
  ASSERT_TRUE(again.value("ok", false)) << again.dump();
  EXPECT_FALSE(fs::exists(second)) << joined(tree(blender_dir() / "scripts"));
  EXPECT_EQ(read_all(script), "# meine Palette\n");
}

// The user changed the file a setup placed and skips it: the apply changes
// nothing, and the bar says so rather than falling back to "ready" as if
// nothing had been asked; it offers no undo of the earlier setup.
TEST_F(SetupPage, SkippingTheOnlyChangedFileSaysNothingWasApplied) {
  ASSERT_NO_FATAL_FAILURE(open_blender());
  auto clicked = click("[role=\"tab\"][id$=\"-trigger-setup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return document.querySelector('.output-bar')?.getAttribute('data-state') === 'ready';", 30s))
      << run(kOutputBar).dump();
  auto pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  Json done;
  ASSERT_TRUE(wait_until(R"(
    const bar = document.querySelector('.output-bar');
    return bar?.getAttribute('data-state') === 'done' &&
        document.querySelector('[data-testid="setup-summary"]').textContent.endsWith('· angewendet') ? bar.innerText : null;
  )",
                         60s, &done))
      << run(kOutputBar).dump();
  // One count of what was done: the pack's one component.
  EXPECT_NE(done.get<std::string>().find("1 Baustein angewendet"), std::string::npos) << done.dump();

  const fs::path script = blender_dir() / "scripts" / "startup" / "veltro_palette.py";
  {
    std::ofstream(script, std::ios::binary | std::ios::trunc) << "# meine Palette\n";
  }
  clicked = click("[role=\"tab\"][id$=\"-trigger-overview\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  clicked = click("[role=\"tab\"][id$=\"-trigger-setup\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"setup-choice-palette\"] input[value=\"skip\"]');",
                         30s))
      << run(kOutputBar).dump();
  clicked = click("[data-testid=\"setup-choice-palette\"] input[value=\"skip\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until(
      "return document.querySelector('[data-testid=\"setup-choice-palette\"] input[value=\"skip\"]').checked;"));
  pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  Json said;
  ASSERT_TRUE(wait_until(R"(
    const bar = document.querySelector('.output-bar');
    return bar?.getAttribute('data-state') === 'done' && bar.innerText.includes('Nichts angewendet')
        ? {bar: bar.innerText, live: bar.querySelector('[aria-live]').textContent} : null;
  )",
                         60s, &said))
      << run(kOutputBar).dump();
  // The fresh plan after the apply asks about the file again; the answer stays in view.
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"setup-choice-palette\"]');", 30s));
  const Json bar = run(kOutputBar);
  EXPECT_EQ(bar.value("state", ""), "done") << bar.dump();
  EXPECT_NE(bar.value("text", "").find("Nichts angewendet: alles übersprungen"), std::string::npos) << bar.dump();
  EXPECT_EQ(bar.value("text", "").find("Rückgängig"), std::string::npos) << bar.dump();
  EXPECT_EQ(said.value("live", ""), "Einrichtung: nichts angewendet, alles übersprungen") << said.dump();
  EXPECT_EQ(read_all(script), "# meine Palette\n");
  run_async(kPainted);
  screenshot("setup-uebersprungen");
  screenshot_at_110("setup-uebersprungen");
}

// Without a reachable catalog server the check for updates fails: the
// programs page says so and why, and the updates list does not call every
// program current but names the catalog its answer comes from.
TEST_F(SetupPage, AFailedUpdateCheckIsSaidOnBothPages) {
  auto clicked = click("[data-testid=\"rail-programs\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"program-row-blender\"]');", 30s));
  clicked = click("[data-testid=\"check-updates\"]");
  ASSERT_TRUE(clicked) << clicked.error();
  Json notice;
  ASSERT_TRUE(wait_until(R"(
    const page = document.querySelector('[data-testid="programs-page"]');
    const n = page && [...page.querySelectorAll('.notice')].find(x => x.innerText.includes('Suche nach Updates'));
    const button = document.querySelector('[data-testid="check-updates"]');
    return n && button.textContent === 'Nach Updates suchen' ? n.innerText : null;
  )",
                         90s, &notice))
      << notice.dump() << "\n" << run("return document.body.innerText;").dump();
  const std::string said = notice.get<std::string>();
  EXPECT_NE(said.find("Die Suche nach Updates ist fehlgeschlagen"), std::string::npos) << said;
  EXPECT_NE(said.find("Die Liste zeigt weiter den Stand: Programm-Katalog vom "), std::string::npos) << said;
  EXPECT_NE(said.find("(eingebaut)"), std::string::npos) << said;
  run_async(kPainted);
  screenshot("programs-check-failed");

  run("location.hash = '#/einstellungen/updates'; return true;");
  Json updates;
  ASSERT_TRUE(wait_until(R"(
    const failed = document.querySelector('[data-testid="program-updates-failed"]');
    const none = document.querySelector('[data-testid="program-updates-none"]');
    return failed && none ? [failed.innerText, none.innerText] : null;
  )",
                         30s, &updates))
      << updates.dump() << "\n" << run("return document.body.innerText;").dump();
  EXPECT_EQ(updates[1].get<std::string>(), "Keine Programm-Updates bekannt.") << updates.dump();
  const std::string line = updates[0].get<std::string>();
  EXPECT_EQ(line.rfind("Stand: Programm-Katalog vom ", 0), 0u) << line;
  EXPECT_NE(line.find("(eingebaut). Die letzte Prüfung ist fehlgeschlagen ("), std::string::npos) << line;
  run_async(kPainted);
  screenshot("updates-after-failed-check");
}

}  // namespace
}  // namespace veltro::e2e
