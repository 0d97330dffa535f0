// The real application under a private X display, driven through
// WebKitWebDriver: page load, the page policy, the command bridge, broadcast
// events and the asset scheme.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates the parent folders first, since opening an ofstream does not make them. The stream is a
// temporary, so the bytes are flushed and the file closed when the statement ends; an existing
// file is replaced.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The asset test compares the served body with these exact bytes and expects a natural size of 24
// by 16, so a new size here needs new numbers there.
constexpr std::string_view kProbeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><rect width="24" height="16"/></svg>)";

// Each test: its own folders, driver and application, with two shipped
// files for the asset scheme.
class App : public AppFixture {
 protected:
  void prepare_app_dir(const fs::path& app_dir) override {
    write(app_dir / "packs/shared/e2e/probe.svg", kProbeSvg);
    // Lies outside "packs", where the traversal URLs of the asset test point: from packs/shared,
    // two steps up end in the application folder. The file has to exist, or a 404 would only show
    // that nothing was there.
    write(app_dir / "secret.svg", kProbeSvg);
  }
};

TEST_F(App, LoadsTheEmbeddedPage) {
  const Json page = run(R"(
    const module = document.querySelector('script[type="module"]');
    return {
      href: location.href,
      title: document.title,
      lang: document.documentElement.lang,
      root: !!document.getElementById('root'),
      module: module ? module.src : null,
      bridgeFrozen: Object.isFrozen(window.__veltro),
    };
  )");
  EXPECT_TRUE(page.value("href", "").starts_with("vxapp://app/")) << page.dump();
  // Pages put their own name in front of the product's.
  EXPECT_TRUE(page.value("title", "").ends_with("Veltro Studio")) << page.dump();
  EXPECT_EQ(page.value("lang", ""), "de");
  EXPECT_TRUE(page.value("root", false));
  // The script answers null when the page has no module script, so the type is checked before the
  // text is read.
  EXPECT_TRUE(page["module"].is_string() && page["module"].get<std::string>().starts_with("vxapp://app/assets/"))
      << page.dump();
  EXPECT_TRUE(page.value("bridgeFrozen", false));

  // The front end renders into its mount element.
  Json rendered;
  // The mount element may still be empty once the page is up, so its children are polled: 50 tries
  // with 200 ms between them, about ten seconds. The last answer stays in `rendered` for the check
  // below.
  for (int i = 0; i < 50; ++i) {
    rendered = run("return document.getElementById('root').childElementCount;");
    if (rendered.is_number() && rendered.get<int>() > 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GT(rendered.get<int>(), 0) << "nothing rendered into #root";
  screenshot("loaded");
}

TEST_F(App, InlineScriptsAreBlockedAndInlineStyleAttributesApply) {
  // The listener is in place before the script element is appended, as the violation is reported
  // by an event that arrives later; the 500 ms leave time for it. The div is a block that would
  // otherwise take its container's width, so a width of 7 shows that the style attribute was
  // applied.
  const Json result = run_async(R"(
    const done = arguments[arguments.length - 1];
    const violations = [];
    document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
    window.__e2eInlineRan = false;
    const script = document.createElement('script');
    script.textContent = 'window.__e2eInlineRan = true;';
    document.head.appendChild(script);
    const box = document.createElement('div');
    box.setAttribute('style', 'width: 7px; height: 3px');
    document.body.appendChild(box);
    setTimeout(() => done({ran: window.__e2eInlineRan, violations, width: box.offsetWidth}), 500);
  )");
  // The default is the failing value, so an answer without `ran` does not pass.
  EXPECT_EQ(result.value("ran", true), false) << result.dump();
  ASSERT_TRUE(result["violations"].is_array()) << result.dump();
  bool script_src = false;
  // One match is enough. The prefix also accepts the narrower directive name script-src-elem.
  for (const auto& v : result["violations"]) script_src = script_src || v.get<std::string>().starts_with("script-src");
  EXPECT_TRUE(script_src) << result.dump();
  EXPECT_EQ(result.value("width", 0), 7);
}

TEST_F(App, CommandsRoundTripThroughTheBridge) {
  const Json before = invoke("settings_get");
  ASSERT_EQ(before.value("ok", false), true) << before.dump();
  ASSERT_TRUE(before["value"].is_object()) << before.dump();
  ASSERT_TRUE(before["value"].contains("catalog")) << before.dump();

  // Sends one nested setting only; the rest of the settings are not part of the request.
  const Json updated = invoke("settings_update", {{"req", {{"catalog", {{"autoRefresh", false}}}}}});
  ASSERT_EQ(updated.value("ok", false), true) << updated.dump();
  const Json after = invoke("settings_get");
  ASSERT_EQ(after.value("ok", false), true) << after.dump();
  EXPECT_EQ(after["value"]["catalog"]["autoRefresh"], false) << after.dump();
  // Compares the whole objects: the update has to answer with the full settings as the next read
  // returns them, not just with the changed part.
  EXPECT_EQ(after["value"], updated["value"]);
}

// Two shapes of error are told apart: a value refused by the command arrives as an object with
// kind, field and reason, while an unknown command or arguments that cannot be read arrive as
// plain text.
TEST_F(App, RejectionsArriveAsAppErrorsOrShellTexts) {
  const Json rejected = invoke("settings_update", {{"req", {{"ui", {{"zoomPercent", 5}}}}}});
  SCOPED_TRACE(rejected.dump());
  ASSERT_EQ(rejected.value("ok", true), false);
  const Json& error = rejected["error"];
  ASSERT_TRUE(error.is_object()) << rejected.dump();
  EXPECT_EQ(error.value("kind", ""), "invalidInput");
  EXPECT_EQ(error.value("field", ""), "ui.zoomPercent");
  EXPECT_TRUE(error.contains("reason") && error["reason"].is_string());

  const Json unknown = invoke("no_such_command");
  ASSERT_EQ(unknown.value("ok", true), false) << unknown.dump();
  EXPECT_EQ(unknown["error"], "Command no_such_command not found") << unknown.dump();

  const Json bad_args = invoke("job_cancel", {{"req", {{"jobid", "x"}}}});
  ASSERT_EQ(bad_args.value("ok", true), false) << bad_args.dump();
  ASSERT_TRUE(bad_args["error"].is_string()) << bad_args.dump();
  EXPECT_TRUE(bad_args["error"].get<std::string>().starts_with("invalid args `req` for command `job_cancel`"))
      << bad_args.dump();
}

// A message is read with the JSON reader's nesting limit of 127 levels, the
// message {cmd, args} itself being one; deeper ones are refused, and the
// shell is still there for the next call.
TEST_F(App, NestingBeyondTheReadersLimitIsRefused) {
  // nested(n) builds n objects inside each other, the root being the first. With the message
  // around them, 126 makes 127 levels and passes, while 127 makes 128 and is refused. Each promise
  // turns its rejection into a value, so Promise.all waits for all three and keeps their order.
  const Json results = run_async(R"(
    const [depths, done] = arguments;
    const nested = n => {
      const root = {};
      let at = root;
      for (let i = 1; i < n; i++) at = at.a = {};
      return root;
    };
    Promise.all(depths.map(n => window.__veltro.invoke('settings_get', nested(n))
        .then(() => ({ok: true}), error => ({ok: false, error})))).then(done);
  )",
                                 Json::array({Json::array({126, 127, 20000})}));
  ASSERT_TRUE(results.is_array() && results.size() == 3) << results.dump();
  EXPECT_EQ(results[0].value("ok", false), true) << results.dump();
  for (std::size_t i = 1; i < 3; ++i) {
    ASSERT_EQ(results[i].value("ok", true), false) << i << ": " << results.dump();
    ASSERT_TRUE(results[i]["error"].is_string()) << i << ": " << results.dump();
    EXPECT_TRUE(results[i]["error"].get<std::string>().starts_with(
        "Nachricht nicht lesbar: recursion limit exceeded"))
        << i << ": " << results.dump();
  }
  EXPECT_EQ(invoke("settings_get").value("ok", false), true);
}

TEST_F(App, BroadcastEventsReachThePage) {
  // Listens before it invokes, so that the event cannot be missed. A successful call does not end
  // the script, only the event does; a rejected call ends it at once with `rejected`, which the
  // next check prints instead of running into a timeout.
  const Json result = run_async(R"(
    const done = arguments[arguments.length - 1];
    const stop = window.__veltro.listen('programs:changed', payload => { stop(); done({event: payload}); });
    window.__veltro.invoke('programs_rescan').catch(error => done({rejected: error}));
  )");
  ASSERT_TRUE(result.contains("event")) << result.dump();
  ASSERT_TRUE(result["event"].is_object()) << result.dump();
  EXPECT_EQ(result["event"].value("reason", ""), "rescanned") << result.dump();
}

TEST_F(App, AssetSchemeServesShippedFilesAndRefusesTraversal) {
  // Loads the file as an image, which also shows that the type and bytes are usable for rendering;
  // the error handler answers too, so a failure does not wait for the script timeout.
  const Json image = run_async(R"(
    const done = arguments[arguments.length - 1];
    const img = new Image();
    img.onload = () => done({loaded: true, width: img.naturalWidth, height: img.naturalHeight});
    img.onerror = () => done({loaded: false});
    img.src = 'vxasset://localhost/shared/e2e/probe.svg';
  )");
  EXPECT_EQ(image.value("loaded", false), true) << image.dump();
  EXPECT_EQ(image.value("width", 0), 24);
  EXPECT_EQ(image.value("height", 0), 16);

  // The two middle URLs differ in who resolves them. The URL parser takes %2E%2E as a parent step
  // and folds it away before the request, so /secret.svg is asked for; it leaves %2F alone, so
  // that path reaches the scheme handler still encoded. A fetch that fails outright becomes a
  // value without a status, which the checks below read as 0.
  const Json fetched = run_async(R"(
    const [urls, done] = arguments;
    Promise.all(urls.map(url => fetch(url).then(
        r => r.text().then(body => ({status: r.status, type: r.headers.get('content-type'), body})),
        e => ({failed: String(e)})))).then(done);
  )",
                                 Json::array({Json::array({
                                     "vxasset://localhost/shared/e2e/probe.svg",
                                     "vxasset://localhost/shared%2F..%2F..%2Fsecret.svg",
                                     "vxasset://localhost/shared/e2e/%2E%2E/%2E%2E/%2E%2E/secret.svg",
                                     "vxasset://localhost/shared/e2e/missing.svg",
                                 })}));
  ASSERT_TRUE(fetched.is_array() && fetched.size() == 4) << fetched.dump();
  EXPECT_EQ(fetched[0].value("status", 0), 200) << fetched.dump();
  EXPECT_EQ(fetched[0].value("type", ""), "image/svg+xml");
  EXPECT_EQ(fetched[0].value("body", ""), kProbeSvg);
  // Paths leading to the existing secret.svg get the same answer as a file that does not exist:
  // 404 with no body. The default "x" makes a missing body fail.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(fetched[i].value("status", 0), 404) << i << ": " << fetched.dump();
    EXPECT_EQ(fetched[i].value("body", "x"), "") << i;
  }
}

}  // namespace
}  // namespace veltro::e2e

// A main of its own, because the display is shared by the tests and can be stopped only after the
// last one has run. The result is kept across that step, so the exit code still tells whether a
// test failed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  veltro::e2e::stop_shared_display();
  return rc;
}
