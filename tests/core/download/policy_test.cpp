#include "download/policy.hpp"

#include <gtest/gtest.h>

#include "catalog/endpoints.hpp"
#include "core/net/url_fixtures.hpp"
#include "download/allowed_hosts.hpp"
#include "update/endpoints.hpp"

namespace veltro {
namespace {

using test::url_of;

DownloadError host_error(std::string host) {
  return DownloadError{DownloadError::HostNotAllowed{std::move(host)}};
}
DownloadError insecure_error(std::string url) {
  return DownloadError{DownloadError::InsecureUrl{std::move(url)}};
}

// --- Built-in table ------------------------------------------------------------------

TEST(DownloadPolicyTable, BuiltinPolicyCopiesTheTableInOrder) {
  const DownloadPolicy policy = builtin_download_policy();
  EXPECT_FALSE(policy.allow_loopback_http);
  ASSERT_EQ(policy.hosts.size(), 9u);
  for (std::size_t i = 0; i < policy.hosts.size(); ++i) {
    EXPECT_EQ(policy.hosts[i].host, kBuiltinAllowedHosts[i].host);
    // Only the video editor's publisher (entry 2) may redirect to mirrors.
    EXPECT_EQ(policy.hosts[i].mirror_redirects, i == 1) << policy.hosts[i].host;
  }
}

TEST(DownloadPolicyTable, PublishersAndOwnEndpointsPass) {
  const DownloadPolicy policy = builtin_download_policy();
  std::vector<std::string_view> urls = {
      "https://download.blender.org/release/Blender4.2/blender-4.2.3-windows-x64.zip",
      "https://download.blender.org/release/Blender4.2/blender-4.2.3.sha256",
      "https://download.kde.org/stable/krita/5.2.6/krita-x64-5.2.6.zip",
      "https://download.kde.org/stable/kdenlive/25.08/windows/kdenlive-25.08.3.exe.sha256",
      "https://media.inkscape.org/dl/resources/file/inkscape-1.4.2_2025-05-13_f4327f4-x64.7z",
      "https://inkscape.org/release/inkscape-1.4.2/",
  };
  urls.insert(urls.end(), kCatalogSources.begin(), kCatalogSources.end());
  urls.insert(urls.end(), kUpdateEndpoints.begin(), kUpdateEndpoints.end());
  for (std::string_view text : urls) {
    SCOPED_TRACE(text);
    const Url url = url_of(text);
    auto allowed = check_download_url(policy, url);
    ASSERT_TRUE(allowed);
    EXPECT_EQ((*allowed)->host, url.host);
  }
}

// --- check_download_url ------------------------------------------------------------------

TEST(CheckDownloadUrl, SchemeCredentialsPortAndHost) {
  struct Case {
    const char* url;
    bool allow_loopback;
    bool loopback_listed;
    std::optional<DownloadError> error;  // none: passes
  };
  const Case cases[] = {
      {"https://download.blender.org/a.zip", false, false, std::nullopt},
      {"https://DOWNLOAD.Blender.ORG/a.zip", false, false, std::nullopt},
      {"https://download.blender.org:443/a.zip", false, false, std::nullopt},
      {"https://download.blender.org:8443/a.zip", false, false, host_error("download.blender.org:8443")},
      {"http://download.blender.org/a.zip", false, false,
       insecure_error("http://download.blender.org/a.zip")},
      {"ftp://download.blender.org/a.zip", false, false, insecure_error("ftp://download.blender.org/a.zip")},
      // Credentials and query are left out of the text, the fragment stays.
      {"https://me:secret@download.blender.org/a.zip?token=abc#part", false, false,
       insecure_error("https://download.blender.org/a.zip#part")},
      {"https://me@download.blender.org/a.zip", false, false,
       insecure_error("https://download.blender.org/a.zip")},
      {"https://evil.example.org/a.zip", false, false, host_error("evil.example.org")},
      {"https://download.blender.org./a.zip", false, false, host_error("download.blender.org.")},
      {"https://blender.org/a.zip", false, false, host_error("blender.org")},
      {"https://[::1]/a.zip", false, false, host_error("[::1]")},
      {"mailto:x@download.blender.org", false, false, insecure_error("mailto:x@download.blender.org")},
      // Loopback mode admits http and any port, but the host must be listed.
      {"http://127.0.0.1:8080/a.zip", true, true, std::nullopt},
      {"https://127.0.0.1:8443/a.zip", true, true, host_error("127.0.0.1:8443")},
      {"http://127.0.0.1:8080/a.zip", true, false, host_error("127.0.0.1")},
      {"http://127.0.0.1:8080/a.zip", false, true, insecure_error("http://127.0.0.1:8080/a.zip")},
      {"http://localhost:8080/a.zip", true, true, insecure_error("http://localhost:8080/a.zip")},
      {"http://u:p@127.0.0.1:8080/a.zip", true, true, insecure_error("http://127.0.0.1:8080/a.zip")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadPolicy policy = builtin_download_policy();
    policy.allow_loopback_http = c.allow_loopback;
    if (c.loopback_listed) policy.hosts.push_back({"127.0.0.1", false});
    const Url url = url_of(c.url);
    auto result = check_download_url(policy, url);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error) << download_error_text(result.error());
    } else {
      ASSERT_TRUE(result) << download_error_text(result.error());
      EXPECT_GE(*result, policy.hosts.data());
      EXPECT_LT(*result, policy.hosts.data() + policy.hosts.size());
    }
  }
}

TEST(CheckDownloadUrl, ReturnsTheMatchingEntry) {
  const DownloadPolicy policy = builtin_download_policy();
  auto kde = check_download_url(policy, url_of("https://download.kde.org/stable/x"));
  ASSERT_TRUE(kde);
  EXPECT_EQ(*kde, &policy.hosts[1]);
  EXPECT_TRUE((*kde)->mirror_redirects);

  // The first equal entry wins.
  DownloadPolicy doubled;
  doubled.hosts = {{"a.org", false}, {"a.org", true}};
  auto first = check_download_url(doubled, url_of("https://a.org/"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, &doubled.hosts[0]);
}

TEST(CheckDownloadUrl, HostlessUrlNamesAnEmptyHost) {
  DownloadPolicy policy;
  Url url;
  url.scheme = "https";
  url.path = "/x";
  auto result = check_download_url(policy, url);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), host_error(""));
}

TEST(IsLoopbackHttp, OnlyHttpToTheLoopbackLiteralWithTheFlag) {
  EXPECT_TRUE(is_loopback_http(true, url_of("http://127.0.0.1:9/")));
  EXPECT_FALSE(is_loopback_http(false, url_of("http://127.0.0.1:9/")));
  EXPECT_FALSE(is_loopback_http(true, url_of("https://127.0.0.1:9/")));
  EXPECT_FALSE(is_loopback_http(true, url_of("http://127.0.0.2/")));
  EXPECT_FALSE(is_loopback_http(true, url_of("http://localhost/")));
  EXPECT_FALSE(is_loopback_http(true, url_of("http://[::1]/")));
}

// --- check_public_https_url ---------------------------------------------------------------

TEST(CheckPublicHttpsUrl, DomainRules) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  struct Case {
    std::string url;
    std::optional<DownloadError> error;
  };
  const Case cases[] = {
      {"https://mirror.example.de/x", std::nullopt},  // only the last label counts
      {"https://ftp.nluug.nl/pub/x", std::nullopt},
      {"https://MIRROR.Example.DE:443/x#f", std::nullopt},
      {"https://" + label63 + ".org/", std::nullopt},
      {"https://xn--bcher-kva.de/", std::nullopt},
      {"https://a.example/x", host_error("a.example")},
      {"https://" + label64 + ".org/", host_error(label64 + ".org")},
      {"https://mirror/x", host_error("mirror")},
      {"https://mirror.org./x", host_error("mirror.org.")},
      {"https://-mirror.org/x", host_error("-mirror.org")},
      {"https://mirror-.org/x", host_error("mirror-.org")},
      {"https://a_b.org/x", host_error("a_b.org")},
      {"https://8.8.8.8/x", host_error("8.8.8.8")},
      {"https://[2606:4700::1111]/x", host_error("[2606:4700::1111]")},
      {"https://mirror.org:8443/x", host_error("mirror.org:8443")},
      {"http://mirror.org/x?a=b", insecure_error("http://mirror.org/x")},
      {"https://u:p@mirror.org/x", insecure_error("https://mirror.org/x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = check_public_https_url(url_of(c.url));
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result) << download_error_text(result.error());
    }
  }
}

TEST(CheckPublicHttpsUrl, ReservedTopLevelNames) {
  for (std::string_view top : {"lan", "corp", "home", "test", "arpa", "local", "onion", "private", "invalid",
                               "example", "internal", "intranet", "localhost", "localdomain"}) {
    const std::string host = "mirror." + std::string(top);
    auto result = check_public_https_url(url_of("https://" + host + "/"));
    ASSERT_FALSE(result) << host;
    EXPECT_EQ(result.error(), host_error(host));
    // As a middle label it is fine.
    EXPECT_TRUE(check_public_https_url(url_of("https://a." + std::string(top) + ".org/"))) << top;
  }
}

TEST(CheckPublicHttpsUrl, NumericTopLabelAndMissingHost) {
  // The URL reader already turns such hosts into addresses; a hand-made
  // record shows the label rule itself.
  Url numeric;
  numeric.scheme = "https";
  numeric.host_kind = HostKind::Domain;
  numeric.host = "mirror.123";
  numeric.path = "/";
  ASSERT_FALSE(check_public_https_url(numeric));
  EXPECT_EQ(check_public_https_url(numeric).error(), host_error("mirror.123"));

  Url hostless = numeric;
  hostless.host_kind = HostKind::None;
  hostless.host.clear();
  EXPECT_EQ(check_public_https_url(hostless).error(), host_error(""));
}

}  // namespace
}  // namespace veltro
