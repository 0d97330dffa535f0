/*
 * Runs the Updater over real HTTPS requests to a loopback server instead of the fake transport.
 * The server offers an empty answer, a manifest and the package; the manifest points to the
 * package and carries a signature made with the fixture's key. The test goes from the check
 * through the download to a replaced file on disk, then tries a missing package and a host that is
 * not allowed.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/download/test_server.hpp"
#include "core/temp_dir.hpp"
#include "update_fakes.hpp"
#include "updater/updater.hpp"

namespace veltro::shell {
namespace {

// Used both for the server's route and for the address in the manifest, so the two cannot drift
// apart.
constexpr const char* kPackagePath = "/veltro-studio/veltro-studio/releases/download/v0.2.0/veltro-studio";

// The whole way over HTTPS: manifest, package, signature check and the
// replacement of a program file, against the loopback server.
class UpdateOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The signature is made when the manifest is requested, over the same package_ that the
    // package route sends.
    server_.routes().Get("/releases/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(fmt::format(R"({{"version":"0.2.0","pub_date":"2025-03-01T12:00:00Z","platforms":)"
                                  R"({{"linux-x86_64":{{"url":"https://github.com{}","signature":"{}"}}}}}})",
                                  kPackagePath, signer_.signature_for(package_, "0.2.0")),
                      "application/json");
    });
    server_.routes().Get("/releases/none.json",
                         [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.routes().Get(kPackagePath, [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    server_.start();
    auto log = std::make_shared<RequestLog>(dir_.path() / "network-log.json");
    // Uses the built-in download policy, not one made for the test, so the manifest's hosts have
    // to be on the real list of allowed hosts.
    transport_ = make_http_update_transport(
        server_.clients(std::make_shared<const DownloadPolicy>(builtin_download_policy()), log), 64 * 1024,
        1024 * 1024);
  }

  // Builds an Updater that runs as 0.1.0, which makes the offered 0.2.0 newer. The endpoint
  // decides which of the two manifest routes it asks.
  tl::expected<Updater, UpdateError> updater(std::string endpoint) {
    UpdaterConfig config;
    config.endpoints = {std::move(endpoint)};
    config.public_key = signer_.public_key();
    return Updater::build(config, transport_, *parse_semver("0.1.0"), "linux-x86_64", "x86_64");
  }

  veltro::test::TempDir dir_;
  veltro::test::TestHttpsServer server_;
  test::UpdateSigner signer_;
  // 200,003 bytes. The different ending lets the comparison notice a file that was cut short.
  std::string package_ = std::string(200'000, 'x') + "neu";
  std::shared_ptr<UpdateTransport> transport_;
};

TEST_F(UpdateOverHttps, ChecksDownloadsVerifiesAndReplacesTheProgram) {
  auto none = updater("https://veltro.studio/releases/none.json");
  ASSERT_TRUE(none);
  auto nothing = none->check();
  ASSERT_TRUE(nothing) << nothing.error().message;
  // The result has two layers: the outer one tells whether the check worked, the inner one whether
  // it found an update. Here the first is set and the second is empty.
  EXPECT_FALSE(nothing->has_value());

  auto real = updater("https://veltro.studio/releases/latest.json");
  ASSERT_TRUE(real);
  auto found = real->check();
  ASSERT_TRUE(found && *found) << (found ? "none" : found.error().message);

  const auto target = dir_.path() / "veltro-studio";
  std::ofstream(target) << "alt";
  ExecutableInstaller installer(target, {target.string()}, {});
  // The callback gets the size of each chunk, not a running total, so the sizes are added up. The
  // announced length is the same size for the whole package.
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
  auto done = real->download_and_install(**found, installer,
                                         [&](std::uint64_t n, std::optional<std::uint64_t> length) {
                                           received += n;
                                           announced = length;
                                         },
                                         {});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(received, package_.size());
  EXPECT_EQ(announced, package_.size());
  // The old content "alt" is gone, and the file holds exactly the bytes that were served.
  EXPECT_EQ(test::read_whole(target), package_);

  // A package the server does not have.
  PendingUpdate gone = **found;
  gone.download_url = "https://github.com/veltro-studio/nothing";
  auto missing =
      real->download_and_install(gone, installer, [](std::uint64_t, std::optional<std::uint64_t>) {}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "`Download request failed with status: 404 Not Found`");

  // A host off the allowed list is never asked.
  gone.download_url = "https://mirror.example.net/veltro-studio";
  // Counted after the 404 request, so only the refused download could raise it. An unchanged count
  // shows that the policy acts before a request is sent.
  const auto before = server_.request_count();
  auto refused =
      real->download_and_install(gone, installer, [](std::uint64_t, std::optional<std::uint64_t>) {}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(server_.request_count(), before);
}

}  // namespace
}  // namespace veltro::shell
