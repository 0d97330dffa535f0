/*
 * Drives the Updater from building its configuration to handing over a package, with a fake
 * transport and installer in place of network and system. build() validates endpoints and key,
 * check() walks the endpoints until one gives a usable answer, and download_and_install() fetches,
 * verifies and only then installs. The fake transport is shared with the updater, so a test can
 * change its answers between calls and read which addresses were asked. Those lists grow over the
 * whole test, so counts are cumulative.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/temp_dir.hpp"
#include "update_fakes.hpp"
#include "updater/updater.hpp"

namespace veltro::shell {
namespace {

using test::FakeInstaller;
using test::FakeTransport;
using test::UpdateSigner;

constexpr const char* kPrimary = "https://veltro.studio/releases/latest.json";
constexpr const char* kMirror =
    "https://github.com/veltro-studio/veltro-studio/releases/latest/download/latest.json";

// fmt needs literal braces doubled, so the six at the end print as three, closing the platform
// entry, the platforms object and the manifest. The arguments go in without JSON escaping and must
// not contain quotes.
std::string manifest_for(std::string_view version, std::string_view url, std::string_view signature) {
  return fmt::format(
      R"({{"version":"{}","notes":"n","pub_date":null,"platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
      version, url, signature);
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Builds with the fixture's public key, so packages signed by signer_ verify. The running
  // version is 0.1.0, below every version offered in these tests.
  tl::expected<Updater, UpdateError> build(std::vector<std::string> endpoints = {kPrimary, kMirror}) {
    UpdaterConfig config;
    config.endpoints = std::move(endpoints);
    config.public_key = signer_.public_key();
    return Updater::build(config, transport_, *parse_semver("0.1.0"), "linux-x86_64", "x86_64");
  }

  UpdateSigner signer_;
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  veltro::test::TempDir dir_;
};

TEST_F(UpdaterTest, RefusesAConfigurationItCannotTrust) {
  const struct {
    const char* name;
    std::vector<std::string> endpoints;
    std::string key;
    const char* text;
  } cases[] = {
      {"no endpoint", {}, signer_.public_key(), "no update endpoints"},
      {"plain http",
       {kPrimary, "http://veltro.studio/latest.json"},
       signer_.public_key(),
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"no URL", {"latest.json"}, signer_.public_key(), "not a valid URL"},
      {"bad key", {kPrimary}, "AAAA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterConfig config;
    config.endpoints = c.endpoints;
    config.public_key = c.key;
    auto updater = Updater::build(config, transport_, *parse_semver("0.1.0"), "linux-x86_64", "x86_64");
    ASSERT_FALSE(updater);
    EXPECT_NE(updater.error().message.find(c.text), std::string::npos) << updater.error().message;
  }
}

TEST_F(UpdaterTest, AsksTheEndpointsInOrderUntilOneAnswers) {
  auto updater = build();
  ASSERT_TRUE(updater);

  // 204 from the first: no update, the mirror is not asked.
  transport_->manifests[kPrimary] = ManifestResponse{204, {}};
  auto none = updater->check();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  // Compared before the later checks add to the list.
  EXPECT_EQ(transport_->fetched(), std::vector<std::string>{kPrimary});

  // The first unreachable: the mirror decides.
  transport_->manifests[kPrimary] = tl::unexpected(update_failed("error sending request"));
  // "s" is no real signature, yet the update is offered: check() leaves verification to the
  // download.
  transport_->manifests[kMirror] = ManifestResponse{200, manifest_for("0.3.0", "https://github.com/p", "s")};
  auto found = updater->check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.3.0");

  // Both failing: the last failure is the answer.
  transport_->manifests[kMirror] = ManifestResponse{503, {}};
  // The first endpoint still holds the connection error set above, so the 503 of the mirror is the
  // later of two failures and the one reported.
  auto failed = updater->check();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            std::string("the update endpoint ") + kMirror + " answered with status 503 Service Unavailable");
}

TEST_F(UpdaterTest, FillsInEndpointPlaceholders) {
  const EndpointValues values{"0.1.0", "linux-x86_64", "x86_64", "executable"};
  EXPECT_EQ(expand_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}", values),
            "https://h/linux-x86_64/x86_64/0.1.0?b=executable");
  // Braces may arrive percent-encoded, in upper or lower case hex, and have to be recognised as
  // placeholders all the same.
  EXPECT_EQ(expand_endpoint("https://h/%7B%7Btarget%7D%7D/%7b%7bcurrent_version%7d%7d", values),
            "https://h/linux-x86_64/0.1.0");
  EXPECT_EQ(expand_endpoint(kPrimary, values), kPrimary);

  auto updater = build({"https://veltro.studio/u/{{target}}/{{current_version}}.json"});
  ASSERT_TRUE(updater);
  (void)updater->check();
  EXPECT_EQ(transport_->fetched(),
            std::vector<std::string>{"https://veltro.studio/u/linux-x86_64/0.1.0.json"});
}

TEST_F(UpdaterTest, InstallsOnlyAVerifiedPackage) {
  auto updater = build();
  ASSERT_TRUE(updater);
  const std::string package = "the new program";
  // 15 bytes in chunks of 4 arrive as 4, 4, 4 and 3.
  transport_->packages["https://github.com/good"] = {200, package, package.size(), 4};
  // Same length as the good package with only the last letter changed, so nothing but the
  // signature can tell them apart. No content length is announced either, which must not stop the
  // download.
  transport_->packages["https://github.com/bad"] = {200, "the new progran", std::nullopt, 4};

  FakeInstaller installer(dir_.path());
  std::vector<std::uint64_t> chunks;
  int downloaded = 0;
  // Collects chunk sizes, not running totals.
  const auto on_chunk = [&](std::uint64_t n, std::optional<std::uint64_t>) { chunks.push_back(n); };
  const auto on_done = [&] { ++downloaded; };

  const PendingUpdate good{
      "0.2.0", {}, {}, "https://github.com/good", signer_.signature_for(package, "0.2.0")};
  ASSERT_TRUE(updater->download_and_install(good, installer, on_chunk, on_done));
  EXPECT_EQ(installer.installed, std::vector<std::string>{package});
  EXPECT_EQ(chunks, (std::vector<std::uint64_t>{4, 4, 4, 3}));
  EXPECT_EQ(downloaded, 1);

  // Keeps the signature of the good package, which cannot match the altered bytes.
  PendingUpdate bad = good;
  bad.download_url = "https://github.com/bad";
  auto refused = updater->download_and_install(bad, installer, on_chunk, on_done);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, UpdateError::Kind::Signature);
  EXPECT_EQ(downloaded, 2);  // the download had finished before the check
  EXPECT_EQ(installer.installed.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(installer.staged.back()));  // removed after the refusal

  PendingUpdate plain = good;
  plain.download_url = "http://github.com/good";
  auto insecure = updater->download_and_install(plain, installer, on_chunk, on_done);
  ASSERT_FALSE(insecure);
  EXPECT_NE(insecure.error().message.find("must use a secure protocol"), std::string::npos);
  // The scheme is checked before the transport is called, so the list still holds just the good
  // and the bad address.
  EXPECT_EQ(transport_->downloaded().size(), 2u);  // not asked for it

  PendingUpdate missing = good;
  missing.download_url = "https://github.com/missing";
  auto not_found = updater->download_and_install(missing, installer, on_chunk, on_done);
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error().message, "`Download request failed with status: 404 Not Found`");
  // The completion callback runs only after a full download; neither the http address nor the 404
  // reached it.
  EXPECT_EQ(downloaded, 2);
}

}  // namespace
}  // namespace veltro::shell
