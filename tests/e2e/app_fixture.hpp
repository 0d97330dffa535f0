#pragma once

// A test fixture for driving the front end of the real application: its own
// folders, driver and application per test, plus the WebDriver steps a user
// would take (find, click, keys, window close) and a way to see the
// application's process end.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../core/temp_dir.hpp"
#include "harness.hpp"
#include "webdriver.hpp"

namespace veltro::e2e {

// W3C WebDriver key codes.
inline constexpr std::string_view kKeyControl = "\xEE\x80\x89";  // U+E009
inline constexpr std::string_view kKeyEnter = "\xEE\x80\x87";    // U+E007
inline constexpr std::string_view kKeyF1 = "\xEE\x80\xB1";       // U+E031
inline constexpr std::string_view kKeyTab = "\xEE\x80\x84";      // U+E004
inline constexpr std::string_view kKeyEscape = "\xEE\x80\x8C";   // U+E00C

// Fonts ready and two frames painted, so that a screenshot shows what was
// rendered (for run_async).
inline constexpr std::string_view kPainted = R"(
  const done = arguments[arguments.length - 1];
  document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
)";

// Marks the first button inside the scope `arguments[0]` (the document when
// it matches nothing) whose text starts with `arguments[1]`; true when it is
// there and enabled.
inline constexpr std::string_view kMarkButton = R"(
  for (const old of document.querySelectorAll('[data-e2e]')) old.removeAttribute('data-e2e');
  const scope = document.querySelector(arguments[0]) ?? document;
  const b = [...scope.querySelectorAll('button')].find(x => x.textContent.trim().startsWith(arguments[1]));
  if (b) b.setAttribute('data-e2e', 'button');
  return !!b && !b.disabled;
)";

// Chooses the option named `arguments[0]` in the inspector's select that
// offers it (the "Projekt" field of the document pages), as a user's pick
// does; false while no select offers it.
inline constexpr std::string_view kChooseInspectorOption = R"(
  const [name] = arguments;
  const s = [...document.querySelectorAll('.inspector select, .inspector-body select')]
    .find(x => [...x.options].some(o => o.textContent === name));
  if (!s) return false;
  const option = [...s.options].find(o => o.textContent === name);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, option.value);
  s.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
)";

// The folders of one installation below `root` (its XDG folders, home and a
// private runtime folder) and the application linked into its "app" folder;
// the link's path.
Outcome<std::filesystem::path> prepare_installation(const std::filesystem::path& root);

// A WebKitWebDriver of its own and the session that started the application.
struct DrivenApp {
  std::unique_ptr<ChildProcess> driver;
  std::string base_url;
  std::optional<WebDriverSession> session;
};

// Starts the driver on a free port with exactly `env` (three tries) and a
// session that runs `binary`.
Outcome<DrivenApp> start_driven_app(const std::map<std::string, std::string>& env,
                                    const std::filesystem::path& binary, const std::filesystem::path& driver_log);

// Until the driver answers its status; false when it ended or did not answer.
bool wait_for_driver(ChildProcess& driver, const std::string& base_url);

// A second installation beside the fixture's: the application on folders of
// its own below `root` (home, settings, data, runtime), in its own window on
// the same display, as a colleague on their own account. The test writes its
// dialog answers into <root>/config before start.
class OtherApp {
 public:
  OtherApp(const std::string& display, const std::filesystem::path& root, const std::filesystem::path& artifacts);
  OtherApp(const OtherApp&) = delete;
  OtherApp& operator=(const OtherApp&) = delete;
  ~OtherApp();

  // Until its page is up.
  Outcome<void> start();
  // {"ok": true, "value": ...} or {"ok": false, "error": ...} of one bridge call.
  Json invoke(std::string_view command, const Json& args = nullptr);

 private:
  std::string display_;
  std::filesystem::path root_;
  std::filesystem::path artifacts_;
  std::optional<DrivenApp> app_;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Fills the folder beside the application's executable (its shipped
  // assets) before the application starts.
  virtual void prepare_app_dir(const std::filesystem::path& app_dir) { (void)app_dir; }
  // The shipped assets (brand kit, templates, samples, setup packs) beside
  // the application, for tests whose pages show them.
  void place_shipped_assets(const std::filesystem::path& app_dir);
  // Adds to or changes the environment the driver, and so the application,
  // starts with; the test's folders exist by then.
  virtual void prepare_environment(std::map<std::string, std::string>& env) { (void)env; }

  // Whether the test sees the first start's onboarding. Every other test
  // starts with the onboarding finished, on the start page.
  virtual bool first_start() const { return false; }

  // A new session on the same driver: the application starts again on the
  // same folders. The old session is closed first (it may be gone already).
  void restart_app();

  // Loads the page afresh, as the user's reload does, and waits until it
  // shows its rail again; false when it did not come back.
  bool reload_page();

  // The script's result; a failed WebDriver command fails the test.
  Json run(std::string_view script, const Json& args = Json::array());
  Json run_async(std::string_view script, const Json& args = Json::array());
  // {"ok": true, "value": ...} or {"ok": false, "error": ...} of one bridge call.
  Json invoke(std::string_view command, const Json& args = nullptr);

  // Polls the script (a function body answering a truthy value when done)
  // until it holds; false after `timeout`, with the last answer in `last`.
  bool wait_until(std::string_view script, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                  Json* last = nullptr);

  // Stores the appearance and loads the page afresh, as after a restart: the
  // page takes its settings when it starts.
  void set_ui(const Json& ui);

  // The WebDriver element reference of the first match of `css`.
  Outcome<Json> find(std::string_view css);
  // A real (WebDriver) click on the first match of `css`.
  Outcome<void> click(std::string_view css);
  // Presses the keys in order, then lets all go in reverse (a combination
  // such as Ctrl+K is {kKeyControl, "k"}).
  Outcome<void> press(const std::vector<std::string>& keys);
  // One step of Ctrl+= (the app zoom 10 % up), then waits until the page
  // shows the zoom `percent`.
  void zoom_in_to(int percent);
  // Types text into the element through element/sendKeys.
  Outcome<void> type_into(std::string_view css, std::string_view text);
  // Loads `url` in the window, as following a link would.
  Outcome<void> navigate(std::string_view url);
  // What the window's close button does: WM_DELETE_WINDOW to the
  // application's top-level window (found by its _NET_WM_PID). The driver's
  // own "close window" would do for the application too, but this driver
  // then drops its current window and refuses to switch back to it, so the
  // test could no longer see the page.
  Outcome<void> close_window(pid_t app);

  // The application's process (found by its executable), or none.
  std::optional<pid_t> app_pid() const;
  // The last non-empty line of the application's log in its data folder
  // (of those that contain `containing`: start-up tasks log in between).
  std::string last_log_line(std::string_view containing = {}) const;
  // The application was ended by the test: no closing screenshot then.
  void mark_app_ended() { app_ended_ = true; }

  std::string session_url(std::string_view path) const;
  void screenshot(std::string_view name);
  // The same view once more at 110 % app zoom (Ctrl+=), saved as "{name}-110";
  // the zoom is put back to 100 % (Ctrl+0) afterwards.
  void screenshot_at_110(std::string_view name);

  test::TempDir dir_;
  std::filesystem::path artifacts_;
  std::filesystem::path binary_;
  std::string display_;
  std::string base_url_;
  std::unique_ptr<ChildProcess> driver_;
  std::optional<WebDriverSession> session_;
  bool app_ended_ = false;

 private:
  void wait_for_page();
  void finish_onboarding();
  Json capabilities() const;
};

// True when the process is gone or only its exit status is left.
bool process_ended(pid_t pid);

// The live web process that the application `app` started, or none.
std::optional<pid_t> web_process_of(pid_t app);

// Width and height from a PNG's header; none for other bytes.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view bytes);

}  // namespace veltro::e2e
