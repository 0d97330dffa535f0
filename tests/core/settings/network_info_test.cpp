/*
 * Checks the list of network addresses shown to the user, the recent requests beside it and the
 * JSON made from both. The list is built from the settings and from fixed tables of catalog
 * sources, update manifests and allowed download hosts. One test pins the whole answer as text,
 * while others compare the list with those tables, so a new table entry has to show up there too.
 * The recent part comes from a request log that the test fills itself.
 */
#include "settings/network_info.hpp"

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include <set>

#include "catalog/endpoints.hpp"
#include "download/allowed_hosts.hpp"
#include "update/endpoints.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// Builds the expected JSON of one download entry. The host appears twice, alone and inside the
// pattern, and the other values are the same for each download host.
std::string download_endpoint(std::string_view host) {
  return R"({"purpose":"programDownload","host":")" + std::string(host) + R"(","urlPattern":"https://)" +
         std::string(host) + R"(/…","when":"afterConsent","enabled":true,"fallback":false})";
}

TEST(NetworkInfo, FreshInstallationAnswer) {
  // The empty second argument stands for a log without requests, which gives the empty "recent"
  // list.
  const NetworkInfo info = build_network_info(default_settings("/d", "/e"), {});
  std::string expected =
      R"({"endpoints":[)"
      R"({"purpose":"catalog","host":"veltro.studio","urlPattern":"https://veltro.studio/catalog/v1/catalog.json",)"
      R"("when":"onStart","enabled":true,"fallback":false},)"
      R"({"purpose":"catalog","host":"raw.githubusercontent.com",)"
      R"("urlPattern":"https://raw.githubusercontent.com/veltro-studio/veltro-studio/main/catalog/catalog.json",)"
      R"("when":"onStart","enabled":true,"fallback":true},)"
      R"({"purpose":"appUpdate","host":"veltro.studio","urlPattern":"https://veltro.studio/releases/latest.json",)"
      R"("when":"onStart","enabled":true,"fallback":false},)"
      R"({"purpose":"appUpdate","host":"github.com",)"
      R"("urlPattern":"https://github.com/veltro-studio/veltro-studio/releases/latest/download/latest.json",)"
      R"("when":"onStart","enabled":true,"fallback":true})";
  // The order matters, because the text is compared as a whole. "github.com" appears here and
  // among the update addresses, since entries are listed per purpose and not merged by host.
  for (std::string_view host :
       {"download.blender.org", "download.kde.org", "inkscape.org", "media.inkscape.org", "github.com",
        "objects.githubusercontent.com", "release-assets.githubusercontent.com"}) {
    expected += "," + download_endpoint(host);
  }
  expected += R"(],"recent":[],"telemetry":false})";
  EXPECT_EQ(network_info_to_json(info), expected);
}

// The page claims to list every address the program asks: each configured
// catalog source and update manifest is there, in the order tried, with the
// later ones marked as asked only when the one before did not answer, and
// no host is listed that the program never asks.
TEST(NetworkInfo, ListsEveryConfiguredSourceAndNothingElse) {
  const auto endpoints = network_endpoints(default_settings("/d", "/e"));
  // Collects the entries of one purpose in list order. The pointers lead into endpoints, which is
  // const and outlives them.
  auto listed = [&](RequestPurpose purpose) {
    std::vector<const NetworkEndpoint*> found;
    for (const auto& e : endpoints) {
      if (e.purpose == purpose) found.push_back(&e);
    }
    return found;
  };
  // Generic, so one check serves both tables. An ASSERT in here leaves only the lambda, and the
  // rest of the test still runs.
  auto check = [&](RequestPurpose purpose, const auto& urls) {
    const auto found = listed(purpose);
    ASSERT_EQ(found.size(), urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
      EXPECT_EQ(found[i]->url_pattern, urls[i]);
      EXPECT_EQ(found[i]->host, url_host(urls[i]));
      EXPECT_FALSE(found[i]->host.empty()) << urls[i];
      // Only the first address of a purpose is a main source; those after it are fallbacks.
      EXPECT_EQ(found[i]->fallback, i > 0) << urls[i];
      EXPECT_EQ(found[i]->when, EndpointWhen::OnStart) << urls[i];
    }
  };
  check(RequestPurpose::Catalog, kCatalogSources);
  check(RequestPurpose::AppUpdate, kUpdateEndpoints);

  // Sets drop repeated hosts, so the comparison is about which hosts appear, not how often.
  std::set<std::string> asked;
  for (std::string_view url : kCatalogSources) asked.insert(url_host(url));
  for (std::string_view url : kUpdateEndpoints) asked.insert(url_host(url));
  for (const auto& allowed : kBuiltinAllowedHosts) asked.insert(std::string(allowed.host));
  std::set<std::string> shown;
  for (const auto& e : endpoints) shown.insert(e.host);
  // Equality works both ways: a host missing from the list fails, and so does one that no table
  // contains.
  EXPECT_EQ(shown, asked);
}

TEST(NetworkInfo, DownloadEntriesFollowTheTableWithoutTheCatalogHosts) {
  const auto endpoints = network_endpoints(default_settings("/d", "/e"));
  const std::size_t sources = kCatalogSources.size() + kUpdateEndpoints.size();
  // The two hosts skipped below are in the allowed table but get no download entry. With two
  // catalog sources, two update addresses and nine allowed hosts that makes 4 + 9 - 2 = 11
  // entries.
  ASSERT_EQ(endpoints.size(), sources + kBuiltinAllowedHosts.size() - 2);
  // Download entries start right after the source entries and keep the order of the table.
  std::size_t next = sources;
  for (const auto& allowed : kBuiltinAllowedHosts) {
    if (allowed.host == "veltro.studio" || allowed.host == "raw.githubusercontent.com") continue;
    // Stops before an index beyond the end.
    ASSERT_LT(next, endpoints.size());
    EXPECT_EQ(endpoints[next].host, allowed.host);
    EXPECT_EQ(endpoints[next].purpose, RequestPurpose::ProgramDownload);
    EXPECT_EQ(endpoints[next].when, EndpointWhen::AfterConsent);
    EXPECT_TRUE(endpoints[next].enabled);
    ++next;
  }
  for (const auto& endpoint : endpoints) EXPECT_NE(endpoint.purpose, RequestPurpose::ModelDownload);
}

TEST(NetworkInfo, SwitchesFollowTheSettings) {
  struct Case {
    bool auto_refresh;
    UpdateFrequency frequency;
    bool catalog_enabled;
    EndpointWhen catalog_when;
    bool update_enabled;
    EndpointWhen update_when;
  };
  // All four combinations of the two switches are covered, so neither can influence the other
  // unnoticed. A switched-off purpose stays listed, but as disabled and on demand. Daily and
  // weekly both count as switched on.
  const Case cases[] = {
      {true, UpdateFrequency::Weekly, true, EndpointWhen::OnStart, true, EndpointWhen::OnStart},
      {false, UpdateFrequency::Daily, false, EndpointWhen::OnDemand, true, EndpointWhen::OnStart},
      {true, UpdateFrequency::Never, true, EndpointWhen::OnStart, false, EndpointWhen::OnDemand},
      {false, UpdateFrequency::Never, false, EndpointWhen::OnDemand, false, EndpointWhen::OnDemand},
  };
  for (const auto& c : cases) {
    Settings s = default_settings("/d", "/e");
    s.catalog.auto_refresh = c.auto_refresh;
    s.updates.frequency = c.frequency;
    // Both addresses of a purpose follow its switch.
    for (const auto& e : network_endpoints(s)) {
      if (e.purpose == RequestPurpose::Catalog) {
        EXPECT_EQ(e.enabled, c.catalog_enabled) << e.url_pattern;
        EXPECT_EQ(e.when, c.catalog_when) << e.url_pattern;
      } else if (e.purpose == RequestPurpose::AppUpdate) {
        EXPECT_EQ(e.enabled, c.update_enabled) << e.url_pattern;
        EXPECT_EQ(e.when, c.update_when) << e.url_pattern;
      }
    }
  }
}

TEST(NetworkInfo, RecentRequestsFromTheLogOldestFirst) {
  test::TempDir dir;
  RequestLog log(dir.path() / "network-log.json");
  // No status is recorded here, which must become null in the JSON rather than 0.
  record_network_request(log, "download.kde.org", RequestPurpose::ProgramDownload, std::nullopt, 0);
  record_network_request(log, "veltro.studio", RequestPurpose::Catalog, std::uint16_t{200}, 1234);
  SettingsStore store(dir.path() / "settings.json", default_settings("/d", "/e"));

  const NetworkInfo info = network_info(store, log);
  ASSERT_EQ(info.recent.size(), 2u);
  EXPECT_EQ(info.recent[0].host, "download.kde.org");
  EXPECT_FALSE(info.telemetry);

  const std::string text = network_info_to_json(info);
  // The time is set when the request is recorded, so it is taken from the answer instead of being
  // written out. The opening "recent":[ ties this entry to the start of the list.
  const std::string first =
      R"("recent":[{"at":")" + info.recent[0].at +
      R"(","host":"download.kde.org","purpose":"programDownload","status":null,"bytes":0},)";
  EXPECT_NE(text.find(first), std::string::npos) << text;
  // The closing bracket right after this entry shows that the later request comes last.
  EXPECT_NE(text.find(R"("purpose":"catalog","status":200,"bytes":1234}],"telemetry":false})"),
            std::string::npos);
}

TEST(NetworkInfo, HostOfAUrl) {
  // User, password and port are dropped, the brackets of an IPv6 address stay, and text that is
  // not a URL gives an empty host.
  const std::pair<const char*, const char*> cases[] = {
      {"https://veltro.studio/catalog/v1/catalog.json", "veltro.studio"},
      {"https://example.org", "example.org"},
      {"https://user:pw@example.org:8443/x?y#z", "example.org"},
      {"https://[::1]:443/x", "[::1]"},
      {"kein url", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(url_host(url), host) << url;
}

}  // namespace
}  // namespace veltro
