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

#include "../core/temp_dir.hpp"
#include "harness.hpp"
#include "webdriver.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

constexpr std::string_view kProbeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><rect width="24" height="16"/></svg>)";

// Each test: its own folders, driver and application.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    artifacts_ = fs::path(VELTRO_E2E_ARTIFACTS) / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(artifacts_);
    fs::create_directories(artifacts_);

    const fs::path root = dir_.path();
    for (const char* sub : {"config", "data", "cache", "home"}) fs::create_directories(root / sub);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    // The application finds its shipped assets beside its executable, so it
    // runs as a link (or copy) in a folder the test fills.
    const fs::path app_dir = root / "app";
    fs::create_directories(app_dir);
    binary_ = app_dir / "veltro-studio";
    std::error_code ec;
    fs::create_hard_link(VELTRO_APP_BINARY, binary_, ec);
    if (ec) fs::copy_file(VELTRO_APP_BINARY, binary_, ec);
    ASSERT_FALSE(ec) << "cannot place the application: " << ec.message();
    write(app_dir / "packs/shared/e2e/probe.svg", kProbeSvg);
    write(app_dir / "secret.svg", kProbeSvg);

    auto display = shared_display(artifacts_ / "xvfb.log");
    ASSERT_TRUE(display) << display.error();
    const auto env = test_environment(*display, root);

    // A port can be taken between the probe and the driver's bind: retry.
    for (int attempt = 0; attempt < 3 && !session_; ++attempt) {
      auto port = free_loopback_port();
      ASSERT_TRUE(port) << port.error();
      driver_ = std::make_unique<ChildProcess>();
      auto started = driver_->start({VELTRO_WEBDRIVER, "--port=" + std::to_string(*port)}, env,
                                    artifacts_ / "webdriver.log");
      ASSERT_TRUE(started) << started.error();
      base_url_ = "http://127.0.0.1:" + std::to_string(*port);
      if (!wait_for_driver()) continue;
      Json caps = {{"webkitgtk:browserOptions", {{"binary", binary_.string()}, {"args", {"--automation"}}}}};
      auto session = WebDriverSession::create(base_url_, caps);
      ASSERT_TRUE(session) << "new session: " << session.error();
      session_.emplace(std::move(*session));
    }
    ASSERT_TRUE(session_) << "WebKitWebDriver did not come up (see " << artifacts_ / "webdriver.log" << ")";
    ASSERT_TRUE(session_->set_script_timeout(20s));
    wait_for_page();
  }

  void TearDown() override {
    if (session_) {
      screenshot("last");
      (void)session_->close();
      session_.reset();
    }
    if (driver_) driver_->stop();
    // The application's own log, for a failed run.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_.path() / "data", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".log") {
        fs::copy_file(it->path(), artifacts_ / it->path().filename(), fs::copy_options::overwrite_existing, ec);
      }
    }
  }

  bool wait_for_driver() {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!driver_->running()) return false;
      if (webdriver_call("GET", base_url_ + "/status", std::nullopt, 2s)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Until the page of the app scheme is loaded and the bridge is in place.
  void wait_for_page() {
    Json last;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto state = session_->execute(
          "return {ready: document.readyState, href: location.href, bridge: typeof window.__veltro};");
      if (state) {
        last = *state;
        if (last.value("ready", "") == "complete" && last.value("href", "").starts_with("vxapp://app/") &&
            last.value("bridge", "") == "object") {
          return;
        }
      } else {
        last = state.error();
      }
      std::this_thread::sleep_for(200ms);
    }
    FAIL() << "page did not load: " << last.dump();
  }

  // The script's result; a failed WebDriver command fails the test.
  Json run(std::string_view script, const Json& args = Json::array()) {
    auto value = session_->execute(script, args);
    EXPECT_TRUE(value) << value.error() << "\nscript: " << script;
    return value && !value->is_null() ? *value : Json::object();
  }
  Json run_async(std::string_view script, const Json& args = Json::array()) {
    auto value = session_->execute_async(script, args);
    EXPECT_TRUE(value) << value.error() << "\nscript: " << script;
    return value && !value->is_null() ? *value : Json::object();
  }

  // {"ok": true, "value": ...} or {"ok": false, "error": ...} of one command.
  Json invoke(std::string_view command, const Json& args = nullptr) {
    return run_async(R"(
      const [cmd, args, done] = arguments;
      window.__veltro.invoke(cmd, args === null ? undefined : args)
        .then(value => done({ok: true, value: value === undefined ? null : value}),
              error => done({ok: false, error: error === undefined ? null : error}));
    )",
                     Json::array({command, args}));
  }

  void screenshot(std::string_view name) {
    auto png = session_->screenshot_png();
    ASSERT_TRUE(png) << png.error();
    std::ofstream(artifacts_ / (std::string(name) + ".png"), std::ios::binary) << *png;
  }

  test::TempDir dir_;
  fs::path artifacts_;
  fs::path binary_;
  std::string base_url_;
  std::unique_ptr<ChildProcess> driver_;
  std::optional<WebDriverSession> session_;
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
  EXPECT_TRUE(page["module"].is_string() && page["module"].get<std::string>().starts_with("vxapp://app/assets/"))
      << page.dump();
  EXPECT_TRUE(page.value("bridgeFrozen", false));

  // The front end renders into its mount element.
  Json rendered;
  for (int i = 0; i < 50; ++i) {
    rendered = run("return document.getElementById('root').childElementCount;");
    if (rendered.is_number() && rendered.get<int>() > 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GT(rendered.get<int>(), 0) << "nothing rendered into #root";
  screenshot("loaded");
}

TEST_F(App, InlineScriptsAreBlockedAndInlineStyleAttributesApply) {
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
  EXPECT_EQ(result.value("ran", true), false) << result.dump();
  ASSERT_TRUE(result["violations"].is_array()) << result.dump();
  bool script_src = false;
  for (const auto& v : result["violations"]) script_src = script_src || v.get<std::string>().starts_with("script-src");
  EXPECT_TRUE(script_src) << result.dump();
  EXPECT_EQ(result.value("width", 0), 7);
}

TEST_F(App, CommandsRoundTripThroughTheBridge) {
  const Json before = invoke("settings_get");
  ASSERT_EQ(before.value("ok", false), true) << before.dump();
  ASSERT_TRUE(before["value"].is_object()) << before.dump();
  ASSERT_TRUE(before["value"].contains("catalog")) << before.dump();

  const Json updated = invoke("settings_update", {{"req", {{"catalog", {{"autoRefresh", false}}}}}});
  ASSERT_EQ(updated.value("ok", false), true) << updated.dump();
  const Json after = invoke("settings_get");
  ASSERT_EQ(after.value("ok", false), true) << after.dump();
  EXPECT_EQ(after["value"]["catalog"]["autoRefresh"], false) << after.dump();
  EXPECT_EQ(after["value"], updated["value"]);
}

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

TEST_F(App, BroadcastEventsReachThePage) {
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
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(fetched[i].value("status", 0), 404) << i << ": " << fetched.dump();
    EXPECT_EQ(fetched[i].value("body", "x"), "") << i;
  }
}

}  // namespace
}  // namespace veltro::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  veltro::e2e::stop_shared_display();
  return rc;
}
