/*
 * Pins down how URLs and IP addresses are read, printed and judged. The tests are mostly tables
 * run through one loop: parse_url or parse_ip_address reads the input, and the result is compared
 * with the expected text, parts or error message. The URL reader follows browsers and accepts odd
 * spellings by normalising them, while the address reader takes strict forms only. is_public_ip
 * works on parsed addresses, and Url::ip() leads from a URL to such an address.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include "core/net/url_fixtures.hpp"

namespace veltro {
namespace {

using test::url_of;

// --- URL reading ------------------------------------------------------------------

TEST(UrlParse, ReadsAndNormalisesLikeABrowser) {
  // text is the whole URL as printed after reading. port stays empty both when none is given and
  // when it is the scheme's default.
  struct Case {
    const char* input;
    const char* text;
    HostKind kind;
    const char* host;
    std::optional<std::uint16_t> port;
  };
  // In a short IPv4 form the last number fills the bytes left over: 0x7f.1 is 127 followed by 1 in
  // three bytes, so 127.0.0.1. As one number, 2130706433 is 0x7F000001, the same address. A
  // leading zero means octal, so 010 is 8. In the IPv6 case 192.168 becomes c0a8 and 1.1 becomes
  // 0101, printed as 101. The sftp case shows that an unlisted scheme keeps the host's capitals
  // and its port 22.
  const Case cases[] = {
      {"https://download.blender.org/release/a.zip", "https://download.blender.org/release/a.zip",
       HostKind::Domain, "download.blender.org", std::nullopt},
      {"HTTPS://Download.KDE.org/stable/", "https://download.kde.org/stable/", HostKind::Domain,
       "download.kde.org", std::nullopt},
      // The scheme's default port is dropped, any other kept.
      {"https://github.com:443/x", "https://github.com/x", HostKind::Domain, "github.com", std::nullopt},
      {"https://github.com:8443/x", "https://github.com:8443/x", HostKind::Domain, "github.com", 8443},
      {"http://127.0.0.1:80/", "http://127.0.0.1/", HostKind::Ipv4, "127.0.0.1", std::nullopt},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", HostKind::Ipv4, "127.0.0.1", 8080},
      {"https://example.org:/x", "https://example.org/x", HostKind::Domain, "example.org", std::nullopt},
      // IPv4 in the forms browsers accept, shown dotted.
      {"https://0x7f.1/", "https://127.0.0.1/", HostKind::Ipv4, "127.0.0.1", std::nullopt},
      {"https://2130706433/", "https://127.0.0.1/", HostKind::Ipv4, "127.0.0.1", std::nullopt},
      {"https://010.0.0.1/", "https://8.0.0.1/", HostKind::Ipv4, "8.0.0.1", std::nullopt},
      {"https://[::FFFF:192.168.1.1]:8080/", "https://[::ffff:c0a8:101]:8080/", HostKind::Ipv6,
       "[::ffff:c0a8:101]", 8080},
      {"https://[2001:db8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/", HostKind::Ipv6,
       "[2001:db8::1:0:0:1]", std::nullopt},
      // Dot segments, backslashes, missing path, blanks and tabs.
      {"https://h.org/a/./b/../c", "https://h.org/a/c", HostKind::Domain, "h.org", std::nullopt},
      {"https://h.org/a/%2E%2e/b", "https://h.org/b", HostKind::Domain, "h.org", std::nullopt},
      {"https://h.org/../../x", "https://h.org/x", HostKind::Domain, "h.org", std::nullopt},
      {"https:\\\\h.org\\a\\b", "https://h.org/a/b", HostKind::Domain, "h.org", std::nullopt},
      {"https://h.org", "https://h.org/", HostKind::Domain, "h.org", std::nullopt},
      {"  https://h.o\trg/a b?q r#f g \n", "https://h.org/a%20b?q%20r#f%20g", HostKind::Domain, "h.org",
       std::nullopt},
      {"https://h.org/\xC3\xA4", "https://h.org/%C3%A4", HostKind::Domain, "h.org", std::nullopt},
      // Percent-encoded and international host names.
      {"https://%67ithub.com/", "https://github.com/", HostKind::Domain, "github.com", std::nullopt},
      {"https://b\xC3\xBC"
       "cher.de/",
       "https://xn--bcher-kva.de/", HostKind::Domain, "xn--bcher-kva.de", std::nullopt},
      // Other schemes.
      {"mailto:info@veltro.studio", "mailto:info@veltro.studio", HostKind::None, "", std::nullopt},
      {"ftp://files.example.org/", "ftp://files.example.org/", HostKind::Domain, "files.example.org",
       std::nullopt},
      {"file:///etc/hosts", "file:///etc/hosts", HostKind::None, "", std::nullopt},
      {"sftp://User@Host:22/x", "sftp://User@Host:22/x", HostKind::Domain, "Host", 22},
  };
  for (const Case& c : cases) {
    // Names the input in any failure below, since all cases share the same lines.
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    // Must be an ASSERT: the lines below read through url, which holds no value after a failure.
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->host_kind, c.kind);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
  }
}

TEST(UrlParse, SplitsCredentialsQueryAndFragment) {
  // The last "@" ends the credentials and the first ":" among them splits name from password. So
  // the password is "p@ss:w", and its "@" and ":" are kept percent-encoded so that the printed URL
  // reads the same way again.
  const Url url = url_of("https://us er:p@ss:w@github.com/a?x=1&y#frag");
  EXPECT_EQ(url.username, "us%20er");
  EXPECT_EQ(url.password, std::optional<std::string>("p%40ss%3Aw"));
  EXPECT_EQ(url.host, "github.com");
  EXPECT_EQ(url.path, "/a");
  EXPECT_EQ(url.query, std::optional<std::string>("x=1&y"));
  EXPECT_EQ(url.fragment, std::optional<std::string>("frag"));

  // A colon with nothing after it counts as no password, not as an empty one.
  const Url no_password = url_of("https://user:@github.com/");
  EXPECT_EQ(no_password.username, "user");
  EXPECT_FALSE(no_password.password);

  // With neither name nor password the "@" itself is dropped from the text.
  const Url empty_userinfo = url_of("https://@github.com/");
  EXPECT_TRUE(empty_userinfo.username.empty());
  EXPECT_FALSE(empty_userinfo.password);
  EXPECT_EQ(empty_userinfo.text(), "https://github.com/");
}

TEST(UrlParse, RefusesWhatIsNoAbsoluteUrl) {
  struct Case {
    const char* input;
    const char* error;
  };
  // The messages are compared word for word, so rewording one in the parser needs a change here.
  // Some limits: 65536 is one above the highest port, nine groups are one too many for IPv6, and
  // "::" may stand once. "example.123" counts as IPv4 because its last label is a number, and then
  // fails as such. In "a%2fb" the escape is decoded first and gives a slash, which no host may
  // hold.
  const Case cases[] = {
      {"", "relative URL without a base"},
      {"/catalog.json", "relative URL without a base"},
      {"download.blender.org/x", "relative URL without a base"},
      {"1https://x.org/", "relative URL without a base"},
      {"https://", "empty host"},
      {"https:///", "empty host"},
      {"https://user@/x", "empty host"},
      {"https://:443/x", "empty host"},
      {"https://h.org:65536/", "invalid port number"},
      {"https://h.org:8a/", "invalid port number"},
      {"https://h.org:-1/", "invalid port number"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"https://[::1::2]/", "invalid IPv6 address"},
      {"https://[::1%25eth0]/", "invalid IPv6 address"},
      {"https://256.0.0.1/", "invalid IPv4 address"},
      {"https://1.2.3.4.5/", "invalid IPv4 address"},
      {"https://example.123/", "invalid IPv4 address"},
      {"https://exa mple.org/", "invalid domain character"},
      {"https://a%2fb.org/", "invalid domain character"},
      {"https://a<b.org/", "invalid domain character"},
      {"https://xn--a.org/", "invalid international domain name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    ASSERT_FALSE(url) << url->text();
    EXPECT_EQ(url.error(), c.error);
  }
}

TEST(UrlParse, HostEscapesThatDoNotDecode) {
  struct Case {
    const char* input;
    const char* error;
  };
  // Two kinds of failure are told apart. A broken escape leaves its "%" in the host, and %00
  // decodes to a zero byte; both are forbidden characters. %FF and %C0%AE do decode, but to bytes
  // that are no valid UTF-8, so they fail as an international name.
  const Case cases[] = {
      {"https://a%zz.org/", "invalid domain character"},
      {"https://a%2.org/", "invalid domain character"},
      {"https://a%.org/", "invalid domain character"},
      {"https://a%00.org/", "invalid domain character"},
      {"https://%FF.org/", "invalid international domain name"},
      {"https://%C0%AE.org/", "invalid international domain name"},  // overlong "."
      {"https://\xFF.org/", "invalid international domain name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_url(c.input);
    ASSERT_FALSE(url) << url->text();
    EXPECT_EQ(url.error(), c.error);
  }
  // Escaped UTF-8 reads like the raw text.
  EXPECT_EQ(url_of("https://b%C3%BCcher.de/").host, "xn--bcher-kva.de");
}

// --- IP addresses ----------------------------------------------------------------------------

TEST(IsPublicIp, Ranges) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      // IPv4 table and its borders.
      {"0.0.0.0", false},
      {"0.255.255.255", false},
      {"1.0.0.0", true},
      {"8.8.8.8", true},
      {"10.0.0.1", false},
      {"11.0.0.1", true},
      {"100.63.255.255", true},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.128.0.0", true},
      {"127.0.0.1", false},
      {"127.255.255.255", false},
      {"169.254.1.1", false},
      {"169.255.0.1", true},
      {"172.15.0.1", true},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.0.0.9", false},
      {"192.0.0.255", false},
      {"192.0.1.1", true},
      {"192.0.2.1", false},
      {"192.88.99.1", true},
      {"192.168.1.1", false},
      {"198.17.0.1", true},
      {"198.18.0.1", false},
      {"198.19.255.255", false},
      {"198.20.0.1", true},
      {"198.51.100.7", false},
      {"203.0.113.7", false},
      {"203.0.114.1", true},
      {"223.255.255.255", true},
      {"224.0.0.1", false},
      {"239.255.255.255", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      // IPv6: mapped and NAT64 addresses by their IPv4 part.
      {"::ffff:192.168.1.1", false},
      {"::ffff:8.8.8.8", true},
      {"::ffff:127.0.0.1", false},
      {"64:ff9b::10.0.0.1", false},
      {"64:ff9b::8.8.8.8", true},
      {"64:ff9b:1::8.8.8.8", true},
      {"64:ff9b:1::10.0.0.1", true},  // not the /96 prefix
      {"::", false},
      {"::1", false},
      {"::2", true},
      {"::10.0.0.1", true},  // IPv4-compatible counts as public
      {"ff02::1", false},
      {"fc00::1", false},
      {"fdff::1", false},
      {"fe80::1", false},
      {"febf::1", false},
      {"fec0::1", false},
      {"feff::1", false},
      {"fe7f::1", true},
      {"2001:db8::1", false},
      {"2001:db9::1", true},
      {"100::1", false},
      {"100:0:0:1::1", true},
      {"2606:4700:4700::1111", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto address = parse_ip_address(c.address);
    // A case whose address does not parse stops the test here, so a typing error in the table
    // cannot pass for an address that is not public.
    ASSERT_TRUE(address);
    EXPECT_EQ(is_public_ip(*address), c.is_public);
  }
}

TEST(IpAddressText, ParsesStrictlyAndPrintsCanonically) {
  struct Case {
    const char* input;
    const char* text;  // nullptr: refused
  };
  const Case cases[] = {
      {"192.168.0.1", "192.168.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},  // the longer run is compressed
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},          // the first of equal runs
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},       // a single zero group stays
      {"::ffff:1.2.3.4", "::ffff:102:304"},
      {"192.168.000.1", nullptr},
      {"192.168.0", nullptr},
      {"256.0.0.1", nullptr},
      {"1.2.3.4.", nullptr},
      {" 1.2.3.4", nullptr},
      {"0x7f.0.0.1", nullptr},
      {"[::1]", nullptr},
      {"fe80::1%eth0", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"12345::", nullptr},
      {"::ffff:1.2.3.04", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto address = parse_ip_address(c.input);
    // A refused input has no text to compare; going on would read an empty result.
    if (!c.text) {
      EXPECT_FALSE(address);
      continue;
    }
    ASSERT_TRUE(address);
    // The parsed address is either IPv4 or IPv6; visit picks the printing function that fits.
    EXPECT_EQ(std::visit([](const auto& a) { return ip_address_text(a); }, *address), c.text);
  }
}

TEST(UrlIp, GivesTheAddressOfLiteralHosts) {
  // Comparing with an Ipv4Address checks the kind of address as well as its four bytes.
  EXPECT_EQ(url_of("https://10.1.2.3/").ip(), std::optional<IpAddress>(Ipv4Address{{10, 1, 2, 3}}));
  auto v6 = url_of("https://[::1]/").ip();
  ASSERT_TRUE(v6);
  EXPECT_FALSE(is_public_ip(*v6));
  // A host name gives no address: ip() reads what is written in the URL and looks nothing up.
  EXPECT_FALSE(url_of("https://github.com/").ip());
}

TEST(RedactedUrl, DropsCredentialsAndQueryOnly) {
  // Port and fragment survive; the user name, the password and the query go, together with their
  // "@" and "?".
  EXPECT_EQ(redacted_url(url_of("https://a:b@h.org:8443/p/q?x=1#frag")), "https://h.org:8443/p/q#frag");
  EXPECT_EQ(redacted_url(url_of("https://h.org/p")), "https://h.org/p");
}

}  // namespace
}  // namespace veltro
