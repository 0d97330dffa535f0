/*
 * Follows a link request from its JSON shape to the address handed to the system.
 * external_target_url looks the target up in the catalog or among the app's own pages,
 * checked_https_url then parses and normalises the result, and open_external does both for a whole
 * App before it calls the opener. The tests take the first two steps through outcome and the last
 * through RecordingOpener, so no browser is started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/external_link_ops.hpp"
#include "config/site.hpp"
#include "core/temp_dir.hpp"
#include "desktop/test_app.hpp"
#include "error/core_error.hpp"

namespace veltro {
namespace {

// Stands in for the system's opener. open_url notes the address before it looks at failure, so a
// failed attempt is listed in urls too. The two folder methods return an error, which makes a link
// that takes the wrong route fail its test.
class RecordingOpener final : public SystemOpener {
 public:
  tl::expected<void, std::string> open_url(const std::string& url) override {
    urls.push_back(url);
    if (failure) return tl::unexpected(*failure);
    return {};
  }
  tl::expected<void, std::string> open_folder(const std::filesystem::path&) override {
    return tl::unexpected(std::string("unerwartet"));
  }
  tl::expected<void, std::string> reveal_item(const std::filesystem::path&) override {
    return tl::unexpected(std::string("unerwartet"));
  }
  std::vector<std::string> urls;
  // While set, open_url fails with this text; it stays in force until a test resets it.
  std::optional<std::string> failure;
};

// Holds one entry for each way a link can turn out: usable, wrong scheme, no scheme at all, and an
// id that appears twice. Of the programs, krita has no release notes address, blender has one, and
// "leer" has no addresses set.
Catalog test_catalog() {
  Catalog catalog;
  catalog.links.push_back({"Shop", "Laden", "HTTPS://Shop.Example.ORG/Start?x=1", "", std::nullopt});
  catalog.links.push_back({"alt", "Alt", "http://plain.example.org/", "", std::nullopt});
  catalog.links.push_back({"mail", "Post", "mailto:a@example.org", "", std::nullopt});
  catalog.links.push_back({"datei", "Datei", "file:///etc/passwd", "", std::nullopt});
  catalog.links.push_back({"js", "Skript", "javascript:alert(1)", "", std::nullopt});
  catalog.links.push_back({"relativ", "Relativ", "/nur/ein/pfad", "", std::nullopt});
  // Repeats the id of the first entry. The expected address for "Shop" is that of the first, so a
  // lookup that let the last entry win would fail.
  catalog.links.push_back({"Shop", "Zweiter", "https://second.example.org/", "", std::nullopt});
  ProgramSpec krita;
  krita.id = "krita";
  krita.homepage = "https://krita.org/de/";
  krita.license.url = "https://invent.kde.org/graphics/krita/-/blob/master/COPYING.txt";
  ProgramSpec blender;
  blender.id = "blender";
  blender.homepage = "https://www.blender.org/";
  blender.release_notes_url = "https://www.blender.org/download/releases/";
  ProgramSpec empty;
  empty.id = "leer";
  catalog.programs = {krita, blender, empty};
  return catalog;
}

ExternalTarget link(std::string id) { return ExternalTarget{ExternalTarget::CatalogLink{std::move(id)}}; }
ExternalTarget program(std::string id, ProgramPage page) {
  return ExternalTarget{ExternalTarget::Program{std::move(id), page}};
}
ExternalTarget app_page(AppPage page) { return ExternalTarget{ExternalTarget::App{page}}; }

// The address that would be opened, or the error as "kind: detail".
std::string outcome(const Catalog& catalog, const ExternalTarget& target) {
  auto url = external_target_url(catalog, target);
  // The "error: " prefix marks a target that was not found at all, as opposed to an address that
  // was found and then refused, which reads "invalid field: reason".
  if (!url) return "error: " + core_error_text(url.error());
  auto checked = checked_https_url(*url);
  if (!checked) {
    const auto* invalid = std::get_if<InvalidInput>(&checked.error().v);
    return invalid ? "invalid " + invalid->field + ": " + invalid->reason : core_error_text(checked.error());
  }
  return *checked;
}

TEST(ExternalLinks, TargetsResolveToCheckedHttpsAddresses) {
  const Catalog catalog = test_catalog();
  const std::string site(kSiteBaseUrl);
  const std::string source(kSourceRepositoryUrl);
  const std::string only_https = "invalid target: Nur https-Adressen werden geöffnet";
  struct Case {
    ExternalTarget target;
    std::string expected;
  };
  // The krita release notes row expects the homepage, because that program has no release notes
  // address of its own; the blender row shows that a set address takes precedence. The four
  // only_https rows are found in the catalog and refused for their scheme alone, plain http
  // included.
  const std::vector<Case> cases = {
      {app_page(AppPage::Help), site + "/anleitung/"},
      {app_page(AppPage::ReleaseNotes), site + "/releases/"},
      {app_page(AppPage::Downloads), site + "/"},
      {app_page(AppPage::SourceCode), source},
      {app_page(AppPage::ThirdParty), source + "/tree/main/docs/third-party"},
      {link("Shop"), "https://shop.example.org/Start?x=1"},
      {link("alt"), only_https},
      {link("mail"), only_https},
      {link("datei"), only_https},
      {link("js"), only_https},
      {program("krita", ProgramPage::Homepage), "https://krita.org/de/"},
      {program("krita", ProgramPage::License), "https://invent.kde.org/graphics/krita/-/blob/master/COPYING.txt"},
      {program("krita", ProgramPage::ReleaseNotes), "https://krita.org/de/"},
      {program("blender", ProgramPage::ReleaseNotes), "https://www.blender.org/download/releases/"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(catalog, c.target), c.expected) << c.expected;
}

TEST(ExternalLinks, UnknownIdsAndUnparsableAddressesAreRefused) {
  const Catalog catalog = test_catalog();
  // Ids are compared exactly: the catalog has "Shop" and "krita", so "shop" and "Krita" are both
  // unknown, and the error repeats the id as it was asked for.
  auto missing_link = external_target_url(catalog, link("shop"));
  ASSERT_FALSE(missing_link);
  EXPECT_EQ(missing_link.error(), (CoreError{CoreError::NotFound{EntityKind::CatalogLink, "shop"}}));
  auto missing_program = external_target_url(catalog, program("Krita", ProgramPage::Homepage));
  ASSERT_FALSE(missing_program);
  EXPECT_EQ(missing_program.error(), (CoreError{CoreError::NotFound{EntityKind::Program, "Krita"}}));

  // Both ids exist, so the lookup succeeds and the refusal comes from parsing: "leer" has no
  // homepage set and "/nur/ein/pfad" has no scheme. Only the start of the text is compared, as the
  // rest is the parser's own wording.
  for (const auto& target : {program("leer", ProgramPage::Homepage), link("relativ")}) {
    const std::string text = outcome(catalog, target);
    EXPECT_TRUE(text.starts_with("invalid target: ungültige Adresse: ")) << text;
  }
}

TEST(ExternalLinks, RequestShapesAreReadStrictly) {
  struct Case {
    const char* json;
    bool ok;
  };
  // The order of keys is free, but each kind accepts only its own pages: "homepage" is refused for
  // appPage and "downloads" for programPage. A missing kind, a missing id, an id that is a number
  // and a kind that carries a raw url are refused as well.
  for (const auto& c : std::vector<Case>{
           {R"({"target":{"kind":"appPage","page":"downloads"}})", true},
           {R"({"target":{"page":"help","kind":"appPage"}})", true},
           {R"({"target":{"kind":"catalogLink","linkId":"Shop"}})", true},
           {R"({"target":{"kind":"programPage","programId":"krita","page":"license"}})", true},
           {R"({"target":{"kind":"appPage","page":"homepage"}})", false},
           {R"({"target":{"kind":"programPage","programId":"krita","page":"downloads"}})", false},
           {R"({"target":{"kind":"programPage","page":"license"}})", false},
           {R"({"target":{"kind":"url","url":"https://example.org/"}})", false},
           {R"({"target":{"linkId":"Shop"}})", false},
           {R"({"target":{"kind":"catalogLink","linkId":7}})", false},
           {R"({})", false},
       }) {
    EXPECT_EQ(json::read_document(c.json, read_open_external_req).has_value(), c.ok) << c.json;
  }
}

TEST(ExternalLinks, OpensTheNormalisedAddressAndReportsTheOpenersFailure) {
  test::TempDir dir;
  auto app = test::open_test_app(dir);
  ASSERT_NE(app, nullptr);
  RecordingOpener opener;
  ASSERT_TRUE(open_external(*app, OpenExternalReq{app_page(AppPage::Downloads)}, opener));
  // Comparing the whole list also proves that the address was opened exactly once.
  EXPECT_EQ(opener.urls, std::vector<std::string>{std::string(kSiteBaseUrl) + "/"});

  opener.failure = "kein Browser";
  auto failed = open_external(*app, OpenExternalReq{app_page(AppPage::Help)}, opener);
  ASSERT_FALSE(failed);
  const auto* internal = std::get_if<AppError::Internal>(&failed.error().v);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->message, "Adresse nicht geöffnet: kein Browser");
  EXPECT_EQ(internal->correlation_id.size(), 36u);

  // The list still holds both earlier addresses, the failed one included, so it has to be emptied
  // before the last check can show that an unknown link never reaches the opener.
  opener.urls.clear();
  auto unknown = open_external(*app, OpenExternalReq{link("gibt-es-nicht")}, opener);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(std::holds_alternative<AppError::NotFound>(unknown.error().v));
  EXPECT_TRUE(opener.urls.empty());
}

}  // namespace
}  // namespace veltro
