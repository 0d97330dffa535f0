// The library page in the real window: a folder chosen through the (scripted)
// folder dialog is initialised and read, files come in by the import command
// (a drop on the page itself copies nothing), the list is filtered and searched, one file's metadata and
// two files' tags are edited, the collections are replaced, and a file put
// into the folder from outside shows up once the watcher has settled. Files
// named .png that are no readable picture are marked as such, opening one
// without a program says what was tried, the single keys follow their
// setting, and a folder that is away at start is shown as unreachable until
// a retry finds it back, as is one that goes away while the program runs.
// CMYK pictures, which the preview does not draw, say so and keep their way
// to the print check, but say why they cannot be cut out; pictures of a kind
// the decoders do not read have no preview here rather than being called
// damaged. Two colleagues' windows on one folder keep each other's metadata.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "core/file_text.hpp"
#include "core/library/mount_points.hpp"
#include "core/printcheck/image_writers.hpp"
#include "png_pixels.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kKeyShift = "\xEE\x80\x88";       // U+E008
constexpr std::string_view kKeyArrowRight = "\xEE\x80\x94";  // U+E014

// A 4 × 3 pixel PNG.
constexpr char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x03\x08\x02\x00"
    "\x00\x00\x3b\x96\x39\x91\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\x38\xe0\xa0\x00\x47\x0c\x38\x39\x00\x0e"
    "\xf6\x0d\x81\xd6\x58\x9e\x4f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string png_bytes() { return std::string(kPng, sizeof kPng - 1); }

// A PNG whose header says 1200 × 1200 and whose picture data break off.
constexpr char kBrokenPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x04\xb0\x00\x00\x04\xb0\x08\x02\x00"
    "\x00\x00\x64\x43\x24\x98\x00\x00\x01\x90\x49\x44\x41\x54\x78\x9c\x00\x01";

// Whether the count line above the file area reads `text`.
std::string count_is(std::string_view text) {
  return "const el = document.querySelector('[data-testid=\"library-count\"]');"
         "return !!el && el.textContent.trim() === '" +
         std::string(text) + "';";
}

// Marks the grid cell of `name` for a real click and answers whether it was found.
constexpr std::string_view kMarkCell = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const cell = [...document.querySelectorAll('[data-testid="library-cell"]')]
      .find(c => c.querySelector('.library-name')?.getAttribute('title') === arguments[0]);
  if (cell) cell.setAttribute('data-e2e', 'cell');
  return !!cell;
)";

// Marks the checkbox of the filter column whose label starts with `label`.
constexpr std::string_view kMarkFilter = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const box = [...document.querySelectorAll('[data-testid="library-filters"] label.checkbox')]
      .find(l => l.querySelector('.library-filter-label')?.textContent.trim() === arguments[0]);
  if (box) box.setAttribute('data-e2e', 'filter');
  return !!box;
)";

// A script that holds once the grid shows exactly `marks`: each cell's name
// and what it shows ("Bild" for a drawn preview, else its mark), sorted and
// joined by commas.
std::string grid_shows(std::string_view marks) {
  constexpr std::string_view kCellMarks = R"(
    const cells = [...document.querySelectorAll('[data-testid="library-cell"]')];
    const state = cells.map(c => c.querySelector('.library-name').getAttribute('title') + ':' +
        (c.querySelector('[data-testid="library-unreadable"]')?.textContent ??
         c.querySelector('[data-testid="library-no-preview"]')?.textContent ??
         (c.querySelector('img')?.naturalWidth > 0 ? 'Bild' : 'offen'))).sort().join(',');
    return state === arguments[0] && state;
  )";
  return "return (function(){" + std::string(kCellMarks) + "}).apply(null, " + Json::array({marks}).dump() + ");";
}

class Library : public AppFixture {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    const fs::path root = dir_.path();
    shared_ = root / "home" / "Geteilt";
    sources_ = root / "quelle";
    write_file(shared_ / "Motive" / "vorhanden.png", png_bytes());
    write_file(sources_ / "plakat.png", png_bytes());
    write_file(sources_ / "logo.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"/>)");
    write_file(sources_ / "notiz.txt", "Entwurf für den Herbst\n");
    // The folder dialog answers with the shared folder.
    std::ofstream(root / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
    (void)env;
  }

  void click_button(std::string_view scope, std::string_view label) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkButton) + "}).apply(null, " +
                               Json::array({scope, label}).dump() + ");",
                           10s, &last))
        << label << ": " << last.dump();
    auto clicked = click("[data-e2e=\"button\"]");
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
  }

  // The same through the element's own click: under the page's zoom
  // WebDriver calls some buttons not interactable.
  void press_button(std::string_view scope, std::string_view label) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkButton) + "}).apply(null, " +
                               Json::array({scope, label}).dump() + ");",
                           10s, &last))
        << label << ": " << last.dump();
    run("document.querySelector('[data-e2e=\"button\"]').click(); return true;");
  }

  void click_cell(std::string_view name) {
    Json last;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkCell) + "}).apply(null, " +
                               Json::array({name}).dump() + ");",
                           10s, &last))
        << name;
    auto clicked = click("[data-e2e=\"cell\"]");
    ASSERT_TRUE(clicked) << name << ": " << clicked.error();
  }

  // Closes every toast with its own button, as a user would.
  void close_toasts() {
    while (run(R"(
      for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
      const close = document.querySelector('[data-testid="toast"] button[aria-label="Schließen"]');
      if (close) close.setAttribute('data-e2e', 'close');
      return !!close;
    )") == true) {
      auto closed = click("[data-e2e=\"close\"]");
      ASSERT_TRUE(closed) << closed.error();
    }
  }

  void toggle_filter(std::string_view label) {
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kMarkFilter) + "}).apply(null, " +
                           Json::array({label}).dump() + ");"))
        << label;
    auto clicked = click("[data-e2e=\"filter\"]");
    ASSERT_TRUE(clicked) << label << ": " << clicked.error();
  }

  // Drops files on the window the way the shell reports a real drop.
  void drop(const std::vector<fs::path>& files) {
    std::string uris;
    for (const auto& f : files) uris += "file://" + f.string() + "\r\n";
    const Json answer = invoke("__e2e_drop_files", Json{{"uriList", uris}});
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
  }

  Json query(const Json& req) {
    const Json answer = invoke("library_query", Json{{"req", req}});
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    return answer.value("value", Json::object());
  }

  // Chooses the shared folder through the dialog and waits until its files are read.
  void choose_shared_folder(std::string_view count) {
    ASSERT_NO_FATAL_FAILURE(pick_shared_folder());
    Json last;
    ASSERT_TRUE(wait_until(count_is(count), 20s, &last)) << last.dump();
  }

  // Chooses the shared folder through the dialog.
  void pick_shared_folder() {
    ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
    // The start page has a button of that name too: wait for the library to replace it.
    ASSERT_TRUE(wait_until("return document.title.startsWith('Bibliothek');", 10s));
    ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
    ASSERT_TRUE(wait_until(R"(const d = document.querySelector('[data-testid="library-root-dialog"]'); return d && d.open;)",
                           20s));
    click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen");
  }

  // Clicks the first cell and takes the one after it (Shift and `key`) into
  // the selection, until the bar of the multi-selection shows.
  void select_first_two(std::string_view key) {
    ASSERT_TRUE(run(R"(
      const first = document.querySelector('[data-testid="library-cell"][data-cell-index="0"]');
      first.setAttribute('data-e2e', 'cell');
      return true;
    )") == true);
    auto first_click = click("[data-e2e=\"cell\"]");
    ASSERT_TRUE(first_click) << first_click.error();
    auto pressed = press({std::string(kKeyShift), std::string(key)});
    ASSERT_TRUE(pressed) << pressed.error();
    ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="library-multi"]');)", 10s))
        << body_text();
  }

  // Selects the first cell and the one after it and adds the tags of `text`
  // to both through "Tags setzen"; `shot` names a screenshot of the filled dialog.
  void tag_first_two(std::string_view text, std::string_view shot = {}) {
    ASSERT_NO_FATAL_FAILURE(select_first_two(kKeyArrowRight));
    Json last;
    ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-multi\"]", "Tags setzen"));
    ASSERT_TRUE(wait_until(R"(
      const d = document.querySelector('[data-testid="library-bulk-tags"]');
      return !!d && d.open;
    )"));
    auto typed = type_into("[data-testid=\"library-bulk-input\"]", text);
    ASSERT_TRUE(typed) << typed.error();
    if (!shot.empty()) screenshot(shot);
    ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-bulk-tags\"]", "Hinzufügen"));
    ASSERT_TRUE(wait_until(R"(return document.body.textContent.includes('Gespeichert für 2 Dateien');)", 10s, &last))
        << last.dump();
  }

  std::string body_text() { return run("return document.body.innerText;").dump(); }

  // On the start page, "Neues Projekt" › `name` while the shared folder is
  // out of reach: the dialog says so and that nothing was made.
  void new_project_is_refused(std::string_view name) {
    ASSERT_NO_FATAL_FAILURE(click_button("body", "Neues Projekt"));
    ASSERT_TRUE(wait_until(R"(
      const d = document.querySelector('[data-testid="start-new-project"]');
      return !!d && d.open && document.activeElement === d.querySelector('input');
    )"))
        << body_text();
    auto typed = type_into("[data-testid=\"start-project-name\"]", name);
    ASSERT_TRUE(typed) << typed.error();
    ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"start-new-project\"]", "Projekt anlegen"));
    ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="start-new-project"]')?.innerText.includes(
        'Der gemeinsame Ordner ist gerade nicht erreichbar (Laufwerk getrennt?). Es wurde nichts angelegt.');)",
                           15s))
        << body_text();
  }

  // Fonts ready and two frames painted, so that the screenshot shows what was rendered.
  void shot(std::string_view name) {
    run_async(R"(const done = arguments[arguments.length - 1];
        document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))))");
    screenshot(name);
  }

  fs::path shared_;
  fs::path sources_;
};

TEST_F(Library, ChoosesAFolderImportsFiltersEditsAndFollowsTheFolder) {
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  // The start page says the same about a missing folder: wait for the library page itself.
  ASSERT_TRUE(wait_until(R"(return document.title.startsWith('Bibliothek') &&
                                 document.body.textContent.includes('Noch kein gemeinsamer Ordner');)"));
  screenshot("01-ohne-ordner");

  // Choosing: the dialog shows what the folder holds.
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
  Json dialog;
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="library-root-dialog"]');
    return d && d.open ? d.textContent : null;
  )",
                         20s, &dialog))
      << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find("Geteilt"), std::string::npos) << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find("1 Datei ·"), std::string::npos) << dialog.dump();
  EXPECT_NE(dialog.get<std::string>().find("Veltro-Struktur anlegen"), std::string::npos) << dialog.dump();
  screenshot("02-ordner-gefunden");
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));

  // Initialised and read: the structure is on disk and the file is listed.
  Json last;
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump();
  EXPECT_TRUE(fs::is_regular_file(shared_ / ".veltro" / "library.json"));
  EXPECT_TRUE(fs::is_regular_file(shared_ / "LIESMICH.txt"));
  EXPECT_TRUE(fs::is_directory(shared_ / "Schriften"));
  screenshot("03-eingelesen");

  // Two files by the import command, with handles from a drop seen elsewhere.
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(wait_until("return location.hash === '#/start';"));
  ASSERT_TRUE(run(R"(
    window.__e2eHandles = [];
    window.__veltro.listen('files:dropped', p => window.__e2eHandles.push(...p.handles.map(h => h.id)));
    return true;
  )") == true);
  ASSERT_NO_FATAL_FAILURE(drop({sources_ / "plakat.png", sources_ / "logo.svg"}));
  ASSERT_TRUE(wait_until("return window.__e2eHandles.length === 2;"));
  const Json handles = run("return window.__e2eHandles;");
  const Json imported = invoke("library_import", Json{{"req", {{"handleIds", handles}}}});
  ASSERT_TRUE(imported.value("ok", false)) << imported.dump();
  ASSERT_EQ(imported["value"].size(), 2u) << imported.dump();
  EXPECT_EQ(imported["value"][0].value("relPath", ""), "Motive/plakat.png");
  EXPECT_EQ(imported["value"][1].value("relPath", ""), "Motive/logo.svg");

  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(count_is("3 von 3 Dateien"), 15s, &last)) << last.dump();

  // A file dropped on the library page is not copied into the folder: the page
  // takes no drops, the next page that does (the print check) gets it.
  ASSERT_TRUE(run(R"(
    window.__e2eDrops = 0;
    window.__veltro.listen('files:dropped', () => window.__e2eDrops++);
    return true;
  )") == true);
  ASSERT_NO_FATAL_FAILURE(drop({sources_ / "plakat.png"}));
  ASSERT_TRUE(wait_until("return window.__e2eDrops === 1;"));
  auto to_print = click("[data-testid=\"rail-print\"]");
  ASSERT_TRUE(to_print) << to_print.error();
  ASSERT_TRUE(wait_until(R"(return document.title.startsWith('Druck') &&
                                 document.querySelector('[data-testid="file-chip-name"]')?.textContent === 'plakat.png';)",
                         30s, &last))
      << run("return document.body.innerText;").dump();
  screenshot("04a-druck-mit-ablage");
  int copies = 0;
  for (const auto& f : fs::directory_iterator(shared_ / "Motive")) {
    if (f.path().filename().string().starts_with("plakat")) ++copies;
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(query(Json::object()).value("total", 0), 3);
  EXPECT_EQ(run("return document.body.textContent.includes('in die Bibliothek übernommen');"), false);
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(count_is("3 von 3 Dateien"), 15s, &last)) << last.dump();
  screenshot("04b-nichts-uebernommen");

  // Filter by kind, then search.
  ASSERT_NO_FATAL_FAILURE(toggle_filter("Vektor"));
  ASSERT_TRUE(wait_until(count_is("1 von 3 Dateien"), 10s, &last)) << last.dump();
  EXPECT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('[data-testid="library-cell"] .library-name')]
        .map(n => n.getAttribute('title')).join() === 'logo.svg';
  )"));
  screenshot("05-gefiltert");
  ASSERT_NO_FATAL_FAILURE(click_button(".library-chips", "Alle Filter lösen"));
  ASSERT_TRUE(wait_until(count_is("3 von 3 Dateien"), 10s, &last)) << last.dump();
  auto typed = type_into("[data-testid=\"library-search\"]", "vorhanden");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(wait_until(count_is("1 von 3 Dateien"), 10s, &last)) << last.dump();
  EXPECT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('[data-testid="library-cell"] .library-name')]
        .map(n => n.getAttribute('title')).join() === 'vorhanden.png';
  )"));
  screenshot("06-gesucht");
  // The search alone has no chip: clear it through the field.
  ASSERT_TRUE(run(R"(
    const input = document.querySelector('[data-testid="library-search"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(input, '');
    input.dispatchEvent(new Event('input', {bubbles: true}));
    return true;
  )") == true);
  ASSERT_TRUE(wait_until(count_is("3 von 3 Dateien"), 10s, &last)) << last.dump();

  // One file's metadata in the inspector: a tag and the status.
  ASSERT_NO_FATAL_FAILURE(click_cell("plakat.png"));
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="library-inspector"]');)"));
  typed = type_into("[data-testid=\"library-tag-input\"]", std::string("Sommer") + std::string(kKeyEnter));
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(run(R"(
    const selects = document.querySelectorAll('[data-testid="library-inspector"] select');
    const status = selects[1];
    const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
    set.call(status, 'approved');
    status.dispatchEvent(new Event('change', {bubbles: true}));
    return true;
  )") == true);
  ASSERT_TRUE(wait_until(R"(
    const chips = [...document.querySelectorAll('[data-testid="library-inspector"] .chip-list .chip')];
    return chips.map(c => c.textContent.trim()).includes('sommer');
  )",
                         10s, &last))
      << last.dump();
  screenshot("07-inspektor");
  Json page = query({{"text", "plakat"}});
  ASSERT_EQ(page.value("total", 0), 1) << page.dump();
  EXPECT_EQ(page["entries"][0]["meta"]["tags"], Json::array({"sommer"})) << page.dump();
  EXPECT_EQ(page["entries"][0]["meta"]["status"], "approved") << page.dump();

  // Two files' tags in one go: the first cell and the one after it.
  ASSERT_NO_FATAL_FAILURE(tag_first_two("Kampagne, herbst", "08-tags-setzen"));
  page = query({{"tags", Json::array({"kampagne", "herbst"})}});
  EXPECT_EQ(page.value("total", 0), 2) << page.dump();
  screenshot("09-mehrere");

  // The collections replaced: the filter column follows.
  const Json collections = invoke(
      "library_set_collections",
      Json{{"req", {{"collections", Json::array({{{"id", "herbst-2026"}, {"name", "Herbst 2026"}, {"hex", "#B05A2A"}},
                                                 {{"id", "shop"}, {"name", "Shop"}, {"hex", "#1f6f5c"}}})}}}});
  ASSERT_TRUE(collections.value("ok", false)) << collections.dump();
  ASSERT_TRUE(wait_until(R"(
    const names = [...document.querySelectorAll('[data-testid="library-filters"] .library-filter-label')]
        .map(n => n.textContent.trim());
    return names.includes('Herbst 2026') && names.includes('Shop') && !names.includes('Studio');
  )",
                         10s, &last))
      << last.dump();
  std::ifstream library_file(shared_ / ".veltro" / "library.json");
  const std::string library_text((std::istreambuf_iterator<char>(library_file)), std::istreambuf_iterator<char>());
  EXPECT_NE(library_text.find("herbst-2026"), std::string::npos) << library_text;
  screenshot("10-kollektionen");

  // A file put into the folder from outside appears after the quiet second.
  write_file(shared_ / "Motive" / "von-aussen.png", png_bytes());
  ASSERT_TRUE(wait_until(count_is("4 von 4 Dateien"), 20s, &last)) << last.dump();
  EXPECT_TRUE(wait_until(R"(
    return [...document.querySelectorAll('[data-testid="library-cell"] .library-name')]
        .some(n => n.getAttribute('title') === 'von-aussen.png');
  )"));
  screenshot("11-von-aussen");

  // The same file overwritten from outside with another picture: the grid's
  // thumbnail follows once the watcher has settled, without selecting it.
  constexpr std::string_view kOutsideThumb = R"(
    const cell = [...document.querySelectorAll('[data-testid="library-cell"]')]
        .find(c => c.querySelector('.library-name')?.getAttribute('title') === 'von-aussen.png');
    const img = cell?.querySelector('img');
    return !!img && img.complete && img.naturalWidth === arguments[0] && img.naturalHeight === arguments[1];
  )";
  ASSERT_TRUE(wait_until("return (function(){" + std::string(kOutsideThumb) + "}).apply(null, [4, 3]);", 20s))
      << body_text();
  test::write_rgba_png(shared_ / "Motive" / "von-aussen.png", 40, 30,
                       std::vector<std::uint8_t>(std::size_t{40} * 30 * 4, 0x80));
  EXPECT_TRUE(wait_until("return (function(){" + std::string(kOutsideThumb) + "}).apply(null, [40, 30]);", 30s))
      << body_text();
  screenshot("12-von-aussen-ueberschrieben");
}

// Two pictures in the shared folder, large enough to be seen in the quick view.
class LibraryQuickView : public Library {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    const Rgba wide = plain_picture(640, 400, 0xB0, 0x5A, 0x2A);
    const Rgba tall = plain_picture(400, 640, 0x1F, 0x6F, 0x5C);
    ASSERT_TRUE(write_png(shared_ / "Motive" / "vorhanden.png", wide.width, wide.height, PNG_FORMAT_RGBA, wide.px));
    ASSERT_TRUE(write_png(shared_ / "Motive" / "zweites.png", tall.width, tall.height, PNG_FORMAT_RGBA, tall.px));
  }
};

TEST_F(LibraryQuickView, SpaceOpensTheQuickViewArrowsStepAndEscapeCloses) {
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return document.title.startsWith('Bibliothek') &&
                                 document.body.textContent.includes('Noch kein gemeinsamer Ordner');)"));
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));
  Json last;
  ASSERT_TRUE(wait_until(count_is("2 von 2 Dateien"), 20s, &last)) << last.dump();
  const Json order = run(R"(
    return [...document.querySelectorAll('[data-testid="library-cell"] .library-name')].map(n => n.getAttribute('title'));
  )");
  ASSERT_EQ(order.size(), 2u) << order.dump();
  const std::string first = order[0].get<std::string>();
  const std::string second = order[1].get<std::string>();

  // The open view's title as it is drawn (the file name as written) and whether its picture is drawn.
  const std::string quick = R"(
    const d = document.querySelector('[data-testid="library-quick"]');
    if (!d || !d.open) return null;
    const img = d.querySelector('img');
    return {title: d.querySelector('h2')?.innerText.trim() ?? '',
            picture: !!img && img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().width > 100};
  )";
  const auto shows = [&](const std::string& name) {
    return "const q = (function(){" + quick + "})(); return !!q && q.picture && q.title === " + Json(name).dump() + ";";
  };
  ASSERT_NO_FATAL_FAILURE(click_cell(first));
  auto pressed = press({" "});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(wait_until(shows(first), 10s, &last)) << last.dump();
  shot("schnellansicht");

  // The arrows step through the files inside the open view.
  pressed = press({std::string(kKeyArrowRight)});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until(shows(second), 10s, &last)) << last.dump();
  shot("schnellansicht-weiter");

  pressed = press({std::string(kKeyEscape)});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="library-quick"]');
    return !d || !d.open;
  )"));
}

// Sound pictures that the decoders do not read, and a CMYK picture, which the
// cut-out cannot take.
class LibraryPictureKinds : public Library {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    test::write_tiff(shared_ / "Motive" / "scan.tif",
                     test::TiffSpec{.width = 300, .height = 200, .photometric = 6});  // YCbCr
    // The frame header of a JPEG with two components.
    write_file(shared_ / "Motive" / "zwei.jpg",
               std::string("\xFF\xD8\xFF\xC0\x00\x0E\x08\x00\x10\x00\x10\x02\x01\x11\x00\x02\x11\x00\xFF\xDA", 20));
    test::write_jpeg(shared_ / "Motive" / "druck.jpg", test::JpegSpec{.width = 600, .height = 400, .components = 4});
  }

  // The inspector once it shows `name`: its text and its buttons.
  static constexpr std::string_view kInspected = R"(
    const i = document.querySelector('[data-testid="library-inspector"]');
    if (!i || i.querySelector('h3')?.textContent !== arguments[0]) return false;
    return {text: i.innerText, buttons: [...i.querySelectorAll('button')].map(b => b.innerText.trim())};
  )";

  // The inspector of `name` once it is shown: its text and its buttons.
  Json inspect(std::string_view name) {
    click_cell(name);
    Json last;
    EXPECT_TRUE(wait_until("return (function(){" + std::string(kInspected) + "}).apply(null, " +
                               Json::array({name}).dump() + ");",
                           10s, &last))
        << name << ": " << last.dump();
    return last;
  }
};

bool has_button(const Json& inspected, std::string_view label) {
  const Json& buttons = inspected["buttons"];
  return std::find(buttons.begin(), buttons.end(), Json(label)) != buttons.end();
}

TEST_F(LibraryPictureKinds, UnsupportedKindsHaveNoPreviewAndACmykPictureSaysWhyItCannotBeCutOut) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("4 von 4 Dateien"));
  Json marks;
  ASSERT_TRUE(wait_until(grid_shows("druck.jpg:CMYK – keine Vorschau,scan.tif:Bildart ohne Vorschau,"
                                    "vorhanden.png:Bild,zwei.jpg:Bildart ohne Vorschau"),
                         20s, &marks))
      << marks.dump();
  shot("bildarten-01-raster");

  for (const char* name : {"scan.tif", "zwei.jpg"}) {
    SCOPED_TRACE(name);
    const Json unsupported = inspect(name);
    ASSERT_TRUE(unsupported.is_object()) << unsupported.dump();
    const std::string text = unsupported["text"].get<std::string>();
    EXPECT_NE(text.find("Keine Vorschau für diese Bildart"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nicht lesbar"), std::string::npos) << text;
    EXPECT_EQ(text.find("beschädigt"), std::string::npos) << text;
    for (const char* gone : {"Im Druck prüfen", "Mockup erzeugen", "Freistellen"}) {
      EXPECT_FALSE(has_button(unsupported, gone)) << gone << unsupported.dump();
    }
    if (std::string_view(name) == "scan.tif") shot("bildarten-02-inspektor-ycbcr");
  }

  // The folder's toast covers the foot of the inspector: closed as a user would.
  ASSERT_NO_FATAL_FAILURE(close_toasts());
  const Json cmyk = inspect("druck.jpg");
  ASSERT_TRUE(cmyk.is_object()) << cmyk.dump();
  const std::string text = cmyk["text"].get<std::string>();
  EXPECT_NE(text.find("Freistellen geht nur mit RGB-Bildern. Wandle das Bild in einem Bildprogramm in RGB um."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("600 × 400 px"), std::string::npos) << text;
  EXPECT_TRUE(has_button(cmyk, "Im Druck prüfen")) << cmyk.dump();
  EXPECT_FALSE(has_button(cmyk, "Freistellen")) << cmyk.dump();
  run(R"(document.querySelector('[data-testid="library-cutout-cmyk"]').scrollIntoView({block: 'center'}); return true;)");
  shot("bildarten-03-inspektor-cmyk");
}

// Files that only look like pictures, a system without file manager or
// opener (the test's own PATH holds nothing), and the single-key switch.
class LibraryFiles : public Library {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    write_file(shared_ / "Motive" / "kaputt.png", std::string(kBrokenPng, sizeof kBrokenPng - 1));
    write_file(shared_ / "Motive" / "leer.png", "");
    write_file(shared_ / "Motive" / "notiz.png", "Kein Bild, nur ein Einkaufszettel.\n");
    // A square picture, a circle touching all four edges.
    std::vector<std::uint8_t> circle;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 240; ++x) {
        const double dx = x + 0.5 - 120, dy = y + 0.5 - 120;
        const std::uint8_t v = dx * dx + dy * dy <= 120.0 * 120.0 ? 40 : 250;
        circle.insert(circle.end(), {v, v, v, 255});
      }
    }
    test::write_rgba_png(shared_ / "Motive" / "quadrat.png", 240, 240, circle);
    // Everyday print files: sound pictures in CMYK.
    test::write_jpeg(shared_ / "Motive" / "druck.jpg", test::JpegSpec{.width = 600, .height = 400, .components = 4});
    test::write_tiff(shared_ / "Motive" / "druck.tif",
                     test::TiffSpec{.width = 300, .height = 200, .photometric = 5, .spp = 4});
    fs::create_directories(dir_.path() / "bin");
    env["PATH"] = (dir_.path() / "bin").string();
  }

  // Turns the single keys on or off where a user does it, then comes back to the library.
  void switch_single_keys(bool on) {
    ASSERT_TRUE(run("location.hash = '#/einstellungen/kuerzel'; return true;") == true);
    constexpr std::string_view kBox = R"(
      const label = [...document.querySelectorAll('.settings-content label.checkbox')]
          .find(l => l.textContent.includes('Einzeltasten'));
      if (label) label.setAttribute('data-e2e', 'single');
      return !!label && label.querySelector('input').checked;
    )";
    Json checked;
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kBox) + "})() !== undefined && "
                           "!!document.querySelector('[data-e2e=\"single\"]');",
                           10s));
    checked = run("return (function(){" + std::string(kBox) + "})();");
    if (checked.get<bool>() != on) {
      auto clicked = click("[data-e2e=\"single\"]");
      ASSERT_TRUE(clicked) << clicked.error();
    }
    ASSERT_TRUE(wait_until("return (function(){" + std::string(kBox) + "})() === " + (on ? "true" : "false") + ";"));
    ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
    ASSERT_TRUE(wait_until(count_is("7 von 7 Dateien"), 15s));
  }

  // Selects the cell of `name` and gives the file area the keyboard.
  void select(std::string_view name) {
    ASSERT_NO_FATAL_FAILURE(click_cell(name));
    ASSERT_TRUE(wait_until("return document.activeElement?.getAttribute('data-testid') === 'library-cell';"));
  }
};

TEST_F(LibraryFiles, UnreadablePicturesOpeningWithoutAProgramAndTheSingleKeys) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("7 von 7 Dateien"));

  // The three files that are no readable picture say so, the two CMYK pictures
  // say why they have no preview; the real one shows its preview.
  Json marks;
  ASSERT_TRUE(wait_until(grid_shows("druck.jpg:CMYK – keine Vorschau,druck.tif:CMYK – keine Vorschau,"
                                    "kaputt.png:Nicht lesbar,leer.png:Nicht lesbar,notiz.png:Nicht lesbar,"
                                    "quadrat.png:Bild,vorhanden.png:Bild"),
                         20s, &marks))
      << marks.dump();
  shot("01-nicht-lesbar");
  // The square picture fits its 4:3 box whole: as high as the box, nothing below it cut off.
  const Json square = run(R"(
    const cell = [...document.querySelectorAll('[data-testid="library-cell"]')]
        .find(c => c.querySelector('.library-name').getAttribute('title') === 'quadrat.png');
    const box = cell.querySelector('.library-image').getBoundingClientRect();
    const img = cell.querySelector('img').getBoundingClientRect();
    return {boxTop: box.top, boxBottom: box.bottom, boxHeight: box.height,
            top: img.top, bottom: img.bottom, width: img.width, height: img.height};
  )");
  EXPECT_GE(square["top"].get<double>(), square["boxTop"].get<double>() - 0.5) << square.dump();
  EXPECT_LE(square["bottom"].get<double>(), square["boxBottom"].get<double>() + 0.5) << square.dump();
  EXPECT_NEAR(square["height"].get<double>(), square["boxHeight"].get<double>(), 1.0) << square.dump();
  EXPECT_NEAR(square["width"].get<double>(), square["height"].get<double>(), 1.0) << square.dump();

  // A CMYK picture keeps its size and the print check, which reads it
  // without pixels; the mockup and the cut-out need pixels, so neither is offered.
  for (const char* name : {"druck.tif", "druck.jpg"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(select(name));
    Json cmyk;
    ASSERT_TRUE(wait_until("const i = document.querySelector('[data-testid=\"library-inspector\"]');"
                           "return !!i && i.querySelector('h3')?.textContent === '" + std::string(name) +
                               "' && i.innerText.includes('Freistellen') && i.innerText;",
                           10s, &cmyk))
        << cmyk.dump();
    const std::string text = cmyk.get<std::string>();
    EXPECT_NE(text.find(std::string_view(name) == "druck.jpg" ? "600 × 400 px" : "300 × 200 px"), std::string::npos)
        << text;
    EXPECT_NE(text.find("CMYK – keine Vorschau"), std::string::npos) << text;
    EXPECT_NE(text.find("Im Druck prüfen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Mockup erzeugen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nicht lesbar"), std::string::npos) << text;
  }
  shot("01b-inspektor-cmyk");
  // The folder's toast covers the inspector's buttons: closed as a user would.
  ASSERT_NO_FATAL_FAILURE(close_toasts());
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-inspector\"]", "Im Druck prüfen"));
  ASSERT_TRUE(wait_until(R"(return document.title.startsWith('Druck') &&
                                 document.querySelector('[data-testid="file-chip-name"]')?.textContent === 'druck.jpg';)",
                         30s))
      << body_text();
  shot("01c-druck-cmyk");
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(count_is("7 von 7 Dateien"), 15s));

  // The inspector names what is wrong, shows no size from the broken header
  // and offers no page that reads pictures.
  ASSERT_NO_FATAL_FAILURE(select("kaputt.png"));
  Json inspector;
  ASSERT_TRUE(wait_until(R"(
    const i = document.querySelector('[data-testid="library-inspector"]');
    return i && i.innerText.includes('Das Bild darin lässt sich nicht lesen') && i.innerText;
  )",
                         10s, &inspector))
      << inspector.dump();
  const std::string facts = inspector.get<std::string>();
  EXPECT_EQ(facts.find("Maße"), std::string::npos) << facts;
  EXPECT_EQ(facts.find("1.200"), std::string::npos) << facts;
  EXPECT_EQ(facts.find("Im Druck prüfen"), std::string::npos) << facts;
  EXPECT_EQ(facts.find("Mockup erzeugen"), std::string::npos) << facts;
  EXPECT_NE(facts.find("Im Ordner zeigen"), std::string::npos) << facts;
  shot("02-inspektor-beschaedigt");

  // Ctrl+Enter: no program opens a PNG, and no file manager answers here.
  auto opened = press({std::string(kKeyControl), std::string(kKeyEnter)});
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_until(R"(return [...document.querySelectorAll('[data-testid="toast"]')]
      .some(t => t.innerText.includes('Kein Programm für PNG gefunden; der Ordner ließ sich nicht öffnen.'));)",
                         15s))
      << body_text();
  const std::string toasts = run(R"(return [...document.querySelectorAll('[data-testid="toast"]')]
      .map(t => t.innerText).join(' / ');)")
                                 .dump();
  EXPECT_EQ(toasts.find("xdg-open"), std::string::npos) << toasts;
  EXPECT_EQ(toasts.find("Dateimanager"), std::string::npos) << toasts;
  EXPECT_FALSE(last_log_line("Im Dateimanager nicht gezeigt: ").empty()) << last_log_line();
  shot("03-kein-programm");

  // The error toast stays until it is closed, beside the inspector: its
  // fields and buttons stay free.
  Json covered;
  ASSERT_TRUE(wait_until(R"(
    const toasts = [...document.querySelectorAll('[data-testid="toast"]')].map(t => t.getBoundingClientRect());
    const inspector = document.querySelector('aside.inspector');
    if (toasts.length === 0 || !inspector) return null;
    const controls = [...inspector.querySelectorAll('button, select, input')].map(c => c.getBoundingClientRect());
    const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return {covered: controls.filter(c => toasts.some(t => meets(t, c))).length,
            inspectorLeft: inspector.getBoundingClientRect().left,
            toastRight: Math.max(...toasts.map(t => t.right))};
  )",
                         10s, &covered))
      << body_text();
  EXPECT_EQ(covered["covered"], 0) << covered.dump();
  EXPECT_LE(covered["toastRight"].get<double>(), covered["inspectorLeft"].get<double>()) << covered.dump();

  // "Im Ordner zeigen" says what failed and why, as the start page does.
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-inspector\"]", "Im Ordner zeigen"));
  EXPECT_TRUE(wait_until(R"(return [...document.querySelectorAll('[data-testid="toast"]')].some(t => t.innerText.includes(
      'Der Ordner ließ sich nicht öffnen. Das System hat keinen Dateimanager dafür gestartet.'));)",
                         15s))
      << body_text();
  shot("03b-ordner-nicht-gezeigt");
  ASSERT_NO_FATAL_FAILURE(close_toasts());

  // Single keys off: Space and T do nothing.
  ASSERT_NO_FATAL_FAILURE(switch_single_keys(false));
  ASSERT_NO_FATAL_FAILURE(select("vorhanden.png"));
  ASSERT_TRUE(press({" "}));
  ASSERT_TRUE(press({"t"}));
  ASSERT_TRUE(run_async(R"(const done = arguments[0]; setTimeout(() => done(true), 500);)") == true);
  EXPECT_TRUE(run(R"(return !document.querySelector('[data-testid="library-quick"]')?.open &&
                         document.activeElement?.getAttribute('data-testid') !== 'library-tag-input';)") == true)
      << run("return document.activeElement?.outerHTML.slice(0, 120);").dump();

  // On again: Space opens the quick view, with Ctrl it does not.
  ASSERT_NO_FATAL_FAILURE(switch_single_keys(true));
  ASSERT_NO_FATAL_FAILURE(select("vorhanden.png"));
  ASSERT_TRUE(press({std::string(kKeyControl), " "}));
  ASSERT_TRUE(run_async(R"(const done = arguments[0]; setTimeout(() => done(true), 500);)") == true);
  EXPECT_TRUE(run(R"(return !document.querySelector('[data-testid="library-quick"]')?.open;)") == true);
  ASSERT_TRUE(press({" "}));
  ASSERT_TRUE(wait_until(R"(const d = document.querySelector('[data-testid="library-quick"]');
      return !!d && d.open && d.textContent.includes('vorhanden.png');)",
                         10s))
      << body_text();
  shot("04-schnellansicht");
}

// Where the geometry of an empty state's panel says it is laid out: centred in
// `area`, clear of its edges, with a button of its own height.
constexpr std::string_view kEmptyPanel = R"(
  const area = document.querySelector(arguments[0]);
  const panel = area?.querySelector('.empty-state');
  const button = panel?.querySelector('button');
  if (!panel || !button) return null;
  const a = area.getBoundingClientRect(), p = panel.getBoundingClientRect(), b = button.getBoundingClientRect();
  return {dx: Math.abs((p.left + p.right) / 2 - (a.left + a.right) / 2),
          dy: Math.abs((p.top + p.bottom) / 2 - (a.top + a.bottom) / 2),
          left: p.left - a.left, top: p.top - a.top, button: b.height, text: panel.innerText};
)";

// The file area's empty states are panels in the middle of the area: no
// folder yet, a search that matches nothing, and a new project without files.
TEST_F(Library, EmptyStatesAreCentredPanelsThatSayWhatIsEmpty) {
  const auto expect_centred = [&](std::string_view area, std::string_view says) {
    Json panel;
    ASSERT_TRUE(wait_until("const p = (function(){" + std::string(kEmptyPanel) + "}).apply(null, " +
                               Json::array({area}).dump() + "); return p && p.text.includes(" +
                               Json(std::string(says)).dump() + ") && p;",
                           15s, &panel))
        << says << ": " << panel.dump() << body_text();
    EXPECT_LT(panel["dx"].get<double>(), 2.0) << panel.dump();
    EXPECT_LT(panel["dy"].get<double>(), 2.0) << panel.dump();
    EXPECT_GT(panel["left"].get<double>(), 16.0) << panel.dump();
    EXPECT_GT(panel["top"].get<double>(), 16.0) << panel.dump();
    EXPECT_LT(panel["button"].get<double>(), 60.0) << panel.dump();
  };
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  expect_centred(".library-empty", "Noch kein gemeinsamer Ordner");
  shot("leer-01-kein-ordner");

  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  auto typed = type_into("[data-testid=\"library-search\"]", "Herbst");
  ASSERT_TRUE(typed) << typed.error();
  expect_centred("[data-testid=\"library-empty\"]", "Keine Datei passt zu ‚Herbst‘.");
  shot("leer-02-keine-treffer");
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-empty\"]", "Filter lösen"));
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 10s));

  const Json created = invoke("project_create", Json{{"req", {{"name", "Herbst"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project = created["value"]["id"].get<std::string>();
  ASSERT_TRUE(run("location.hash = '#/bibliothek?projekt=" + project + "'; return true;") == true);
  expect_centred("[data-testid=\"library-empty\"]", "Im Projekt ‚Herbst‘ liegen noch keine Dateien.");
  EXPECT_EQ(run(R"(return document.querySelector('[data-testid="library-empty"]').innerText.includes('Filter');)"),
            false);
  shot("leer-03-neues-projekt");
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-empty\"]", "Alle Dateien zeigen"));
  EXPECT_TRUE(wait_until("return location.hash === '#/bibliothek' && "
                         "!!document.querySelector('[data-testid=\"library-cell\"]');",
                         10s))
      << body_text();
}

// Two colleagues, each with the application on their own account, on one
// shared folder: a tag typed on a file that the other approved a moment ago,
// before this window read the folder again, keeps the approval on disk, and
// the inspector shows the file as the folder now holds it; a bulk tag keeps
// the tags the other gave the same files.
TEST_F(Library, AColleaguesApprovalAndTagsOutliveTagsTypedFromAnOlderView) {
  write_file(shared_ / "Motive" / "y00.png", png_bytes());
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("2 von 2 Dateien"));

  const fs::path other_root = dir_.path() / "kollegin";
  fs::create_directories(other_root / "config");
  std::ofstream(other_root / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
  OtherApp colleague(display_, other_root, artifacts_);
  auto started = colleague.start();
  ASSERT_TRUE(started) << started.error();
  const Json candidate = colleague.invoke("library_choose_root");
  ASSERT_TRUE(candidate.value("ok", false)) << candidate.dump();
  const Json used = colleague.invoke(
      "library_use_root", Json{{"req", {{"candidateId", candidate["value"]["candidateId"]}, {"initialize", false}}}});
  ASSERT_TRUE(used.value("ok", false)) << used.dump();
  // The colleague's ids by file name, once their window has read the folder.
  std::map<std::string, std::string> ids;
  for (int tries = 0; tries < 200 && ids.size() < 2; ++tries) {
    const Json page = colleague.invoke("library_query", Json{{"req", Json::object()}});
    if (page.value("ok", false) && page["value"].value("total", 0) == 2) {
      for (const auto& e : page["value"]["entries"]) ids[e.value("fileName", "")] = e.value("id", "");
    } else {
      std::this_thread::sleep_for(100ms);
    }
  }
  ASSERT_EQ(ids.size(), 2u);

  const auto inspector_shows = [](std::string_view status, const Json& tags) {
    return "const i = document.querySelector('[data-testid=\"library-inspector\"]');"
           "if (!i) return false;"
           "const chips = [...i.querySelectorAll('.chip-list .chip')].map(c => c.textContent.trim());"
           "return i.querySelectorAll('select')[1].value === '" +
           std::string(status) + "' && JSON.stringify(chips) === '" + tags.dump() + "';";
  };
  const auto inspector_text = [&] {
    return run("return document.querySelector('[data-testid=\"library-inspector\"]')?.innerText ?? null;").dump();
  };
  const auto on_disk = [&](std::string_view name) {
    std::ifstream in(shared_ / ".veltro" / "meta" / "Motive" / (std::string(name) + ".json"));
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), nullptr,
                       false);
  };

  // This window shows the file as a draft without tags; then the colleague approves it.
  ASSERT_NO_FATAL_FAILURE(click_cell("y00.png"));
  ASSERT_TRUE(wait_until(inspector_shows("draft", Json::array()), 10s)) << inspector_text();
  const Json approved = colleague.invoke(
      "library_update_meta", Json{{"req", {{"entryId", ids["y00.png"]}, {"patch", {{"status", "approved"}}}}}});
  ASSERT_TRUE(approved.value("ok", false)) << approved.dump();
  auto typed = type_into("[data-testid=\"library-tag-input\"]", std::string("Messe") + std::string(kKeyEnter));
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(wait_until(inspector_shows("approved", Json::array({"messe"})), 10s)) << inspector_text();
  Json sidecar = on_disk("y00.png");
  EXPECT_EQ(sidecar["status"], "approved") << sidecar.dump();
  EXPECT_EQ(sidecar["tags"], Json::array({"messe"})) << sidecar.dump();
  shot("zwei-01-freigabe-bleibt");

  // The colleague tags both files; this window adds a tag to both at once.
  const Json tagged = colleague.invoke(
      "library_bulk_meta",
      Json{{"req", {{"entryIds", Json::array({ids["vorhanden.png"], ids["y00.png"]})}, {"addTags", {"sommer"}}}}});
  ASSERT_TRUE(tagged.value("ok", false)) << tagged.dump();
  ASSERT_NO_FATAL_FAILURE(tag_first_two("druck"));
  sidecar = on_disk("y00.png");
  EXPECT_EQ(sidecar["status"], "approved") << sidecar.dump();
  EXPECT_EQ(sidecar["tags"], Json::array({"messe", "sommer", "druck"})) << sidecar.dump();
  sidecar = on_disk("vorhanden.png");
  EXPECT_EQ(sidecar["tags"], Json::array({"sommer", "druck"})) << sidecar.dump();

  // The inspector of the approved file shows all three tags.
  ASSERT_NO_FATAL_FAILURE(click_cell("y00.png"));
  ASSERT_TRUE(wait_until(inspector_shows("approved", Json::array({"messe", "sommer", "druck"})), 10s))
      << inspector_text();
  shot("zwei-02-alle-tags");
}

// A shared folder that starts empty: the file area says so and how files get
// in; files put into it fill the list, whose names stand whole; two selected
// files go to the print check one at a time, and a project's mockup document
// opens in the mockup page.
class EmptyLibrary : public Library {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override { place_shipped_assets(app_dir); }
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    fs::remove_all(shared_);
    fs::create_directories(shared_);
  }

  // In the list view the names stand whole in their rows; the inspector of
  // the file with the longer name shows path, date and fields without a
  // sideways scrollbar and within the window.
  void check_list_and_inspector(std::string_view shot_name) {
    ASSERT_NO_FATAL_FAILURE(press_button("body", "Liste"));
    Json names;
    ASSERT_TRUE(wait_until(R"(
      const names = [...document.querySelectorAll('.library-line-name')];
      if (names.length < 2) return null;
      // Under the page's zoom the widths round apart by a pixel.
      return names.map(n => ({text: n.textContent, cut: n.scrollWidth > n.clientWidth + 1, width: n.clientWidth}));
    )",
                           15s, &names))
        << body_text();
    for (const auto& n : names) EXPECT_FALSE(n.value("cut", true)) << names.dump();
    ASSERT_TRUE(run(R"(
      for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
      const row = [...document.querySelectorAll('[data-testid="library-cell"]')]
          .find(r => r.querySelector('.library-line-name')?.textContent === 'sommerkollektion-motiv-vorne.png');
      if (row) row.setAttribute('data-e2e', 'cell');
      return !!row;
    )") == true);
    auto clicked = click("[data-e2e=\"cell\"]");
    ASSERT_TRUE(clicked) << clicked.error();
    Json fit;
    ASSERT_TRUE(wait_until(R"(
      const i = document.querySelector('[data-testid="library-inspector"]');
      if (!i || i.querySelector('h3')?.textContent !== 'sommerkollektion-motiv-vorne.png') return null;
      const body = i.closest('.inspector-body');
      const aside = i.closest('aside').getBoundingClientRect();
      const right = Math.max(...[...i.querySelectorAll('dd, select, button')].map(e => e.getBoundingClientRect().right));
      return {sideways: body.scrollWidth - body.clientWidth, right, asideRight: aside.right, window: innerWidth};
    )",
                           10s, &fit))
        << body_text();
    EXPECT_LE(fit["sideways"].get<double>(), 1.0) << fit.dump();
    EXPECT_LE(fit["right"].get<double>(), fit["asideRight"].get<double>()) << fit.dump();
    EXPECT_LE(fit["asideRight"].get<double>(), fit["window"].get<double>()) << fit.dump();
    shot(shot_name);
  }
};

TEST_F(EmptyLibrary, SaysHowFilesGetInListsShortNamesWholeAndOpensAProjectsDocumentInItsPage) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("0 von 0 Dateien"));
  Json panel;
  ASSERT_TRUE(wait_until(R"(
    const area = document.querySelector('.library-files');
    const panel = document.querySelector('[data-testid="library-empty"] .empty-state');
    if (!area || !panel) return null;
    const a = area.getBoundingClientRect(), p = panel.getBoundingClientRect();
    const bar = document.querySelector('.library-bar').getBoundingClientRect();
    return {dx: Math.abs((p.left + p.right) / 2 - (a.left + a.right) / 2),
            dy: Math.abs((p.top + p.bottom) / 2 - (bar.bottom + a.bottom) / 2),
            left: p.left - a.left, text: panel.innerText,
            legends: [...document.querySelectorAll('[data-testid="library-filters"] legend')].map(l => l.textContent)};
  )",
                         15s, &panel))
      << body_text();
  EXPECT_NE(panel.value("text", "").find("Noch keine Dateien"), std::string::npos) << panel.dump();
  EXPECT_NE(panel.value("text", "").find("In ~/Geteilt liegen noch keine Dateien."), std::string::npos) << panel.dump();
  EXPECT_LT(panel["dx"].get<double>(), 2.0) << panel.dump();
  EXPECT_LT(panel["dy"].get<double>(), 2.0) << panel.dump();
  EXPECT_GT(panel["left"].get<double>(), 16.0) << panel.dump();
  for (const auto& legend : panel["legends"]) EXPECT_NE(legend, "Art") << panel.dump();
  shot("01-leerer-ordner");

  // Files put into the folder from outside fill the area.
  write_file(shared_ / "eins.png", png_bytes());
  write_file(shared_ / "sommerkollektion-motiv-vorne.png", png_bytes());
  ASSERT_TRUE(wait_until(count_is("2 von 2 Dateien"), 30s)) << body_text();
  ASSERT_TRUE(wait_until(R"(return document.querySelectorAll('[data-testid="library-cell"]').length === 2 &&
                                !document.querySelector('[data-testid="library-empty"]') &&
                                [...document.querySelectorAll('[data-testid="library-filters"] legend')]
                                    .some(l => l.textContent === 'Art');)",
                         15s))
      << body_text();

  // The list view: short names and names of middle length stand whole in the
  // row, and the inspector of one keeps within its column.
  ASSERT_NO_FATAL_FAILURE(check_list_and_inspector("02-liste"));

  // Both selected: the print check takes the first and says so.
  ASSERT_NO_FATAL_FAILURE(select_first_two("\xEE\x80\x95"));  // Shift+ArrowDown
  shot("03-zwei-gewaehlt");
  const std::string first_name = run(R"(return document.querySelector('[data-cell-index="0"] .library-line-name').textContent;)")
                                     .get<std::string>();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-multi\"]", "Im Druck prüfen"));
  ASSERT_TRUE(wait_until("return location.hash === '#/druck' && [...document.querySelectorAll('[data-testid=\"toast\"]')]"
                         ".some(t => t.innerText.includes(" +
                             Json("Im Druck geprüft wird „" + first_name +
                                  "“, die erste der 2 ausgewählten Dateien. Die Druckprüfung nimmt eine Datei auf einmal.")
                                 .dump() +
                             "));",
                         15s))
      << body_text();
  // The print check shows the first file, and only that one.
  ASSERT_TRUE(wait_until("return document.title.startsWith('Druck') && "
                         "document.querySelector('[data-testid=\"file-chip-name\"]')?.textContent === " +
                             Json(first_name).dump() + ";",
                         30s))
      << body_text();
  shot("04-druck-erste");

  // A mockup document made in a project opens in the mockup page.
  const Json created = invoke("project_create", Json{{"req", {{"name", "Herbst"}}}});
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  const std::string project = created["value"]["id"].get<std::string>();
  const Json templates = invoke("templates_list");
  std::string mockup;
  for (const auto& tpl : templates.value("value", Json::array())) {
    if (tpl.value("target", "") == "mockup" && mockup.empty()) mockup = tpl.value("id", "");
  }
  ASSERT_FALSE(mockup.empty()) << templates.dump();
  const Json made = invoke("project_new_file", Json{{"req", {{"projectId", project}, {"templateId", mockup},
                                                             {"fileName", "herbst_motiv"}}}});
  ASSERT_TRUE(made.value("ok", false)) << made.dump();
  const std::string rel = made["value"]["ref"]["relPath"].get<std::string>();
  const std::string file = rel.substr(rel.find_last_of('/') + 1);
  ASSERT_TRUE(file.ends_with(".mockup.json")) << rel;
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(std::string("return (function(){") + std::string(kMarkCell) + "}).apply(null, " +
                             Json::array({file}).dump() + ");",
                         30s))
      << body_text();
  auto doc_click = click("[data-e2e=\"cell\"]");
  ASSERT_TRUE(doc_click) << doc_click.error();
  shot("05-dokument-gewaehlt");
  ASSERT_TRUE(press({std::string(kKeyEnter)}));
  Json hash;
  ASSERT_TRUE(wait_until("return location.hash.startsWith('#/mockups?') && location.hash;", 15s, &hash)) << body_text();
  ASSERT_TRUE(wait_until("return document.title.startsWith('Mockups') && !!document.querySelector('main#main canvas, "
                         "main#main img');",
                         30s))
      << body_text();
  EXPECT_NE(hash.get<std::string>().find("projekt=" + project), std::string::npos) << hash.dump();
  EXPECT_NE(hash.get<std::string>().find("datei=Mockups%2F" + file), std::string::npos) << hash.dump();
  const std::string toasts = run(R"(return [...document.querySelectorAll('[data-testid="toast"]')]
      .map(t => t.innerText).join(' / ');)")
                                 .dump();
  EXPECT_EQ(toasts.find("Kein Programm"), std::string::npos) << toasts;
  shot("06-dokument-im-mockup");

  // The same at 110 %.
  const Json zoomed = invoke("settings_update", Json{{"req", {{"ui", {{"zoomPercent", 110}}}}}});
  ASSERT_TRUE(zoomed.value("ok", false)) << zoomed.dump();
  run("window.__veltroBeforeReload = true; setTimeout(() => { location.hash = '#/bibliothek'; location.reload(); }, 0);"
      "return true;");
  ASSERT_TRUE(wait_until(R"(return !window.__veltroBeforeReload &&
      document.querySelectorAll('[data-testid="library-cell"]').length >= 2;)",
                         30s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(check_list_and_inspector("07-liste-110"));
}

// The settings keep a shared folder that is away when the program starts
// (renamed, a drive not mounted): both pages say it is unreachable, and a
// retry opens it once it is back.
TEST_F(Library, AFolderAwayAtStartIsUnreachableUntilItIsBack) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));

  // The projects then go into the shared folder, as the settings say.
  ASSERT_TRUE(run("location.hash = '#/einstellungen/bibliothek'; return true;") == true);
  Json projects;
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="settings-projects-now"]')?.innerText;)", 10s,
                         &projects));
  EXPECT_NE(projects.dump().find("~/Geteilt/Projekte"), std::string::npos) << projects.dump();
  EXPECT_TRUE(wait_until(
      R"(return !!document.querySelector('[data-testid="settings-projects-own"]')?.innerText.includes('Ohne gemeinsamen Ordner');)"));
  shot("01-einstellungen-projekte");

  const fs::path away = shared_.parent_path() / "Geteilt-weg";
  fs::rename(shared_, away);
  ASSERT_NO_FATAL_FAILURE(restart_app());
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return document.body.innerText.includes(
      '~/Geteilt ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen.');)",
                         20s))
      << body_text();
  EXPECT_EQ(body_text().find("Noch kein gemeinsamer Ordner"), std::string::npos) << body_text();
  EXPECT_TRUE(wait_until(
      R"(return document.querySelector('[data-testid="start-folder-line"]')?.innerText === '~/Geteilt · nicht erreichbar';)"));
  shot("02-start-nicht-erreichbar");

  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="library-away"]')?.innerText.includes(
      '~/Geteilt ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.');)",
                         20s))
      << body_text();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  ASSERT_TRUE(wait_until(R"(return document.body.innerText.includes('~/Geteilt ist noch nicht erreichbar.');)", 15s))
      << body_text();
  shot("03-bibliothek-nicht-erreichbar");

  fs::rename(away, shared_);
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  Json last;
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump() << body_text();
  shot("04-wieder-da");
}

// The index cache of the library, once a read has written it.
fs::path index_cache_of(const fs::path& cache_home) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(cache_home, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().parent_path().filename() == "library-index" && it->path().extension() == ".json")
      return it->path();
  }
  return {};
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A share that is not mounted leaves its mount point, an empty folder without
// the library file: the library is unreachable, at start and after a retry,
// not a new and empty one, and its index cache stays; mounted again, it is
// as it was.
TEST_F(Library, AShareNotMountedIsUnreachableNotAnEmptyFolder) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  fs::path index;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    index = index_cache_of(dir_.path() / "cache");
    if (!index.empty() && file_text(index).find("\"initialized\": true") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(index.empty());
  const std::string cached = file_text(index);
  ASSERT_NE(cached.find("Motive/vorhanden.png"), std::string::npos) << cached;

  const fs::path mounted = shared_.parent_path() / "Laufwerk-Geteilt";
  fs::rename(shared_, mounted);
  fs::create_directories(shared_);
  ASSERT_NO_FATAL_FAILURE(restart_app());
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  const std::string away_notice =
      R"(return !!document.querySelector('[data-testid="library-away"]')?.innerText.includes(
      '~/Geteilt ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.');)";
  ASSERT_TRUE(wait_until(away_notice, 20s)) << body_text();
  EXPECT_EQ(body_text().find("Noch keine Dateien"), std::string::npos) << body_text();
  shot("01-nicht-eingehaengt");

  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  ASSERT_TRUE(
      wait_until(R"(return document.body.innerText.includes('~/Geteilt ist noch nicht erreichbar.');)", 15s))
      << body_text();
  EXPECT_TRUE(wait_until(away_notice, 5s)) << body_text();
  EXPECT_EQ(file_text(index), cached);
  EXPECT_TRUE(fs::is_empty(shared_));
  shot("02-erneut-versucht");

  fs::remove(shared_);
  fs::rename(mounted, shared_);
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  Json last;
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump() << body_text();
  shot("03-wieder-eingehaengt");
}

// Waits until a read has written the index cache of the chosen library with
// its library file; the cache's path.
fs::path wait_for_read_index(const fs::path& cache_home) {
  fs::path index;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    index = index_cache_of(cache_home);
    if (!index.empty() && file_text(index).find("\"initialized\": true") != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  return index;
}

// Only the library file deleted while the program was closed, the files and
// .veltro/meta left: the folder holds its .veltro, so the library opens at
// start with its tags, its library file written again, not "nicht erreichbar".
TEST_F(Library, ALibraryWhoseLibraryFileWentOpensAtStart) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  ASSERT_FALSE(wait_for_read_index(dir_.path() / "cache").empty());
  const Json listed = query(Json::object());
  ASSERT_EQ(listed.value("total", 0), 1) << listed.dump();
  const Json tagged = invoke("library_update_meta", Json{{"req", {{"entryId", listed["entries"][0]["id"]},
                                                                 {"patch", {{"tags", Json::array({"plakat"})}}}}}});
  ASSERT_TRUE(tagged.value("ok", false)) << tagged.dump();
  const auto pid = app_pid();
  ASSERT_TRUE(pid);
  (void)session_->close();
  session_.reset();
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!process_ended(*pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(process_ended(*pid));
  ASSERT_TRUE(fs::remove(shared_ / ".veltro" / "library.json"));
  ASSERT_TRUE(fs::exists(shared_ / ".veltro" / "meta"));

  ASSERT_NO_FATAL_FAILURE(restart_app());
  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  Json last;
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump() << body_text();
  EXPECT_EQ(body_text().find("nicht erreichbar"), std::string::npos) << body_text();
  EXPECT_TRUE(fs::is_regular_file(shared_ / ".veltro" / "library.json"));
  const Json page = query({{"tags", Json::array({"plakat"})}});
  EXPECT_EQ(page.value("total", 0), 1) << page.dump();
  shot("01-bibliotheksdatei-neu");
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  EXPECT_TRUE(wait_until(
      R"(const line = document.querySelector('[data-testid="start-folder-line"]')?.innerText;
         return !!line && line.startsWith('~/Geteilt · ') && !line.includes('nicht erreichbar');)",
      20s))
      << body_text();
  shot("02-start-bibliotheksdatei-neu");
}

// With the share not mounted (its empty mount point in place) a new project
// is refused with what is so, and nothing is written into the mount point,
// where it would lie hidden once the share is mounted again.
TEST_F(Library, ANewProjectIsNotWrittenIntoAShareThatIsNotMounted) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  ASSERT_FALSE(wait_for_read_index(dir_.path() / "cache").empty());
  const fs::path mounted = shared_.parent_path() / "Laufwerk-Geteilt";
  fs::rename(shared_, mounted);
  fs::create_directories(shared_);
  ASSERT_NO_FATAL_FAILURE(restart_app());
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(wait_until(R"(return document.body.innerText.includes(
      '~/Geteilt ist gerade nicht erreichbar (Laufwerk getrennt?). Deine Dateien sind nicht betroffen.');)",
                         20s))
      << body_text();

  ASSERT_NO_FATAL_FAILURE(new_project_is_refused("Herbst"));
  EXPECT_TRUE(fs::is_empty(shared_));
  shot("01-neues-projekt-nicht-eingehaengt");
  screenshot_at_110("01-neues-projekt-nicht-eingehaengt");

  // Mounted again, the share holds what it held, no project hidden under it.
  fs::remove(shared_);
  fs::rename(mounted, shared_);
  EXPECT_FALSE(fs::exists(shared_ / "Projekte" / "Herbst"));
}

// A share not mounted whose mount point holds something of its own (a file
// manager's hidden file, another disk with its lost+found and a photo; the
// empty one is above) is no library either: at start both pages say it is
// unreachable, "Neues Projekt" is refused, and not a byte is written there.
TEST_F(Library, AMountPointHoldingSomethingOfItsOwnIsNotTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  ASSERT_FALSE(wait_for_read_index(dir_.path() / "cache").empty());
  const fs::path mounted = shared_.parent_path() / "Laufwerk-Geteilt";
  fs::rename(shared_, mounted);
  int n = 0;
  for (const auto& point : test::mount_points()) {
    fs::create_directories(shared_);
    point.fill(shared_);
    if (fs::is_empty(shared_)) {
      fs::remove(shared_);
      continue;
    }
    const auto left = test::tree_of(shared_);
    ASSERT_NO_FATAL_FAILURE(restart_app());
    const std::string prefix = "0" + std::to_string(++n) + "-";
    ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
    ASSERT_TRUE(wait_until(R"(return !!document.querySelector('[data-testid="library-away"]')?.innerText.includes(
        '~/Geteilt ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.');)",
                           20s))
        << point.name << ": " << body_text();
    EXPECT_EQ(body_text().find("Noch keine Dateien"), std::string::npos) << point.name << ": " << body_text();
    shot(prefix + "bibliothek-nicht-erreichbar");

    ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
    ASSERT_TRUE(wait_until(
        R"(return document.querySelector('[data-testid="start-folder-line"]')?.innerText === '~/Geteilt · nicht erreichbar';)",
        20s))
        << point.name << ": " << body_text();
    ASSERT_NO_FATAL_FAILURE(new_project_is_refused("Winter")) << point.name;
    EXPECT_EQ(body_text().find("Winter angelegt"), std::string::npos) << point.name;
    shot(prefix + "neues-projekt-abgelehnt");
    EXPECT_EQ(test::tree_of(shared_), left) << point.name;
    fs::remove_all(shared_);
  }
  ASSERT_EQ(n, 2);

  // Mounted again, the share holds what it held, no project hidden under it.
  fs::rename(mounted, shared_);
  EXPECT_FALSE(fs::exists(shared_ / "Projekte" / "Winter"));
}

// A folder of many files: its first read takes a while.
class LargeLibrary : public Library {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    for (int folder = 0; folder < 100; ++folder) {
      const fs::path dir = shared_ / ("Ordner " + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < 400; ++file)
        std::ofstream(dir / ("notiz-" + std::to_string(file) + ".txt")) << "x";
    }
  }
};

// While the chosen folder is read for the first time the page says that it
// reads, not that the folder is empty; then its files are there.
TEST_F(LargeLibrary, AFirstReadSaysThatItReads) {
  ASSERT_NO_FATAL_FAILURE(pick_shared_folder());
  Json reading;
  ASSERT_TRUE(
      wait_until(R"(return document.querySelector('[data-testid="library-reading"]')?.innerText ?? null;)",
                 20s, &reading))
      << body_text();
  EXPECT_NE(reading.dump().find("Der Ordner wird gelesen"), std::string::npos) << reading.dump();
  EXPECT_NE(reading.dump().find("Veltro Studio liest ~/Geteilt"), std::string::npos) << reading.dump();
  EXPECT_EQ(body_text().find("Noch keine Dateien"), std::string::npos) << body_text();
  shot("01-wird-gelesen");
  Json last;
  ASSERT_TRUE(wait_until(count_is("40.001 von 40.001 Dateien"), 120s, &last)) << last.dump() << body_text();
  EXPECT_EQ(run("return !!document.querySelector('[data-testid=\"library-reading\"]');"), false);
  shot("02-gelesen");
}

// Chosen on the start page, a folder that is not yet a library is set up and
// read: the start page says that it is read until its files are in, then
// counts them.
TEST_F(LargeLibrary, AFirstReadChosenOnTheStartPageIsSaidThereUntilItsFilesAreIn) {
  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  ASSERT_TRUE(wait_until("return !!document.querySelector('[data-testid=\"start-page\"]');", 10s));
  ASSERT_NO_FATAL_FAILURE(click_button("main#main", "Ordner wählen"));
  Json dialog;
  ASSERT_TRUE(wait_until(R"(
    const d = document.querySelector('[data-testid="library-root-dialog"]');
    return d && d.open ? d.textContent : null;
  )",
                         20s, &dialog))
      << body_text();
  // Not yet a library: the dialog offers to set it up, ticked.
  EXPECT_NE(dialog.get<std::string>().find("Veltro-Struktur anlegen"), std::string::npos) << dialog.dump();
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-root-dialog\"]", "Diesen Ordner nutzen"));
  ASSERT_TRUE(wait_until(R"(
    const el = document.querySelector('[data-testid="start-folder-line"]');
    return !!el && el.textContent.startsWith('~/Geteilt · wird gelesen');
  )",
                         20s))
      << body_text();
  EXPECT_TRUE(fs::is_regular_file(shared_ / ".veltro" / "library.json"));
  EXPECT_EQ(body_text().find("0 Dateien"), std::string::npos) << body_text();
  shot("01-start-wird-gelesen");
  ASSERT_TRUE(wait_until(R"(return document.querySelector('[data-testid="start-folder-line"]')?.textContent ===
                                 '~/Geteilt · 40.001 Dateien';)",
                         120s))
      << body_text();
  shot("02-start-gelesen");
}

// A shared folder on a drive. The watcher watches the shared folder itself,
// so the drive's own folder going away (a share unmounted above it) is seen
// by its look at the folder, not by an event.
class LibraryDrive : public Library {
 protected:
  void prepare_environment(std::map<std::string, std::string>& env) override {
    Library::prepare_environment(env);
    fs::remove_all(shared_);
    drive_ = dir_.path() / "home" / "Laufwerk";
    shared_ = drive_ / "Geteilt";
    write_file(shared_ / "Motive" / "vorhanden.png", png_bytes());
    std::ofstream(dir_.path() / "config" / "e2e-dialog-answers.json") << Json::array({shared_.string()}).dump();
  }

  std::string toasts() {
    return run("return [...document.querySelectorAll('[data-testid=\"toast\"]')].map(t => t.innerText).join(' | ');")
        .get<std::string>();
  }

  fs::path drive_;
};

// The shared folder goes away while the library is open: renamed (the
// watcher sees it), then with its drive (the watcher's look at the folder
// finds it missing). Both times the pages say it is unreachable instead of
// showing its files, and a retry opens it as it was once it is back.
TEST_F(LibraryDrive, AFolderThatGoesAwayWhileOpenIsUnreachableUntilItIsBack) {
  ASSERT_NO_FATAL_FAILURE(choose_shared_folder("1 von 1 Datei"));
  const std::string away_notice = R"(return !!document.querySelector('[data-testid="library-away"]')?.innerText.includes(
      '~/Laufwerk/Geteilt ist gerade nicht erreichbar. Deine Dateien sind nicht betroffen.');)";

  const fs::path renamed = drive_ / "Geteilt-umbenannt";
  fs::rename(shared_, renamed);
  ASSERT_TRUE(wait_until(away_notice, 20s)) << body_text();
  EXPECT_EQ(run("return !!document.querySelector('[data-testid=\"library-cell\"]');"), false);
  shot("05-umbenannt-nicht-erreichbar");
  fs::rename(renamed, shared_);
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  Json last;
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump() << body_text();

  // The drive goes: no event comes for the shared folder itself, yet the
  // look at the folder finds it gone without a read.
  const fs::path unplugged = drive_.parent_path() / "Laufwerk-getrennt";
  fs::rename(drive_, unplugged);
  ASSERT_TRUE(wait_until(away_notice, 20s)) << body_text();

  ASSERT_TRUE(run("location.hash = '#/start'; return true;") == true);
  EXPECT_TRUE(wait_until(
      R"(return document.querySelector('[data-testid="start-folder-line"]')?.innerText === '~/Laufwerk/Geteilt · nicht erreichbar';)",
      20s))
      << body_text();
  EXPECT_EQ(body_text().find("1 von 1"), std::string::npos) << body_text();
  shot("07-start-laufwerk-getrennt");

  ASSERT_TRUE(run("location.hash = '#/bibliothek'; return true;") == true);
  ASSERT_TRUE(wait_until(away_notice, 20s)) << body_text();
  shot("08-bibliothek-laufwerk-getrennt");

  fs::rename(unplugged, drive_);
  ASSERT_NO_FATAL_FAILURE(click_button("[data-testid=\"library-away\"]", "Erneut versuchen"));
  ASSERT_TRUE(wait_until(count_is("1 von 1 Datei"), 20s, &last)) << last.dump() << body_text();
  EXPECT_TRUE(wait_until("return ![...document.querySelectorAll('[data-testid=\"toast\"]')].some(t => "
                         "t.innerText.includes('gescheitert'));",
                         15s))
      << toasts();
  shot("09-laufwerk-wieder-da");
}

}  // namespace
}  // namespace veltro::e2e
