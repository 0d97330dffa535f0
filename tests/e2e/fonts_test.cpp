// The three web fonts and their licence texts in the built application: in
// the "fonts" folder of the embedded front end, with their content types,
// loaded by the page under its content policy.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app_fixture.hpp"
#include "assets/assets.hpp"

namespace veltro::e2e {
namespace {

struct FontFile {
  std::string_view path;
  std::string_view type;
};

constexpr FontFile kFontFiles[] = {
    {"/fonts/anybody-latin-standard-normal.woff2", "font/woff2"},
    {"/fonts/atkinson-hyperlegible-next-latin-wght-normal.woff2", "font/woff2"},
    {"/fonts/martian-mono-latin-wght-normal.woff2", "font/woff2"},
    {"/fonts/Anybody-OFL.txt", "text/plain; charset=utf-8"},
    {"/fonts/AtkinsonHyperlegibleNext-OFL.txt", "text/plain; charset=utf-8"},
    {"/fonts/MartianMono-OFL.txt", "text/plain; charset=utf-8"},
};

// What the shell answers for these paths: the embedded front end the
// application was built with, through the same lookup.
TEST(EmbeddedFonts, FontsAndLicenceTextsAreServedWithTheirTypes) {
  for (const auto& file : kFontFiles) {
    SCOPED_TRACE(file.path);
    auto asset = assets::lookup_asset(file.path);
    ASSERT_TRUE(asset);
    // No fallback to the page: the file itself answers.
    EXPECT_EQ(asset->path, file.path);
    std::string content_type;
    for (const auto& [name, value] : asset->headers) {
      if (name == "Content-Type") content_type = value;
    }
    EXPECT_EQ(content_type, file.type);
    if (file.type == "font/woff2") {
      EXPECT_EQ(asset->bytes.substr(0, 4), "wOF2");
    } else {
      EXPECT_TRUE(asset->bytes.starts_with("Copyright ")) << asset->bytes.substr(0, 80);
      EXPECT_NE(asset->bytes.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    }
  }
  // Each licence text is its own font's.
  EXPECT_NE(assets::lookup_asset("/fonts/Anybody-OFL.txt")->bytes.find("The Anybody Project Authors"), std::string::npos);
  EXPECT_NE(assets::lookup_asset("/fonts/AtkinsonHyperlegibleNext-OFL.txt")->bytes.find("Atkinson Hyperlegible Next"),
            std::string::npos);
  EXPECT_NE(assets::lookup_asset("/fonts/MartianMono-OFL.txt")->bytes.find("The Martian Mono Project Authors"),
            std::string::npos);
}

using Fonts = AppFixture;

TEST_F(Fonts, PageLoadsTheFontsFromTheFontsFolderAndTheTextsOpenAsText) {
  const Json loaded = run_async(R"(
    const done = arguments[arguments.length - 1];
    const families = ['Anybody', 'Atkinson Hyperlegible Next', 'Martian Mono'];
    Promise.all(families.map(f => document.fonts.load(`16px "${f}"`))).then(() => {
      const faces = {};
      document.fonts.forEach(f => { faces[f.family.replace(/"/g, '')] = f.status; });
      // Where the style sheet's faces load from, resolved against the sheet.
      const files = [];
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (!(rule instanceof CSSFontFaceRule)) continue;
          const url = /url\(["']?([^"')]+)/.exec(rule.style.getPropertyValue('src'));
          if (url) files.push(new URL(url[1], sheet.href).href);
        }
      }
      done({faces: families.map(f => faces[f] ?? null), files: files.sort()});
    }, e => done({error: String(e)}));
  )");
  EXPECT_EQ(loaded["faces"], Json::array({"loaded", "loaded", "loaded"})) << loaded.dump();
  EXPECT_EQ(loaded["files"], Json::array({"vxapp://app/fonts/anybody-latin-standard-normal.woff2",
                                          "vxapp://app/fonts/atkinson-hyperlegible-next-latin-wght-normal.woff2",
                                          "vxapp://app/fonts/martian-mono-latin-wght-normal.woff2"}))
      << loaded.dump();

  // Each licence text beside the fonts opens as UTF-8 plain text.
  for (const auto& file : kFontFiles) {
    if (file.type == "font/woff2") continue;
    SCOPED_TRACE(file.path);
    auto loaded_text = navigate(std::string("vxapp://app") + std::string(file.path));
    ASSERT_TRUE(loaded_text) << loaded_text.error();
    const Json page = run(R"(
      return {url: location.href, type: document.contentType, charset: document.characterSet,
              start: document.body ? document.body.textContent.slice(0, 10) : null};
    )");
    EXPECT_EQ(page.value("url", ""), std::string("vxapp://app") + std::string(file.path)) << page.dump();
    EXPECT_EQ(page.value("type", ""), "text/plain") << page.dump();
    EXPECT_EQ(page.value("charset", ""), "UTF-8") << page.dump();
    EXPECT_EQ(page.value("start", ""), "Copyright ") << page.dump();
  }
}

}  // namespace
}  // namespace veltro::e2e
