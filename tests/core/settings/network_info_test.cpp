#include "settings/network_info.hpp"

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "download/allowed_hosts.hpp"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::string download_endpoint(std::string_view host) {
  return R"({"purpose":"programDownload","host":")" + std::string(host) + R"(","urlPattern":"https://)" +
         std::string(host) + R"(/…","when":"afterConsent","enabled":true})";
}

TEST(NetworkInfo, FreshInstallationAnswer) {
  const NetworkInfo info = build_network_info(default_settings("/d", "/e"), {});
  std::string expected =
      R"({"endpoints":[)"
      R"({"purpose":"catalog","host":"veltro.studio","urlPattern":"https://veltro.studio/catalog/v1/catalog.json",)"
      R"("when":"onStart","enabled":true},)"
      R"({"purpose":"appUpdate","host":"veltro.studio","urlPattern":"https://veltro.studio/releases/latest.json",)"
      R"("when":"onStart","enabled":true})";
  for (std::string_view host :
       {"download.blender.org", "download.kde.org", "inkscape.org", "media.inkscape.org", "github.com",
        "objects.githubusercontent.com", "release-assets.githubusercontent.com"}) {
    expected += "," + download_endpoint(host);
  }
  expected += R"(],"recent":[],"telemetry":false})";
  EXPECT_EQ(network_info_to_json(info), expected);
}

TEST(NetworkInfo, DownloadEntriesFollowTheTableWithoutTheCatalogHosts) {
  const auto endpoints = network_endpoints(default_settings("/d", "/e"));
  ASSERT_EQ(endpoints.size(), 2 + kBuiltinAllowedHosts.size() - 2);
  std::size_t next = 2;
  for (const auto& allowed : kBuiltinAllowedHosts) {
    if (allowed.host == "veltro.studio" || allowed.host == "raw.githubusercontent.com") continue;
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
    const auto endpoints = network_endpoints(s);
    ASSERT_GE(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0].enabled, c.catalog_enabled);
    EXPECT_EQ(endpoints[0].when, c.catalog_when);
    EXPECT_EQ(endpoints[1].enabled, c.update_enabled);
    EXPECT_EQ(endpoints[1].when, c.update_when);
  }
}

TEST(NetworkInfo, RecentRequestsFromTheLogOldestFirst) {
  test::TempDir dir;
  RequestLog log(dir.path() / "network-log.json");
  record_network_request(log, "download.kde.org", RequestPurpose::ProgramDownload, std::nullopt, 0);
  record_network_request(log, "veltro.studio", RequestPurpose::Catalog, std::uint16_t{200}, 1234);
  SettingsStore store(dir.path() / "settings.json", default_settings("/d", "/e"));

  const NetworkInfo info = network_info(store, log);
  ASSERT_EQ(info.recent.size(), 2u);
  EXPECT_EQ(info.recent[0].host, "download.kde.org");
  EXPECT_FALSE(info.telemetry);

  const std::string text = network_info_to_json(info);
  const std::string first =
      R"("recent":[{"at":")" + info.recent[0].at +
      R"(","host":"download.kde.org","purpose":"programDownload","status":null,"bytes":0},)";
  EXPECT_NE(text.find(first), std::string::npos) << text;
  EXPECT_NE(text.find(R"("purpose":"catalog","status":200,"bytes":1234}],"telemetry":false})"),
            std::string::npos);
}

TEST(NetworkInfo, HostOfAUrl) {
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
