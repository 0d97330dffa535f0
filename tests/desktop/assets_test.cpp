/*
 * Tests the lookup of embedded web assets, their MIME types and the content security policy.
 * Lookups run against a table built from a fixture directory, and the bytes returned are compared
 * with the files on disk; a small table written by hand covers failures. The policy tests split
 * the header text back into directives, so each one can be compared by name and the development
 * policy can be measured against the release one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/assets.hpp"

namespace veltro::test {
assets::AssetTable fixture_asset_table();
}

namespace veltro::assets {
namespace {

// The path must not start with a slash: joining an absolute path would discard the fixture
// directory. Callers therefore cut off the first character of a table path.
std::string fixture_bytes(std::string_view rel) {
  std::ifstream in(std::filesystem::path(VELTRO_ASSET_FIXTURE_DIR) / std::filesystem::path(rel), std::ios::binary);
  std::ostringstream out;
  // For an empty file this inserts nothing and sets the stream's failbit, but str() still returns
  // the empty string that the /empty.txt case expects.
  out << in.rdbuf();
  return out.str();
}

// Compares names exactly, including case, and returns the first match. An absent header gives
// nullopt, which differs from one with an empty value.
std::optional<std::string> header(const Asset& asset, std::string_view name) {
  for (const auto& [key, value] : asset.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(AssetTable, HoldsEveryFixtureFileSortedByPath) {
  const AssetTable table = test::fixture_asset_table();
  // Adding or removing a fixture file changes this number.
  ASSERT_EQ(table.count, 8u);
  EXPECT_TRUE(std::is_sorted(table.files, table.files + table.count,
                             [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; }));
  for (std::size_t i = 0; i < table.count; ++i) EXPECT_EQ(table.files[i].path.front(), '/');
}

// answered_by is the table path whose content comes back; it differs from the request when a page
// stands in for it.
struct LookupCase {
  std::string_view request;
  std::string_view answered_by;
  std::string_view mime;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, AnswersTheFileOrTheFallbackWithItsBytes) {
  const LookupCase& c = GetParam();
  auto asset = lookup_in_table(test::fixture_asset_table(), c.request);
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->path, c.answered_by);
  EXPECT_EQ(asset->mime, c.mime);
  EXPECT_EQ(header(*asset, "Content-Type"), std::string(c.mime));
  EXPECT_EQ(asset->bytes, fixture_bytes(c.answered_by.substr(1)));
  // Only pages carry the policy.
  const bool page = c.answered_by.ends_with(".html");
  EXPECT_EQ(header(*asset, "Content-Security-Policy").has_value(), page);
  if (page) {
    EXPECT_EQ(*header(*asset, "Content-Security-Policy"), content_security_policy(PolicyKind::Release));
  }
}

// A request is tried as a file, then as a page: /about finds /about.html and /docs finds
// /docs/index.html. Whatever matches nothing, including the invalid escape %zz, gets /index.html,
// so these lookups always succeed. The query is dropped and escapes are decoded before matching:
// %2D becomes the hyphen in the script's name.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/index.html", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/about", "/about.html", "text/html; charset=utf-8"},
                      LookupCase{"/docs", "/docs/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/docs/", "/docs/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/library", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/assets/", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/assets/app-AbCd1234.js", "/assets/app-AbCd1234.js", "text/javascript; charset=utf-8"},
                      LookupCase{"assets/app-AbCd1234.js", "/assets/app-AbCd1234.js", "text/javascript; charset=utf-8"},
                      LookupCase{"/assets/app-AbCd1234.js?v=2", "/assets/app-AbCd1234.js", "text/javascript; charset=utf-8"},
                      LookupCase{"/assets/app%2DAbCd1234.js", "/assets/app-AbCd1234.js", "text/javascript; charset=utf-8"},
                      LookupCase{"/assets/style.css", "/assets/style.css", "text/css; charset=utf-8"},
                      LookupCase{"/fonts/x.woff2", "/fonts/x.woff2", "font/woff2"},
                      LookupCase{"/favicon.svg", "/favicon.svg", "image/svg+xml"},
                      LookupCase{"/empty.txt", "/empty.txt", "text/plain; charset=utf-8"},
                      // Exact lookup is case-sensitive; the page takes over.
                      LookupCase{"/ABOUT.HTML", "/index.html", "text/html; charset=utf-8"},
                      LookupCase{"/assets/%zz", "/index.html", "text/html; charset=utf-8"}),
    // The cases hold pointers, so the default names would change from run to run.
    [](const ::testing::TestParamInfo<LookupCase>& info) { return "Case" + std::to_string(info.index); });

TEST(AssetLookupFailure, NoPageOrADamagedEntryGivesNothing) {
  // One entry has data that cannot be inflated, the other is an empty file. The first must give no
  // asset at all, the second a valid asset without bytes.
  const EmbeddedFile files[] = {
      {"/assets/a.js", "not a zlib stream", 12},
      {"/data.bin", "", 0},
  };
  // The table only points to the array, so the array has to outlive it, and the count has to match
  // its entries.
  const AssetTable table{files, 2};
  // No index page to fall back to.
  EXPECT_FALSE(lookup_in_table(table, "/library"));
  EXPECT_FALSE(lookup_in_table(table, "/"));
  // Present but not inflatable.
  EXPECT_FALSE(lookup_in_table(table, "/assets/a.js"));
  auto empty = lookup_in_table(table, "/data.bin");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bytes, "");
  EXPECT_EQ(empty->mime, "application/octet-stream");
}

// Only a dot inside the last path segment, and not at its start, begins an extension: /dir.d/file
// and /.hidden have none. Those and unknown extensions get the general binary type.
TEST(AssetMime, ByLowerCasedExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.mjs", "text/javascript; charset=utf-8"},
      {"/LOGO.SVG", "image/svg+xml"},
      {"/f.woff", "font/woff"},
      {"/f.ttf", "font/ttf"},
      {"/x.png", "image/png"},
      {"/x.json", "application/json"},
      {"/x.wasm", "application/wasm"},
      {"/Makefile", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/x.exe", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(asset_mime(path), mime) << path;
}

// Directive name -> sources, parsed back from the header text.
std::map<std::string, std::string> parse_policy(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // Splits at "; " and lets the last item run to the end. For "a x; b y" the items start at 0 and
  // 5; the start then becomes 10, past the length of 8, which ends the loop.
  while (start < text.size()) {
    auto end = text.find("; ", start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const auto space = item.find(' ');
    // emplace reports false for a name already present, so a directive that appears twice fails
    // the test.
    EXPECT_TRUE(out.emplace(item.substr(0, space), item.substr(space + 1)).second) << item;
    start = end + 2;
  }
  return out;
}

TEST(ContentSecurityPolicy, ReleaseAdmitsOnlyOwnFilesIpcAndTheFileSchemes) {
  auto policy = parse_policy(content_security_policy(PolicyKind::Release));
  // Checked before the lookups below, because operator[] adds an empty entry for an absent name
  // and would change the count.
  EXPECT_EQ(policy.size(), 14u);
  EXPECT_EQ(policy["default-src"], "'none'");
  EXPECT_EQ(policy["script-src"], "'self'");
  EXPECT_EQ(policy["style-src"], "'self'");
  EXPECT_EQ(policy["style-src-attr"], "'unsafe-inline'");
  EXPECT_EQ(policy["worker-src"], "'self' blob:");
  EXPECT_EQ(policy["font-src"], "'self' vxasset: http://vxasset.localhost");
  EXPECT_EQ(policy["media-src"], "'self' vxfile: http://vxfile.localhost");
  EXPECT_EQ(policy["connect-src"],
            "ipc: http://ipc.localhost vxfile: vxthumb: vxasset: http://vxfile.localhost http://vxthumb.localhost "
            "http://vxasset.localhost");
  for (const char* closed : {"base-uri", "form-action", "frame-ancestors", "frame-src", "object-src"}) {
    EXPECT_EQ(policy[closed], "'none'") << closed;
  }
  // 1420 is the port of the development server, which must not appear in the release policy.
  EXPECT_EQ(content_security_policy(PolicyKind::Release).find("1420"), std::string::npos);
}

TEST(ContentSecurityPolicy, DevelopmentAddsTheDevServerAndInlineCode) {
  auto release = parse_policy(content_security_policy(PolicyKind::Release));
  auto dev = parse_policy(content_security_policy(PolicyKind::Development));
  // One fewer than in release: style-src-attr is gone, since style-src itself admits inline styles
  // here.
  EXPECT_EQ(dev.size(), 13u);
  EXPECT_FALSE(dev.contains("style-src-attr"));
  EXPECT_EQ(dev["script-src"], "'self' 'unsafe-inline'");
  EXPECT_EQ(dev["style-src"], "'self' 'unsafe-inline'");
  // Built from the release value, so the development sources must follow the release ones in
  // exactly this order.
  EXPECT_EQ(dev["connect-src"], release["connect-src"] + " ws://localhost:1420 http://localhost:1420");
  EXPECT_EQ(dev["font-src"], release["font-src"] + " http://localhost:1420");
  EXPECT_EQ(dev["img-src"], release["img-src"] + " http://localhost:1420");
  for (const char* same : {"base-uri", "default-src", "form-action", "frame-ancestors", "frame-src", "media-src",
                           "object-src", "worker-src"}) {
    EXPECT_EQ(dev[same], release[same]) << same;
  }
}

}  // namespace
}  // namespace veltro::assets
