/*
 * Checks how template folders become a list: which ones are left out and with what warning, in
 * which order the others come, and how one entry is written as JSON. The tests build a real folder
 * tree in a TempDir and pass it to load_project_templates, which looks under "projects" for
 * shipped templates and under "Vorlagen" for those of the library. A template that is left out
 * does not stop the others from loading.
 */
#include "templates/project_templates.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "core/warning_capture.hpp"

namespace veltro::templates {
namespace {

namespace fs = std::filesystem;

// The folders have to exist first, because std::ofstream does not create them. Binary mode keeps
// the bytes exactly as given.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The extra text goes in just before the closing brace, so it must be empty or start with a comma.
// The default names a file; an empty text gives a template without one.
std::string program_template(const std::string& id, const std::string& extra = R"(,"file":"a.svg")") {
  return R"({"id":")" + id + R"(","title":"T","description":"D","target":"program","programId":"inkscape",)"
         R"("format":{"label":"A","widthPx":300,"heightPx":200},"folder":"Motive","fileExtension":"svg")" + extra + "}";
}

TEST(ProjectTemplates, ChecksEachTemplateAndSaysWhyOneIsLeftOut) {
  test::TempDir dir;
  const fs::path root = dir.path() / "projects";
  struct Case {
    std::string folder, text;
    std::optional<std::string> reason;  // none: listed
  };
  // Flyer and flyer differ only in case, which is enough for a mismatch. The entry "sub" exists
  // but is a folder, and it is still reported as a missing file. Tags may be left out, as the
  // first case shows, but not be null.
  const std::vector<Case> cases = {
      {"Poster", program_template("Poster"), std::nullopt},
      {"Flyer", program_template("flyer"), "id `flyer` passt nicht zum Ordner"},
      {"oben", program_template("oben", R"(,"file":"../a.svg")"), "`..` im Pfad"},
      {"ordner", program_template("ordner", R"(,"file":"sub")"), "Vorlagendatei `sub` fehlt"},
      {"ohne-datei", program_template("ohne-datei", ""), "Ziel program braucht `file`"},
      {"mockup", R"({"id":"mockup","title":"T","description":"D","target":"mockup","file":"weg.svg",)"
                 R"("format":{"label":"A","widthPx":1,"heightPx":1},"folder":"Mockups","fileExtension":"mockup.json",)"
                 R"("mockupTemplateId":"tee-front"})",
       "Vorlagendatei `weg.svg` fehlt"},
      {"social", R"({"id":"social","title":"T","description":"D","target":"social",)"
                 R"("format":{"label":"A","widthPx":1,"heightPx":1},"folder":"Social","fileExtension":"social.json"})",
       "Ziel social braucht `socialTemplateId`"},
      {"kurz", R"({"id":"kurz","description":"D"})", "missing field `title` at line 1 column"},
      {"tags-null", program_template("tags-null", R"(,"file":"a.svg","tags":null)"), "invalid type: null"},
      {"setup-null", program_template("setup-null", R"(,"file":"a.svg","requiresSetup":null)"), "invalid type: null"},
      {"doppelt", program_template("doppelt", R"(,"file":"a.svg","file":"a.svg")"), "duplicate field `file`"},
      {"bom", "\xEF\xBB\xBF" + program_template("bom"), "expected value at line 1 column 1"},
      {"link", program_template("link", R"(,"file":"geheim.svg")"), "Verknüpfung"},
  };
  // Each folder gets the same file and subfolder, so a refusal comes from the template text and
  // not from an incomplete folder.
  for (const Case& c : cases) {
    write(root / c.folder / "template.json", c.text);
    write(root / c.folder / "a.svg", "<svg/>");
    fs::create_directories(root / c.folder / "sub");
  }
  write(dir.path() / "geheim.svg", "<svg/>");
  // The target exists, so this case is refused for being a link and not for a missing file.
  fs::create_symlink(dir.path() / "geheim.svg", root / "link" / "geheim.svg");

  // Set up before loading so that it is there when the warnings are issued.
  test::WarningCapture log;
  const auto listed = load_project_templates(dir.path(), std::nullopt);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "builtin:Poster");
  // 300 px wide by 200 px high gives 1.5.
  EXPECT_DOUBLE_EQ(listed[0].aspect, 1.5);
  EXPECT_EQ(listed[0].file, "a.svg");
  const auto warnings = log.warnings();
  for (const Case& c : cases) {
    if (!c.reason) continue;
    const std::string start = "Vorlage " + c.folder + " übersprungen: ";
    const auto found = std::find_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
      // The warning must begin with the folder's own prefix, so a reason given for another folder
      // does not count.
      return w.rfind(start, 0) == 0 && w.find(*c.reason) != std::string::npos;
    });
    EXPECT_NE(found, warnings.end()) << c.folder << ": " << ::testing::PrintToString(warnings);
  }
}

TEST(ProjectTemplates, ListsShippedBeforeLibraryInFolderOrderWithTheirDefaults) {
  test::TempDir dir;
  const fs::path assets = dir.path() / "assets";
  const fs::path library = dir.path() / "library";
  // Created in an order that differs from the expected one, where upper case comes before lower
  // case.
  for (const char* name : {"abc", "Zeitung", "Poster"}) {
    write(assets / "projects" / name / "template.json",
          program_template(name, R"(,"file":"a.svg","preview":"p.png")"));
    write(assets / "projects" / name / "a.svg", "<svg/>");
  }
  write(assets / "projects" / "Poster" / "p.png", "png");
  write(library / "Vorlagen" / "Poster" / "template.json", program_template("Poster", R"(,"file":"a.svg","preview":"p.png")"));
  write(library / "Vorlagen" / "Poster" / "a.svg", "<svg/>");
  // The preview file is present, so its missing URL below is due to the template coming from the
  // library.
  write(library / "Vorlagen" / "Poster" / "p.png", "png");

  auto listed = load_project_templates(assets, library);
  std::vector<std::string> ids;
  for (const auto& t : listed) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"builtin:Poster", "builtin:Zeitung", "builtin:abc", "library:Poster"}));
  EXPECT_TRUE(listed[0].preview_url);
  EXPECT_FALSE(listed[1].preview_url);  // its preview file is missing
  EXPECT_FALSE(listed[3].preview_url);  // never for library templates
  // A library folder that does not exist is no error; the three shipped templates remain.
  EXPECT_EQ(load_project_templates(assets, dir.path() / "ohne-vorlagen").size(), 3u);

  // Height and aspect no longer fit together, which shows that the writer takes the stored aspect
  // and does not divide again. It also keeps the ".0" of a whole number.
  listed[0].format.height_px = 0;
  listed[0].aspect = 300.0;
  json::Writer w;
  write_template_summary(w, listed[0]);
  const std::string text = w.text();
  // Compares only the text before previewUrl, so the form of that URL is not fixed here.
  EXPECT_EQ(text.substr(0, text.find("\"previewUrl\"")),
            R"({"id":"builtin:Poster","title":"T","description":"D","target":"program","programId":"inkscape",)"
            R"("format":{"label":"A","widthPx":300,"heightPx":0,"dpi":null,"widthMm":null,"heightMm":null},)"
            R"("aspect":300.0,"folder":"Motive","fileExtension":"svg","printProfileId":null,)");
  EXPECT_NE(text.find(R"("source":"builtin","requiresSetup":false,"tags":[]})"), std::string::npos) << text;
}

}  // namespace
}  // namespace veltro::templates
