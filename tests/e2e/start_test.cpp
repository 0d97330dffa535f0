// The start page in the real window: a shared folder chosen through the
// (scripted) folder dialog, a first project created, a mockup, a social and
// an Inkscape file made from the shipped templates (the social one edited in
// its editor), the newest file opened
// again in an Inkscape found on the PATH, and the project's collection
// changed; the files on disk carry the brand kit's template and colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kProject = "Herbst-Drop 27";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Marks the open menu's item labelled `label`.
constexpr std::string_view kMarkMenuItem = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const item = [...document.querySelectorAll('[role="menuitem"]')].find(x => x.textContent.trim() === arguments[0]);
  if (item) item.setAttribute('data-e2e', 'item');
  return !!item;
)";

// What the start page's project row shows, or null while it is missing.
constexpr std::string_view kProjectRow = R"(
  const row = document.querySelector('[data-testid="start-project-row"]');
  return row ? {id: row.getAttribute('data-project-id'), text: row.innerText} : null;
)";

// An Inkscape that tells its version and otherwise notes the files it was started with.
std::string fake_inkscape(const fs::path& marker) {
  return "#!/bin/sh\n"
         "if [ \"$1\" = \"--version\" ]; then\n"
         "  echo 'Inkscape 1.4.4 (e7c3feb100, 2026-05-05)'\n"
         "  exit 0\n"
         "fi\n"
         "echo \"$@\" >> '" +
         marker.string() + "'\n";
}

class StartPage : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    place_shipped_assets(app_dir);
  }

  // The PATH of the window is the test's folder "bin".
  void prepare_environment(std::map<std::string, std::string>&) override {
    const fs::path root = dir_.path();
    shared_ = root / "home" / "Geteilt";
    marker_ = root / "inkscape-gestartet.txt";
    fs::create_directories(shared_);
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "inkscape", std::ios::binary) << fake_inkscape(marker_);
    fs::permissions(bin / "inkscape", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // The file manager: notes what it was asked to show.
    opened_ = root / "xdg-open-gezeigt.txt";
    std::ofstream(bin / "xdg-open", std::ios::binary) << "#!/bin/sh\necho \"$1\" >> '" + opened_.string() + "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // The folder dialog answers with the shared folder.
    std::ofstream(root / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
  }

  void click_button(std::string_view scope, std::string_view label) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkButton) + "}).apply(null, " +
                               Json::array({scope, label}).dump() + ");",
                           15s, &last))
        << label << ": " << last.dump() << "\n" << body_text();
    auto clicked = click("[data-e2e=\"button\"]");
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
  }

  // The new-project dialog through the button `label`, its name field focused.
  void open_new_project(std::string_view scope, std::string_view label) {
    ASSERT_NO_FATAL_FAILURE(click_button(scope, label));
    ASSERT_TRUE(wait_until(R"(
      const d = document.querySelector('[data-testid="start-new-project"]');
      return !!d && d.open && document.activeElement === d.querySelector('input');
    )"))
        << body_text();
  }

  // "Im Ordner zeigen" from the first project row's menu.
  void reveal_first_project() {
    ASSERT_NO_FATAL_FAILURE(click_css("[data-testid=\"start-project-row\"] .start-project-menu button"));
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkMenuItem) + "}).apply(null, " +
                               Json::array({"Im Ordner zeigen"}).dump() + ");",
                           10s))
        << body_text();
    ASSERT_TRUE(click("[data-e2e=\"item\"]"));
  }

  void click_css(std::string_view css) {
    ASSERT_TRUE(wait_until("return !!document.querySelector(" + Json(std::string(css)).dump() + ");", 15s))
        << css << "\n" << body_text();
    auto clicked = click(css);
    ASSERT_TRUE(clicked) << css << ": " << clicked.error();
  }

  bool text_shown(std::string_view text, std::chrono::milliseconds timeout = 15s) {
    return wait_until("return document.body.innerText.includes(" + Json(std::string(text)).dump() + ");", timeout);
  }

  std::string body_text() { return run("return document.body.innerText;").dump(); }

  void back_to_start() {
    ASSERT_NO_FATAL_FAILURE(click_css("[data-testid=\"rail-start\"]"));
    ASSERT_TRUE(wait_until(R"(return location.hash === '#/start' &&
        !!document.querySelector('[data-testid="start-project-row"]');)",
                           15s))
        << body_text();
  }

  // Opens the template's popover, checks the proposed file name, and creates the file.
  void create_from_template(std::string_view template_id, std::string_view file_name) {
    const std::string tile =
        "[data-testid=\"start-template-tile\"][data-template-id=\"" + std::string(template_id) + "\"]";
    ASSERT_NO_FATAL_FAILURE(click_css(tile));
    Json name;
    ASSERT_TRUE(wait_until(R"(
      const input = document.querySelector('[data-testid="start-template-file-name"]');
      return input ? input.value : null;
    )",
                           10s, &name))
        << body_text();
    EXPECT_EQ(name, file_name);
    run_async(kPainted);
    screenshot("vorlage-" + std::string(template_id.substr(template_id.find(':') + 1)));
    click_css("[data-testid=\"start-template-create\"]");
  }

  fs::path shared_;
  fs::path marker_;
  fs::path opened_;
};

TEST_F(StartPage, CreatesAProjectWithFilesFromTemplatesOpensTheNewestAndChangesTheCollection) {
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(text_shown("Noch kein gemeinsamer Ordner", 20s)) << body_text();

  // Every shipped template is a tile; those with a preview show it through the asset scheme.
  const Json listed = invoke("templates_list");
  ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
  const Json templates = listed["value"];
  ASSERT_TRUE(templates.is_array() && !templates.empty()) << listed.dump();
  Json tiles;
  ASSERT_TRUE(wait_until(R"(
    const tiles = [...document.querySelectorAll('[data-testid="start-template-tile"]')];
    if (tiles.length === 0) return null;
    if (tiles.some(t => { const i = t.querySelector('img'); return i && !(i.complete && i.naturalWidth > 0); })) return null;
    return tiles.map(t => ({id: t.getAttribute('data-template-id'), text: t.innerText,
                            preview: !!t.querySelector('img')}));
  )",
                         20s, &tiles))
      << tiles.dump();
  ASSERT_EQ(tiles.size(), templates.size()) << tiles.dump();
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const Json& tpl = templates[i];
    EXPECT_EQ(tiles[i].value("id", ""), tpl.value("id", "")) << tiles.dump();
    EXPECT_NE(tiles[i].value("text", "").find(tpl.value("title", "")), std::string::npos) << tiles[i].dump();
    EXPECT_NE(tiles[i].value("text", "").find(tpl["format"].value("label", "")), std::string::npos) << tiles[i].dump();
    EXPECT_EQ(tiles[i].value("preview", false), tpl.contains("previewUrl") && tpl["previewUrl"].is_string())
        << tiles[i].dump();
  }
  run_async(kPainted);
  screenshot("01-ohne-ordner");

  // The shared folder through the chooser.
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="library-root-dialog"]');
    return !!d && d.open;
  )",
                         20s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));
  // The folder is shown as the application shows home paths. Its standard
  // folders were just made, "Projekte" among them: the page says what is true.
  ASSERT_TRUE(text_shown("In ~/Geteilt gibt es noch kein Projekt. Neue Projekte entstehen im Ordner „Projekte“.", 20s))
      << body_text();
  EXPECT_TRUE(fs::is_directory(shared_ / "Projekte"));
  EXPECT_EQ(body_text().find("keinen Ordner"), std::string::npos) << body_text();
  ASSERT_TRUE(text_shown("~/Geteilt · 0 Dateien")) << body_text();
  run_async(kPainted);
  screenshot("02-ordner-gewaehlt");

  // The first project.
  ASSERT_NO_FATAL_FAILURE(open_new_project("main#main", "Erstes Projekt anlegen"));
  auto typed = type_into("[data-testid=\"start-project-name\"]", kProject);
  ASSERT_TRUE(typed) << typed.error();
  run_async(kPainted);
  screenshot("03-neues-projekt");
  auto pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/bibliothek?projekt=');", 15s)) << body_text();
  const fs::path folder = shared_ / "Projekte" / std::string(kProject);
  ASSERT_TRUE(fs::is_regular_file(folder / "projekt.json")) << folder;
  ASSERT_NO_FATAL_FAILURE(back_to_start());
  Json row = run(kProjectRow);
  ASSERT_TRUE(row.is_object()) << body_text();
  EXPECT_NE(row.value("text", "").find(std::string(kProject)), std::string::npos) << row.dump();
  EXPECT_NE(row.value("text", "").find("ohne Kollektion"), std::string::npos) << row.dump();
  const std::string project_id = row.value("id", "");

  // A mockup document: it opens in the mockup editor, which is told which document,
  // and makes pictures of the size its tile promises.
  const std::string tile_format =
      run(R"(return document.querySelector('[data-template-id="builtin:mockup-shirt"] .start-tile-format').textContent;)")
          .get<std::string>();
  ASSERT_NO_FATAL_FAILURE(create_from_template("builtin:mockup-shirt", "herbst-drop-27_shirt-mockup"));
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/mockups?');", 15s)) << body_text();
  EXPECT_NE(run("return decodeURIComponent(location.hash);").get<std::string>().find("datei=Mockups/herbst-drop-27_shirt-mockup"),
            std::string::npos)
      << run("return location.hash;").dump();
  Json output_size;
  ASSERT_TRUE(wait_until(R"(
    const label = [...document.querySelectorAll('label')].find(l => l.textContent.trim() === 'Ausgabegröße');
    const select = label && document.getElementById(label.htmlFor);
    return select && select.selectedOptions[0] ? select.selectedOptions[0].textContent : null;
  )",
                         15s, &output_size))
      << body_text();
  const std::string size = tile_format.substr(tile_format.find(' ') + 1);
  EXPECT_EQ(tile_format, "Mockup " + size);
  EXPECT_NE(output_size.get<std::string>().find(size), std::string::npos) << tile_format << " / " << output_size.dump();
  ASSERT_NO_FATAL_FAILURE(back_to_start());

  // A social document: it opens in the social editor, and what is typed there goes into that file.
  ASSERT_NO_FATAL_FAILURE(create_from_template("builtin:social-post", "herbst-drop-27_instagram-post"));
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/social?');", 15s)) << body_text();
  EXPECT_NE(run("return decodeURIComponent(location.hash);")
                .get<std::string>()
                .find("datei=Social/herbst-drop-27_instagram-post.social.json"),
            std::string::npos)
      << run("return location.hash;").dump();
  ASSERT_TRUE(wait_until(R"(
    const f = document.querySelector('[data-testid="social-text-titel"]');
    return !!f && f.value === 'Neuer Drop';
  )",
                         20s))
      << body_text();
  typed = type_into("[data-testid=\"social-text-titel\"]", " im Herbst");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(text_shown("Gespeichert", 15s)) << body_text();
  run_async(kPainted);
  screenshot("04-social-dokument");
  ASSERT_NO_FATAL_FAILURE(back_to_start());

  // The documents come from the brand kit's templates, in its garment colours.
  const fs::path mockup = folder / "Mockups" / "herbst-drop-27_shirt-mockup.mockup.json";
  const fs::path social = folder / "Social" / "herbst-drop-27_instagram-post.social.json";
  ASSERT_TRUE(fs::is_regular_file(mockup)) << mockup;
  ASSERT_TRUE(fs::is_regular_file(social)) << social;
  const Json mockup_doc = Json::parse(read_all(mockup));
  const Json social_doc = Json::parse(read_all(social));
  const Json brand = invoke("brand_get");
  ASSERT_TRUE(brand.value("ok", false)) << brand.dump();
  std::vector<std::string> garment_ids;
  for (const auto& c : brand["value"]["garmentColors"]) garment_ids.push_back(c.value("id", ""));
  EXPECT_NE(std::find(garment_ids.begin(), garment_ids.end(), "schwarz"), garment_ids.end()) << brand.dump();
  const Json mockups = invoke("mockup_templates_list");
  ASSERT_TRUE(mockups.value("ok", false)) << mockups.dump();
  std::vector<std::string> tee_colours;
  for (const auto& m : mockups["value"]) {
    if (m.value("id", "") != "tee-front") continue;
    for (const auto& v : m["variants"]) {
      for (const auto& id : v["colorIds"]) tee_colours.push_back(id.get<std::string>());
    }
  }
  ASSERT_FALSE(tee_colours.empty()) << mockups.dump();
  for (const auto& id : tee_colours) {
    EXPECT_NE(std::find(garment_ids.begin(), garment_ids.end(), id), garment_ids.end()) << id;
  }
  EXPECT_EQ(mockup_doc.value("module", ""), "mockup") << mockup_doc.dump();
  EXPECT_EQ(mockup_doc["data"].value("templateId", ""), "tee-front") << mockup_doc.dump();
  EXPECT_EQ(mockup_doc["data"].value("colorId", ""), tee_colours.front()) << mockup_doc.dump();
  EXPECT_EQ(social_doc.value("module", ""), "social") << social_doc.dump();
  EXPECT_EQ(social_doc["data"].value("templateId", ""), "post-drop") << social_doc.dump();
  EXPECT_EQ(social_doc["data"]["texts"].value("titel", ""), "Neuer Drop im Herbst") << social_doc.dump();
  // The editor kept no second document of its own beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Social"), fs::directory_iterator{}), 1);

  // An Inkscape file: made from the template's file and started in the Inkscape on the PATH.
  ASSERT_NO_FATAL_FAILURE(create_from_template("builtin:motiv-inkscape", "herbst-drop-27_shirt-motiv"));
  ASSERT_TRUE(text_shown("herbst-drop-27_shirt-motiv.svg angelegt.")) << body_text();
  const fs::path motif = folder / "Motive" / "herbst-drop-27_shirt-motiv.svg";
  ASSERT_TRUE(fs::is_regular_file(motif)) << motif;
  EXPECT_EQ(read_all(motif), read_all(fs::path(VELTRO_SOURCE_DIR) / "resources" / "packs" / "projects" /
                                      "motiv-inkscape" / "motiv.svg"));
  for (int i = 0; i < 100 && lines_of(marker_).empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(lines_of(marker_).size(), 1u) << read_all(marker_);
  EXPECT_NE(lines_of(marker_)[0].find(motif.string()), std::string::npos) << read_all(marker_);
  ASSERT_TRUE(wait_until(R"(
    const row = document.querySelector('[data-testid="start-project-row"]');
    return !!row && row.innerText.includes('3 Dateien') && row.innerText.includes('zuletzt: herbst-drop-27_shirt-motiv.svg');
  )",
                         15s))
      << run(kProjectRow).dump();
  run_async(kPainted);
  screenshot("05-dateien-angelegt");

  // The newest file again, by Ctrl+Enter on the project's row.
  ASSERT_TRUE(run(R"(
    const row = document.querySelector('[data-testid="start-project-row"]');
    row.focus();
    return document.activeElement === row;
  )") == true);
  pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(text_shown("herbst-drop-27_shirt-motiv.svg wird gestartet.")) << body_text();
  for (int i = 0; i < 100 && lines_of(marker_).size() < 2; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(lines_of(marker_).size(), 2u) << read_all(marker_);
  EXPECT_NE(lines_of(marker_)[1].find(motif.string()), std::string::npos) << read_all(marker_);
  EXPECT_EQ(run("return location.hash;"), "#/start");
  run_async(kPainted);
  screenshot("06-neueste-datei");

  // The collection through the row's menu.
  const Json status = invoke("library_status");
  ASSERT_TRUE(status.value("ok", false)) << status.dump();
  ASSERT_FALSE(status["value"]["collections"].empty()) << status.dump();
  const Json collection = status["value"]["collections"][0];
  ASSERT_NO_FATAL_FAILURE(click_css("[aria-label=\"Weitere Aktionen: " + std::string(kProject) + "\"]"));
  const std::string item = "Kollektion ändern: " + collection.value("name", "");
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkMenuItem) + "}).apply(null, " +
                         Json::array({item}).dump() + ");"))
      << body_text();
  run_async(kPainted);
  screenshot("07-projektmenue");
  auto chosen = click("[data-e2e=\"item\"]");
  ASSERT_TRUE(chosen) << chosen.error();
  Json shown;
  ASSERT_TRUE(wait_until("const c = document.querySelector('[data-testid=\"start-project-row\"] "
                         ".start-project-collection'); return c && c.innerText.trim() === " +
                             Json(collection.value("name", "")).dump() + " ? c.innerText : null;",
                         15s, &shown))
      << run(kProjectRow).dump();
  const Json project_file = Json::parse(read_all(folder / "projekt.json"));
  EXPECT_EQ(project_file.value("collection", ""), collection.value("id", "")) << project_file.dump();
  const Json listed_projects = invoke("projects_list");
  ASSERT_TRUE(listed_projects.value("ok", false)) << listed_projects.dump();
  ASSERT_EQ(listed_projects["value"].size(), 1u) << listed_projects.dump();
  EXPECT_EQ(listed_projects["value"][0].value("id", ""), project_id);
  EXPECT_EQ(listed_projects["value"][0].value("collection", ""), collection.value("id", ""));
  run_async(kPainted);
  screenshot("08-kollektion");
}

// The names of the project rows on the start page, in order.
constexpr std::string_view kRowNames = R"(
  return [...document.querySelectorAll('[data-testid="start-project-row"] .start-project-name')].map(n => n.textContent);
)";

TEST_F(StartPage, NamesASecondProjectOfTheSameNameByItsFolderAndForgetsOnlyWhatLiesElsewhere) {
  // A project made before the shared folder was chosen lies in the projects
  // folder of the documents; the start page lists it as remembered from elsewhere.
  const Json outside = invoke("project_create", Json{{"req", {{"name", "Extern"}}}});
  ASSERT_TRUE(outside.value("ok", false)) << outside.dump();
  const std::string outside_id = outside["value"].value("id", "");
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  // Listed before any shared folder is chosen; until then the projects panel's
  // own "Ordner wählen" may still be in the page and go away under the click.
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kRowNames) + "})().includes('Extern');", 15s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="library-root-dialog"]');
    return !!d && d.open;
  )",
                         20s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));
  // Listed from the own projects folder before, it stays listed once the shared folder is in use.
  ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"library-root-dialog\"]')?.open && "
                         "!!document.querySelector('[data-testid=\"start-folder-line\"]')?.textContent"
                         ".startsWith('~/Geteilt · ') && (function(){" +
                             std::string(kRowNames) + "})().join() === 'Extern';",
                         20s))
      << body_text();

  // The same name twice: the second project is called as its folder is.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(click_button("body", "Neues Projekt"));
    ASSERT_TRUE(wait_until(R"(
      const d = document.querySelector('[data-testid="start-new-project"]');
      return !!d && d.open && document.activeElement === d.querySelector('input');
    )"))
        << body_text();
    auto typed = type_into("[data-testid=\"start-project-name\"]", "Herbst");
    ASSERT_TRUE(typed) << typed.error();
    auto pressed = press({std::string(kKeyControl), std::string(kKeyEnter)});
    ASSERT_TRUE(pressed) << pressed.error();
    ASSERT_TRUE(wait_until("return location.hash.startsWith('#/bibliothek?projekt=');", 15s)) << body_text();
    ASSERT_NO_FATAL_FAILURE(back_to_start());
  }
  ASSERT_TRUE(text_shown("Herbst (2) angelegt.")) << body_text();
  Json names;
  ASSERT_TRUE(wait_until("const n = (function(){" + std::string(kRowNames) + "})(); return n.length === 3 ? n : null;",
                         15s, &names))
      << body_text();
  std::vector<std::string> sorted = names.get<std::vector<std::string>>();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"Extern", "Herbst", "Herbst (2)"})) << names.dump();
  EXPECT_EQ(Json::parse(read_all(shared_ / "Projekte" / "Herbst" / "projekt.json")).value("name", ""), "Herbst");
  EXPECT_EQ(Json::parse(read_all(shared_ / "Projekte" / "Herbst (2)" / "projekt.json")).value("name", ""),
            "Herbst (2)");
  run_async(kPainted);
  screenshot("zweites-herbst");

  // A project in the projects folder is not offered for forgetting.
  ASSERT_NO_FATAL_FAILURE(click_css("[aria-label=\"Weitere Aktionen: Herbst (2)\"]"));
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkMenuItem) + "}).apply(null, " +
                         Json::array({"Im Ordner zeigen"}).dump() + ");"))
      << body_text();
  EXPECT_EQ(run("return [...document.querySelectorAll('[role=\"menuitem\"]')].some(x => x.textContent.trim() === "
                "'Aus der Liste entfernen');"),
            false);
  run_async(kPainted);
  screenshot("menue-im-projektordner");
  ASSERT_TRUE(press({std::string(kKeyEscape)}));
  ASSERT_TRUE(wait_until("return !document.querySelector('[role=\"menuitem\"]');")) << body_text();

  // The one from elsewhere is forgotten: off the list, its folder left alone.
  ASSERT_NO_FATAL_FAILURE(click_css("[aria-label=\"Weitere Aktionen: Extern\"]"));
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkMenuItem) + "}).apply(null, " +
                         Json::array({"Aus der Liste entfernen"}).dump() + ");"))
      << body_text();
  run_async(kPainted);
  screenshot("menue-von-anderswo");
  auto chosen = click("[data-e2e=\"item\"]");
  ASSERT_TRUE(chosen) << chosen.error();
  ASSERT_TRUE(wait_until("const n = (function(){" + std::string(kRowNames) + "})(); return n.length === 2;", 15s))
      << body_text();
  const Json listed = invoke("projects_list");
  ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
  for (const auto& p : listed["value"]) EXPECT_NE(p.value("id", ""), outside_id) << listed.dump();
  EXPECT_EQ(listed["value"].size(), 2u) << listed.dump();
  // The settings show the folder as below the home folder.
  std::string projects_dir = invoke("settings_get")["value"].value("projectsDir", "");
  if (projects_dir.starts_with("~/")) projects_dir = (dir_.path() / "home").string() + projects_dir.substr(1);
  const fs::path outside_dir = fs::path(projects_dir) / "Extern";
  EXPECT_TRUE(fs::is_regular_file(outside_dir / "projekt.json")) << outside_dir;
  run_async(kPainted);
  screenshot("vergessen");
}

// Without a shared folder a new project goes into the own projects folder:
// the dialog says so, the page stays on the start page and lists it, and the
// toast and the row show it in the file manager.
TEST_F(StartPage, AProjectMadeWithoutASharedFolderIsListedWhereItWasMade) {
  const std::string name = "Herbst-Drop 27 für den Laden am Markt, mit Motiven vom Nebelbank-Festival";
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(text_shown("Noch kein gemeinsamer Ordner", 20s)) << body_text();
  const std::string projects_view = invoke("settings_get")["value"].value("projectsDir", "");
  ASSERT_TRUE(projects_view.starts_with("~/")) << projects_view;
  const fs::path projects_dir = dir_.path() / "home" / projects_view.substr(2);

  ASSERT_NO_FATAL_FAILURE(click_button("body", "Neues Projekt"));
  Json where;
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="start-new-project"]');
    return d && d.open && document.activeElement === d.querySelector('input')
        ? d.querySelector('[data-testid="start-new-project-where"]')?.textContent : null;
  )",
                         15s, &where))
      << body_text();
  EXPECT_EQ(where, "Noch ist kein gemeinsamer Ordner gewählt: Der Ordner „<Name>“ entsteht in deinem Projektordner " +
                       projects_view + ".");
  auto typed = type_into("[data-testid=\"start-project-name\"]", name);
  ASSERT_TRUE(typed) << typed.error();
  run_async(kPainted);
  screenshot("eigener-ordner-dialog");
  ASSERT_TRUE(press({std::string(kKeyControl), std::string(kKeyEnter)}));

  // Made in the own projects folder; the page stays and lists it.
  ASSERT_TRUE(text_shown(name + " angelegt in deinem Projektordner " + projects_view + ".")) << body_text();
  EXPECT_TRUE(fs::is_regular_file(projects_dir / name / "projekt.json")) << projects_dir;
  Json row;
  ASSERT_TRUE(wait_until(R"(
    const row = document.querySelector('[data-testid="start-project-row"]');
    const n = row?.querySelector('.start-project-name');
    const head = document.querySelector('[aria-label="Projektordner"]');
    return n && head ? {name: n.textContent, title: n.title, cut: n.scrollWidth > n.clientWidth, head: head.textContent,
                        hash: location.hash} : null;
  )",
                         15s, &row))
      << body_text();
  EXPECT_EQ(row.value("name", ""), name) << row.dump();
  EXPECT_EQ(row.value("title", ""), name) << row.dump();
  EXPECT_TRUE(row.value("cut", false)) << row.dump();  // the tooltip is what shows the rest
  EXPECT_EQ(row.value("head", ""), projects_view) << row.dump();
  EXPECT_EQ(row.value("hash", ""), "#/start") << row.dump();
  EXPECT_EQ(body_text().find("Noch kein gemeinsamer Ordner"), std::string::npos) << body_text();
  EXPECT_TRUE(run(R"(return [...document.querySelectorAll('.start-folder button')].some(b => b.textContent === 'Ordner wählen');)") ==
              true)
      << body_text();
  run_async(kPainted);
  screenshot("eigener-ordner-gelistet");

  // The toast's action and the row show the folder in the file manager; the
  // action is drawn in the toast's own colour, not in that of its background.
  EXPECT_TRUE(run(R"(
    const t = [...document.querySelectorAll('[data-testid="toast"]')].find(x => x.textContent.includes('Projektordner'));
    const b = t && [...t.querySelectorAll('button')].find(x => x.textContent === 'Im Ordner zeigen');
    return !!b && getComputedStyle(b).color !== getComputedStyle(t).backgroundColor;
  )") == true);
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"toasts\"]", "Im Ordner zeigen"));
  for (int i = 0; i < 100 && lines_of(opened_).empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(lines_of(opened_).size(), 1u) << read_all(opened_);
  EXPECT_EQ(fs::path(lines_of(opened_)[0]), projects_dir / name) << read_all(opened_);
  ASSERT_TRUE(run(R"(
    const row = document.querySelector('[data-testid="start-project-row"]');
    row.focus();
    return document.activeElement === row;
  )") == true);
  ASSERT_TRUE(press({std::string(kKeyEnter)}));
  for (int i = 0; i < 100 && lines_of(opened_).size() < 2; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(lines_of(opened_).size(), 2u) << read_all(opened_);
  EXPECT_EQ(fs::path(lines_of(opened_)[1]), projects_dir / name) << read_all(opened_);
  EXPECT_EQ(run("return location.hash;"), "#/start");

  // No file manager on this system any more: the menu's "Im Ordner zeigen"
  // says what failed and why, in German, without the system's own words.
  fs::remove(dir_.path() / "bin" / "xdg-open");
  ASSERT_NO_FATAL_FAILURE(reveal_first_project());
  const std::string failed = "Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet.";
  ASSERT_TRUE(text_shown(failed)) << body_text();
  const std::string toasts = run(R"(return [...document.querySelectorAll('[data-testid="toast"]')]
      .map(t => t.innerText).join(' / ');)")
                                 .dump();
  EXPECT_EQ(toasts.find("Etwas ist schiefgelaufen"), std::string::npos) << toasts;
  EXPECT_EQ(toasts.find("xdg-open"), std::string::npos) << toasts;
  run_async(kPainted);
  screenshot("eigener-ordner-kein-dateimanager");

  // A shared folder is chosen: the project stays listed, under the folder it
  // lies in, not under the shared folder named in the head.
  ASSERT_NO_FATAL_FAILURE(click_button(".start-folder", "Ordner wählen"));
  ASSERT_TRUE(wait_until(R"(const d = document.querySelector('[data-testid="library-root-dialog"]'); return !!d && d.open;)",
                         20s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));
  Json listed;
  ASSERT_TRUE(wait_until(R"(
    const head = document.querySelector('.start-projects .start-panel-head [aria-label="Gemeinsamer Ordner"]');
    const grid = document.querySelector('[data-testid="start-projects"]');
    if (!head || !grid || !grid.querySelector('.start-project-group')) return null;
    const lines = [...grid.children].map(el => el.getAttribute('data-testid') === 'start-project-row'
        ? 'row:' + el.querySelector('.start-project-name').textContent : el.textContent);
    const group = grid.querySelector('.start-project-group span');
    return {head: head.textContent, lines,
            groupCut: group ? group.scrollWidth > group.clientWidth : null};
  )",
                         20s, &listed))
      << body_text();
  EXPECT_EQ(listed.value("head", ""), "~/Geteilt") << listed.dump();
  EXPECT_EQ(listed["lines"], Json::array({"Projekte in " + projects_view, "row:" + name})) << listed.dump();
  EXPECT_EQ(listed["groupCut"], false) << listed.dump();
  run_async(kPainted);
  screenshot("eigener-ordner-neben-geteiltem");
}

// Where the open template popover lies against the heading "Vorlagen": whether it covers it.
constexpr std::string_view kPopoverOverHeading = R"(
  const pop = document.querySelector('[data-testid="start-template-popover"]');
  const head = document.querySelector('.start-templates .start-panel-head h2');
  if (!pop || !head) return null;
  const a = pop.getBoundingClientRect(), b = head.getBoundingClientRect();
  if (!(a.width > 0 && a.height > 0)) return null;
  const covers = a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  return {covers, pop: [a.left, a.top, a.right, a.bottom], head: [b.left, b.top, b.right, b.bottom]};
)";

// A template tile clicked before there is a project: its popover asks for one
// (without covering the heading), and once the project is made the template's
// document is made in it and opened. At 110 % the popover keeps clear of the
// heading too; a project whose folder was deleted after the list was loaded
// says so when it is to be shown in the file manager.
TEST_F(StartPage, ATemplateTileLeadsToItsDocumentOnceTheProjectItAskedForIsMade) {
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(text_shown("Noch kein gemeinsamer Ordner", 20s)) << body_text();
  const std::string projects_view = invoke("settings_get")["value"].value("projectsDir", "");
  ASSERT_TRUE(projects_view.starts_with("~/")) << projects_view;
  const fs::path projects_dir = dir_.path() / "home" / projects_view.substr(2);

  ASSERT_NO_FATAL_FAILURE(
      click_css("[data-testid=\"start-template-tile\"][data-template-id=\"builtin:social-post\"]"));
  ASSERT_TRUE(text_shown("Lege zuerst ein Projekt an.")) << body_text();
  Json place;
  ASSERT_TRUE(wait_until(kPopoverOverHeading, 10s, &place)) << body_text();
  EXPECT_FALSE(place.value("covers", true)) << place.dump();
  run_async(kPainted);
  screenshot("vorlage-ohne-projekt");

  ASSERT_NO_FATAL_FAILURE(open_new_project("[data-testid=\"start-template-popover\"]", "Neues Projekt anlegen …"));
  auto typed = type_into("[data-testid=\"start-project-name\"]", "Herbst");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(press({std::string(kKeyControl), std::string(kKeyEnter)}));
  // The social document of the template, made in the new project and open in its editor.
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/social?');", 20s)) << body_text();
  EXPECT_NE(run("return decodeURIComponent(location.hash);").get<std::string>().find("datei=Social/herbst_instagram-post.social.json"),
            std::string::npos)
      << run("return location.hash;").dump();
  EXPECT_TRUE(fs::is_regular_file(projects_dir / "Herbst" / "Social" / "herbst_instagram-post.social.json")) << projects_dir;
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"social-text-titel\"]');", 20s)) << body_text();
  run_async(kPainted);
  screenshot("vorlage-dokument-nach-projekt");

  // With the project, the popover is the form; it leaves the heading readable, at 110 % and at 100 %.
  for (const int zoom : {110, 100}) {
    SCOPED_TRACE(zoom);
    const Json set = invoke("settings_update", Json{{"req", {{"ui", {{"zoomPercent", zoom}}}}}});
    ASSERT_TRUE(set.value("ok", false)) << set.dump();
    run("window.__veltroBeforeReload = true; location.hash = '#/start'; setTimeout(() => location.reload(), 0); return true;");
    ASSERT_TRUE(wait_until(R"(return !window.__veltroBeforeReload && document.readyState === 'complete' &&
        !!document.querySelector('[data-testid="start-project-row"]');)",
                           30s))
        << body_text();
    // The driver misplaces its pointer under the app zoom: the tile is clicked from the page.
    ASSERT_TRUE(run(R"(
      const tile = document.querySelector('[data-testid="start-template-tile"][data-template-id="builtin:social-post"]');
      tile.scrollIntoView({block: 'center'});
      tile.click();
      return true;
    )") == true);
    ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"start-template-file-name\"]');", 10s))
        << body_text();
    ASSERT_TRUE(wait_until(kPopoverOverHeading, 10s, &place)) << body_text();
    EXPECT_FALSE(place.value("covers", true)) << place.dump();
    run_async(kPainted);
    screenshot("vorlage-formular-" + std::to_string(zoom));
    ASSERT_TRUE(press({std::string(kKeyEscape)}));
    ASSERT_TRUE(wait_until("return !document.querySelector('[data-testid=\"start-template-popover\"]');", 10s));
  }

  // The folder goes while the list stands: the reason comes from the answer.
  fs::remove_all(projects_dir / "Herbst");
  ASSERT_NO_FATAL_FAILURE(reveal_first_project());
  ASSERT_TRUE(text_shown("Der Ordner ließ sich nicht öffnen. Den Ordner des Projekts gibt es nicht mehr.")) << body_text();
  EXPECT_FALSE(fs::exists(opened_)) << read_all(opened_);
  run_async(kPainted);
  screenshot("ordner-geloescht");
}

// A project of the shared folder whose folder was deleted outside the
// application: its row says so where it stands, not under the heading of the
// projects that lie elsewhere, and tells of no collection or files.
TEST_F(StartPage, AProjectWhoseFolderWasDeletedIsSaidToBeMissingWhereItStands) {
  const Json candidate = invoke("library_choose_root");
  ASSERT_TRUE(candidate.value("ok", false)) << candidate.dump();
  const Json used = invoke("library_use_root",
                           Json{{"req", {{"candidateId", candidate["value"]["candidateId"]}, {"initialize", true}}}});
  ASSERT_TRUE(used.value("ok", false)) << used.dump();
  for (const char* name : {"Bleibt", "Weg"}) {
    const Json made = invoke("project_create", Json{{"req", {{"name", name}}}});
    ASSERT_TRUE(made.value("ok", false)) << made.dump();
  }
  fs::remove_all(shared_ / "Projekte" / "Weg");
  const Json listed = invoke("projects_list");
  ASSERT_TRUE(listed.value("ok", false)) << listed.dump();
  bool gone_listed = false;
  for (const auto& p : listed["value"]) {
    if (p.value("name", "") == "Weg") gone_listed = p.value("missing", false);
  }
  ASSERT_TRUE(gone_listed) << listed.dump();

  for (const int zoom : {100, 110}) {
    SCOPED_TRACE(zoom);
    const Json set = invoke("settings_update", Json{{"req", {{"ui", {{"zoomPercent", zoom}}}}}});
    ASSERT_TRUE(set.value("ok", false)) << set.dump();
    run("window.__veltroBeforeReload = true; location.hash = '#/start'; setTimeout(() => location.reload(), 0); return true;");
    Json shown;
    ASSERT_TRUE(wait_until(R"(
      if (window.__veltroBeforeReload || document.readyState !== 'complete') return null;
      const grid = document.querySelector('[data-testid="start-projects"]');
      if (!grid || grid.querySelectorAll('[data-testid="start-project-row"]').length !== 2) return null;
      const row = [...grid.querySelectorAll('[data-testid="start-project-row"]')]
          .find(r => r.querySelector('.start-project-name').textContent === 'Weg');
      const line = row.querySelector('[data-testid="start-project-missing"]');
      const box = line ? line.getBoundingClientRect() : null;
      const cell = row.querySelector('.start-project-main').getBoundingClientRect();
      return {headings: [...grid.querySelectorAll('.start-project-group')].map(g => g.textContent),
              row: row.innerText, line: line ? line.textContent : null,
              inside: !!box && box.left >= cell.left - 0.5 && box.right <= cell.right + 0.5};
    )",
                           30s, &shown))
        << body_text();
    EXPECT_EQ(shown["headings"], Json::array()) << shown.dump();
    EXPECT_EQ(shown.value("line", ""), "Ordner fehlt: ~/Geteilt/Projekte/Weg") << shown.dump();
    EXPECT_TRUE(shown.value("inside", false)) << shown.dump();
    const std::string row = shown.value("row", "");
    EXPECT_EQ(row.find("ohne Kollektion"), std::string::npos) << row;
    EXPECT_EQ(row.find("0 Dateien"), std::string::npos) << row;
    run_async(kPainted);
    screenshot("projekt-ordner-fehlt-" + std::to_string(zoom));
  }
  const Json reset = invoke("settings_update", Json{{"req", {{"ui", {{"zoomPercent", 100}}}}}});
  EXPECT_TRUE(reset.value("ok", false)) << reset.dump();
}

// A shared folder away at start: a retry that finds it still away says so in a
// toast, and once the folder is back and read, that toast is gone.
TEST_F(StartPage, TheToastAboutAnUnreachableFolderGoesOnceTheFolderIsBack) {
  const Json candidate = invoke("library_choose_root");
  ASSERT_TRUE(candidate.value("ok", false) && candidate["value"].is_object()) << candidate.dump();
  const Json used = invoke("library_use_root", Json{{"req", {{"candidateId", candidate["value"]["candidateId"]},
                                                              {"initialize", true}}}});
  ASSERT_TRUE(used.value("ok", false)) << used.dump();
  const fs::path away = shared_.parent_path() / "Geteilt-weg";
  fs::rename(shared_, away);
  ASSERT_NO_FATAL_FAILURE(restart_app());
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(text_shown("~/Geteilt ist gerade nicht erreichbar (Laufwerk getrennt?).", 20s)) << body_text();

  const std::string toasts =
      "[...document.querySelectorAll('[data-testid=\"toast\"]')].map(t => t.textContent).join(' | ')";
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Erneut versuchen"));
  ASSERT_TRUE(wait_until("return " + toasts + ".includes('~/Geteilt ist noch nicht erreichbar.');", 15s))
      << run("return " + toasts + ";").dump();

  fs::rename(away, shared_);
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Erneut versuchen"));
  ASSERT_TRUE(text_shown("In ~/Geteilt gibt es noch kein Projekt.", 20s)) << body_text();
  EXPECT_TRUE(wait_until("return !" + toasts + ".includes('noch nicht erreichbar');", 15s))
      << run("return " + toasts + ";").dump();
  run_async(kPainted);
  screenshot("ordner-wieder-da");
}

}  // namespace
}  // namespace veltro::e2e
