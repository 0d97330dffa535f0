/*
 * Sends commands by name through a Dispatcher to an app in a temporary folder, the way the page
 * would. call() waits for the answer, and the tests compare its JSON with what the fake port
 * recorded of dialogs and opener calls. This covers the diagnostics export, opening external pages
 * and showing the log folder, each with a refused or cancelled counterpart except where the dialog
 * itself decides.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/site.hpp"
#include "desktop/shell_fakes.hpp"
#include "util/text.hpp"

namespace veltro::shell {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::FakePort;
using test::FakeResponder;
using test::make_call;

class AppServices : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = test::open_test_app(dir_);
    ASSERT_TRUE(app_);
    ASSERT_TRUE(dispatcher_.set_state(std::make_shared<ShellState>(app_)));
  }
  // Ends the workers while the dispatcher and the port still exist; both are destroyed before the
  // runtime.
  void TearDown() override { runtime_.shutdown(); }

  // If no answer arrives, the failure is recorded here and a default Answer returned, so the
  // caller goes on without dereferencing an empty optional.
  Answer call(std::string name, std::string args = "{}") {
    auto responder = std::make_shared<FakeResponder>();
    dispatcher_.handle("main", true, make_call(std::move(name), std::move(args), responder));
    auto answer = responder->wait();
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(Answer{});
  }

  std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(path_text(entry.path().filename()));
    return names;
  }

  veltro::test::TempDir dir_;
  std::shared_ptr<App> app_;
  Runtime runtime_;
  FakePort port_;
  Dispatcher dispatcher_{runtime_, port_};
};

TEST_F(AppServices, DiagnosticsExportAsksWhereAndAnswersNullOnCancel) {
  // No dialog answer has been set yet, which the fake port treats as a cancelled dialog.
  // Cancelling resolves with null and is not an error.
  const Answer cancelled = call("diagnostics_export");
  ASSERT_TRUE(cancelled.resolved) << cancelled.json;
  EXPECT_EQ(cancelled.json, "null");
  const auto dialogs = port_.dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, "save");
  EXPECT_EQ(dialogs[0].title, "Diagnose speichern");
  EXPECT_EQ(dialogs[0].proposed_name, "veltro-studio-diagnose.zip");
  EXPECT_EQ(dialogs[0].filter.name, "ZIP-Datei");
  EXPECT_EQ(dialogs[0].filter.extensions, std::vector<std::string>{"zip"});

  const fs::path out = dir_.path() / "ausgabe";
  fs::create_directories(out);
  const fs::path target = out / "veltro-studio-diagnose.zip";
  port_.dialog_answer = [target] { return DialogResult(target); };
  const Answer saved = call("diagnostics_export");
  ASSERT_TRUE(saved.resolved) << saved.json;
  const auto info = nlohmann::json::parse(saved.json);
  EXPECT_EQ(info["name"], "veltro-studio-diagnose.zip");
  EXPECT_EQ(info["source"], "export");
  EXPECT_TRUE(fs::is_regular_file(target));
  // The archive must be the only entry, so a temporary file left beside it would fail the test.
  EXPECT_EQ(leftovers(out), std::vector<std::string>{"veltro-studio-diagnose.zip"});
}

TEST_F(AppServices, OpenExternalHandsOnlyTheResolvedAddressToTheOpener) {
  const Answer opened = call("app_open_external", R"({"req":{"target":{"kind":"appPage","page":"help"}}})");
  ASSERT_TRUE(opened.resolved) << opened.json;
  EXPECT_EQ(opened.json, "null");
  // The page sends only the name "help"; the address is put together on this side from the site's
  // base and "/anleitung/".
  EXPECT_EQ(port_.opener.calls(), std::vector<std::string>{"url " + std::string(kSiteBaseUrl) + "/anleitung/"});

  // A readable request for an unknown link fails with a typed error, whereas the unknown target
  // kind below is refused as plain text before any lookup.
  const Answer unknown = call("app_open_external", R"({"req":{"target":{"kind":"catalogLink","linkId":"nope"}}})");
  ASSERT_FALSE(unknown.resolved);
  EXPECT_EQ(nlohmann::json::parse(unknown.json)["kind"], "notFound");
  const Answer raw = call("app_open_external", R"({"req":{"target":{"kind":"url","url":"https://x.example/"}}})");
  ASSERT_FALSE(raw.resolved);
  EXPECT_TRUE(nlohmann::json::parse(raw.json).is_string()) << "refused by the command layer: " << raw.json;
  // Still the one call from the first request, so neither refusal reached the opener.
  EXPECT_EQ(port_.opener.calls().size(), 1u);
}

TEST_F(AppServices, RevealOpensTheLogFolder) {
  const Answer shown = call("app_reveal", R"({"req":{"target":{"kind":"logs"}}})");
  ASSERT_TRUE(shown.resolved) << shown.json;
  EXPECT_EQ(shown.json, "null");
  EXPECT_EQ(port_.opener.calls(), std::vector<std::string>{"open " + app_->paths.logs_dir.string()});
  // This target kind needs more than its name, so the request is refused as unreadable.
  const Answer bad = call("app_reveal", R"({"req":{"target":{"kind":"installation"}}})");
  ASSERT_FALSE(bad.resolved);
  EXPECT_TRUE(nlohmann::json::parse(bad.json).is_string()) << bad.json;
}

}  // namespace
}  // namespace veltro::shell
