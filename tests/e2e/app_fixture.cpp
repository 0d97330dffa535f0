/*
 * Starts the real application under WebKitWebDriver on a virtual display and gives end-to-end
 * tests the means to drive it. Setup goes from a private installation folder to the display, the
 * driver process, a session that launches the application and at last a rendered page. Scripts and
 * bridge calls run through that session, while elements, keys and navigation use direct WebDriver
 * requests on its URL. OtherApp runs a second, separate instance the same way. The session must be
 * closed before its driver stops, because closing is itself a request to the driver. The remaining
 * helpers find and judge processes through /proc and read PNG sizes.
 */
#include "app_fixture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace veltro::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The key under which the WebDriver standard returns an element's id; find() checks that it is
// there, and click() and type_into() read it.
constexpr std::string_view kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// Drops the value of a reply and keeps its error, for commands whose answer carries nothing
// useful.
Outcome<void> as_void(const Outcome<Json>& value) {
  if (!value) return tl::unexpected(value.error());
  return {};
}

// One bridge call from the page: {"ok": true, "value": ...} or {"ok": false, "error": ...}.
constexpr std::string_view kInvoke = R"(
    const [cmd, args, done] = arguments;
    window.__veltro.invoke(cmd, args === null ? undefined : args)
      .then(value => done({ok: true, value: value === undefined ? null : value}),
            error => done({ok: false, error: error === undefined ? null : error}));
  )";

// The page loaded, the bridge in place and the frame rendered.
constexpr std::string_view kPageReady = R"(
    return document.readyState === 'complete' && location.href.startsWith('vxapp://app/') &&
        typeof window.__veltro === 'object' &&
        !!document.querySelector('[data-testid="rail"], [data-testid="onboarding"]');
  )";

// Runs the script about every 100 ms until it returns something other than null, false, 0 or an
// empty string; empty arrays and objects count as success. A failing script is retried as well,
// since it may have hit a page in the middle of a reload. `last` receives the final value or error
// text for the caller's message.
bool poll_until(WebDriverSession& session, std::string_view script, std::chrono::milliseconds timeout, Json* last) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto value = session.execute(script);
    if (value && !value->is_null() && *value != false && *value != 0 && *value != "") {
      if (last != nullptr) *last = *value;
      return true;
    }
    if (last != nullptr) *last = value ? *value : Json(value.error());
    // Checked after an attempt, so the script runs at least once even with a zero timeout, and the
    // last attempt may end past the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
}

Json capabilities_for(const fs::path& binary) {
  return {{"webkitgtk:browserOptions", {{"binary", binary.string()}, {"args", {"--automation"}}}}};
}

}  // namespace

// Creates the folders of one installation below `root` and puts the application into it. `root`
// should be fresh: with a binary already in place both the link and the copy fail.
Outcome<fs::path> prepare_installation(const fs::path& root) {
  for (const char* sub : {"config", "data", "cache", "home"}) fs::create_directories(root / sub);
  fs::create_directories(root / "runtime");
  // Replaces the mode instead of adding to it, so no group or other access allowed by the umask
  // remains.
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // A link of its own per installation, so the process can be told apart by
  // its executable path.
  const fs::path app_dir = root / "app";
  fs::create_directories(app_dir);
  fs::path binary = app_dir / "veltro-studio";
  std::error_code ec;
  // A symbolic link would not do, because /proc reports the resolved target as the executable. A
  // hard link cannot cross file systems, in which case the file is copied; the copy overwrites
  // `ec`, so the check below judges the last attempt.
  fs::create_hard_link(VELTRO_APP_BINARY, binary, ec);
  if (ec) fs::copy_file(VELTRO_APP_BINARY, binary, ec);
  if (ec) return tl::unexpected("cannot place the application: " + ec.message());
  return binary;
}

// Starts a driver on a free port and opens a session that launches the application. The port is
// only known to be free when it is picked and may be taken before the driver binds it, so a driver
// that does not come up is retried twice with a new port. Other errors end the attempt at once.
Outcome<DrivenApp> start_driven_app(const std::map<std::string, std::string>& env, const fs::path& binary,
                                    const fs::path& driver_log) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto port = free_loopback_port();
    if (!port) return tl::unexpected(port.error());
    // Created anew in each round, so the driver handle of a failed attempt is destroyed before the
    // next port is tried.
    DrivenApp app;
    app.driver = std::make_unique<ChildProcess>();
    auto started = app.driver->start({VELTRO_WEBDRIVER, "--port=" + std::to_string(*port)}, env, driver_log);
    if (!started) return tl::unexpected(started.error());
    app.base_url = "http://127.0.0.1:" + std::to_string(*port);
    if (!wait_for_driver(*app.driver, app.base_url)) continue;
    auto session = WebDriverSession::create(app.base_url, capabilities_for(binary));
    if (!session) return tl::unexpected("new session: " + session.error());
    app.session.emplace(std::move(*session));
    return app;
  }
  return tl::unexpected("WebKitWebDriver did not come up (see " + driver_log.string() + ")");
}

// Waits until the driver answers its status request. A driver that has exited ends the wait at
// once, which lets the caller go on to another port; a silent one costs up to 15 s plus the 2 s
// limit of a last request.
bool wait_for_driver(ChildProcess& driver, const std::string& base_url) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!driver.running()) return false;
    if (webdriver_call("GET", base_url + "/status", std::nullopt, 2s)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

OtherApp::OtherApp(const std::string& display, const fs::path& root, const fs::path& artifacts)
    : display_(display), root_(root), artifacts_(artifacts) {}

// Also cleans up after a start() that failed late: app_ is set as soon as the session exists,
// before the page is known to render.
OtherApp::~OtherApp() {
  if (!app_) return;
  if (app_->session) (void)app_->session->close();
  app_->session.reset();
  if (app_->driver) app_->driver->stop();
}

// Leaves this instance as first launched; the onboarding is not completed here, unlike in
// AppFixture.
Outcome<void> OtherApp::start() {
  auto binary = prepare_installation(root_);
  if (!binary) return tl::unexpected(binary.error());
  auto app = start_driven_app(test_environment(display_, root_), *binary, artifacts_ / "other-webdriver.log");
  if (!app) return tl::unexpected(app.error());
  // Stored before the remaining steps, so that an early return below still leaves the destructor
  // something to close.
  app_.emplace(std::move(*app));
  if (auto timeout = app_->session->set_script_timeout(20s); !timeout) return timeout;
  Json last;
  if (!poll_until(*app_->session, kPageReady, 30s, &last)) return tl::unexpected("frame did not render: " + last.dump());
  return {};
}

// Needs a successful start(), since app_ and its session are used unchecked. A script that cannot
// run fails the test, but a command the application rejects comes back as {"ok": false, ...} for
// the caller to judge.
Json OtherApp::invoke(std::string_view command, const Json& args) {
  auto value = app_->session->execute_async(kInvoke, Json::array({command, args}));
  EXPECT_TRUE(value) << value.error();
  return value && !value->is_null() ? *value : Json::object();
}

// Copies the packs folder found beside the built application, as prepare_installation() places
// only the executable.
void AppFixture::place_shipped_assets(const fs::path& app_dir) {
  std::error_code ec;
  fs::copy(fs::path(VELTRO_APP_BINARY).parent_path() / "packs", app_dir / "packs", fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "cannot place the shipped assets: " << ec.message();
}

// Brings up the application for one test. The order matters: prepare_app_dir() must change the
// folder and prepare_environment() the variables before the driver starts, as neither is applied
// again later.
void AppFixture::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  artifacts_ = fs::path(VELTRO_E2E_ARTIFACTS) / (std::string(info->test_suite_name()) + "." + info->name());
  // Clears what an earlier run of the same test left, so the artifacts belong to this run alone.
  fs::remove_all(artifacts_);
  fs::create_directories(artifacts_);

  const fs::path root = dir_.path();
  auto binary = prepare_installation(root);
  ASSERT_TRUE(binary) << binary.error();
  binary_ = *binary;
  prepare_app_dir(binary_.parent_path());

  auto display = shared_display(artifacts_ / "xvfb.log");
  ASSERT_TRUE(display) << display.error();
  display_ = *display;
  auto env = test_environment(*display, root);
  prepare_environment(env);

  auto app = start_driven_app(env, binary_, artifacts_ / "webdriver.log");
  ASSERT_TRUE(app) << app.error();
  // Handed to the members before the page is awaited, so TearDown can close and stop them even
  // when the page never renders.
  driver_ = std::move(app->driver);
  base_url_ = std::move(app->base_url);
  session_.emplace(std::move(*app->session));
  ASSERT_TRUE(session_->set_script_timeout(20s));
  wait_for_page();
  // Tests of the first start need the onboarding still open; the others begin on the start page.
  if (!first_start()) finish_onboarding();
}

// Stores the ui settings through the bridge, then reloads so the page starts from them.
// reload_page() waits for the rail, so the onboarding must be finished by then.
void AppFixture::set_ui(const Json& ui) {
  const Json set = invoke("settings_update", Json{{"req", {{"ui", ui}}}});
  ASSERT_TRUE(set.value("ok", false)) << set.dump();
  ASSERT_TRUE(reload_page());
}

// Stores the onboarding as done and loads the start page afresh, so that no
// redirect to the first start is left in the page's cache.
void AppFixture::finish_onboarding() {
  const Json done = invoke("settings_update", Json{{"req",
                                                    {{"onboarding",
                                                      {{"status", "done"},
                                                       {"step", 6},
                                                       {"selectedPrograms", Json::array()},
                                                       {"applySetup", true}}}}}});
  ASSERT_EQ(done.value("ok", false), true) << done.dump();
  // The marker lives on the window of the old document, so its absence later proves that a new one
  // has loaded. The zero timeout lets this script return its answer before the reload takes the
  // page away.
  run("window.__veltroBeforeReload = true;"
      "setTimeout(() => { history.replaceState(null, '', '#/start'); location.reload(); }, 0);"
      "return true;");
  Json last;
  const bool ready = wait_until(R"(
    return !window.__veltroBeforeReload && document.readyState === 'complete' &&
        location.hash === '#/start' && typeof window.__veltro === 'object' &&
        !!document.querySelector('[data-testid="rail"]');
  )",
                                30s, &last);
  ASSERT_TRUE(ready) << "start page did not come back: " << last.dump();
}

// Takes the last screenshot while the session still exists, then closes the session, then stops
// the driver. The logs come last, when both have ended.
void AppFixture::TearDown() {
  if (session_) {
    if (!app_ended_) screenshot("last");
    (void)session_->close();
    session_.reset();
  }
  if (driver_) driver_->stop();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir_.path() / "data", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".log") {
      // Logs from all subfolders land in one folder under their bare names; of two with the same
      // name the later one stays.
      fs::copy_file(it->path(), artifacts_ / it->path().filename(), fs::copy_options::overwrite_existing, ec);
    }
  }
}

Json AppFixture::capabilities() const { return capabilities_for(binary_); }

// Opens a new session on the driver that is already running. The installation folder is kept, so
// what the application stored before is there again.
void AppFixture::restart_app() {
  if (session_) {
    (void)session_->close();
    session_.reset();
  }
  // The new application is alive, so TearDown may take its screenshot again.
  app_ended_ = false;
  auto session = WebDriverSession::create(base_url_, capabilities());
  ASSERT_TRUE(session) << "new session: " << session.error();
  session_.emplace(std::move(*session));
  // The timeout belongs to a session, so the value set in SetUp() is gone with the old one.
  ASSERT_TRUE(session_->set_script_timeout(20s));
  wait_for_page();
}

// Until the page is loaded, the bridge is in place and the frame has rendered.
void AppFixture::wait_for_page() {
  Json last;
  ASSERT_TRUE(wait_until(kPageReady, 30s, &last)) << "frame did not render: " << last.dump();
}

// Address of a command within the current session; there must be one, as session_ is used
// unchecked.
std::string AppFixture::session_url(std::string_view path) const {
  return base_url_ + "/session/" + session_->id() + std::string(path);
}

// Returns false if the new page shows no rail within 30 s. The marker works as in
// finish_onboarding(): without it the old page, still complete, would pass at once.
bool AppFixture::reload_page() {
  run("window.__veltroBeforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  return wait_until(R"(
    return !window.__veltroBeforeReload && document.readyState === 'complete' &&
        !!document.querySelector('[data-testid="rail"]');
  )",
                    30s);
}

// Runs a script in the page. An error fails the test without ending it. Both an error and a null
// result come back as an empty object, so that callers can use value("ok", false), which throws on
// anything but an object.
Json AppFixture::run(std::string_view script, const Json& args) {
  auto value = session_->execute(script, args);
  EXPECT_TRUE(value) << value.error() << "\nscript: " << script;
  return value && !value->is_null() ? *value : Json::object();
}

Json AppFixture::run_async(std::string_view script, const Json& args) {
  auto value = session_->execute_async(script, args);
  EXPECT_TRUE(value) << value.error() << "\nscript: " << script;
  return value && !value->is_null() ? *value : Json::object();
}

// WebDriver appends its completion callback to the arguments of an asynchronous script, which is
// where kInvoke gets its third one. A null `args` reaches the bridge as undefined.
Json AppFixture::invoke(std::string_view command, const Json& args) {
  return run_async(kInvoke, Json::array({command, args}));
}

bool AppFixture::wait_until(std::string_view script, std::chrono::milliseconds timeout, Json* last) {
  return poll_until(*session_, script, timeout, last);
}

// Returns the reference of an element matching the selector, without waiting for one to appear.
// The check for the key lets click() and type_into() read the id directly.
Outcome<Json> AppFixture::find(std::string_view css) {
  auto found = webdriver_call("POST", session_url("/element"), Json{{"using", "css selector"}, {"value", css}}, 30s);
  if (!found) return tl::unexpected(std::string(css) + ": " + found.error());
  if (!found->is_object() || !found->contains(kElementKey)) {
    return tl::unexpected(std::string(css) + ": no element reference in " + found->dump());
  }
  return *found;
}

Outcome<void> AppFixture::click(std::string_view css) {
  auto element = find(css);
  if (!element) return tl::unexpected(element.error());
  const std::string id = (*element)[std::string(kElementKey)].get<std::string>();
  return as_void(webdriver_call("POST", session_url("/element/" + id + "/click"), Json::object(), 30s));
}

// Presses keys as one chord: down in the given order, up in reverse. Control and "=" become
// Control down, "=" down, "=" up, Control up, so the modifier is held around the other key.
Outcome<void> AppFixture::press(const std::vector<std::string>& keys) {
  Json steps = Json::array();
  for (const auto& key : keys) steps.push_back({{"type", "keyDown"}, {"value", key}});
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) steps.push_back({{"type", "keyUp"}, {"value", *it}});
  Json body = {{"actions", Json::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", steps}}})}};
  auto done = webdriver_call("POST", session_url("/actions"), body, 30s);
  (void)webdriver_call("DELETE", session_url("/actions"), std::nullopt, 30s);
  return as_void(done);
}

// Sends a single zoom step, so `percent` must be the level one step above the current one. 110
// becomes 1.1, whose JSON text "1.1" is compared with the page's style value.
void AppFixture::zoom_in_to(int percent) {
  auto pressed = press({std::string(kKeyControl), "="});
  ASSERT_TRUE(pressed) << pressed.error();
  const std::string zoom = Json(percent / 100.0).dump();
  ASSERT_TRUE(wait_until("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '" +
                             zoom + "';",
                         10s))
      << run("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom');").dump();
}

// Types into the element without clearing it first, so text already in the field stays.
Outcome<void> AppFixture::type_into(std::string_view css, std::string_view text) {
  auto element = find(css);
  if (!element) return tl::unexpected(element.error());
  const std::string id = (*element)[std::string(kElementKey)].get<std::string>();
  return as_void(webdriver_call("POST", session_url("/element/" + id + "/value"), Json{{"text", text}}, 30s));
}

// Reports only whether the driver accepted the address; it does not look for the bridge or the
// frame on the new page.
Outcome<void> AppFixture::navigate(std::string_view url) {
  return as_void(webdriver_call("POST", session_url("/url"), Json{{"url", url}}, 30s));
}

// Asks the window to close the way a window manager does, with a WM_DELETE_WINDOW message, so the
// application runs its own closing path. Success means that the message was sent, not that the
// window has gone.
Outcome<void> AppFixture::close_window(pid_t app) {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return tl::unexpected("cannot open display " + display_);
  // True asks only for an existing atom: if nobody on this display has created it, the result is
  // None and the search below is skipped.
  const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", True);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<Window> target;
  // Without a window manager the top-level windows are the root's children.
  if (pid_atom != None && XQueryTree(x, DefaultRootWindow(x), &root_return, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !target; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long rest = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &rest,
                             &data) == Success &&
          data != nullptr) {
        // Xlib delivers 32-bit properties as an array of long, which takes 8 bytes on 64-bit
        // Linux, so the value has to be read as unsigned long.
        if (format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == app) {
          XWindowAttributes attributes{};
          // A process can own windows that are never shown; only a viewable one is accepted as the
          // target.
          if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
            target = children[i];
          }
        }
        XFree(data);
      }
    }
    if (children != nullptr) XFree(children);
  }
  if (!target) {
    XCloseDisplay(x);
    return tl::unexpected("no mapped window of process " + std::to_string(app) + " on " + display_);
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = *target;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const Status sent = XSendEvent(x, *target, False, NoEventMask, &event);
  // Flushes the request and waits for the server to process it before the connection closes.
  XSync(x, False);
  XCloseDisplay(x);
  if (sent == 0) return tl::unexpected(std::string("XSendEvent failed"));
  return {};
}

// Finds the application by its executable path, which is unique because each installation has its
// own link. Processes whose link cannot be read, such as those of other users or ones just ended,
// are passed over.
std::optional<pid_t> AppFixture::app_pid() const {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", link_ec);
    if (!link_ec && exe == binary_) return static_cast<pid_t>(std::stol(name));
  }
  return std::nullopt;
}

// Returns the last matching line, or an empty string if there is none. With several log files it
// comes from the last file visited that has a match. An empty `containing` matches every line that
// is not empty.
std::string AppFixture::last_log_line(std::string_view containing) const {
  std::string last;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir_.path() / "data", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".log") continue;
    std::ifstream in(it->path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.find(containing) != std::string::npos) last = line;
    }
  }
  return last;
}

void AppFixture::screenshot(std::string_view name) {
  auto png = session_->screenshot_png();
  ASSERT_TRUE(png) << png.error();
  std::ofstream(artifacts_ / (std::string(name) + ".png"), std::ios::binary) << *png;
}

// Captures the page one zoom step up and then resets the zoom, so later steps see the normal size.
// The page must be at 100 percent on entry.
void AppFixture::screenshot_at_110(std::string_view name) {
  const auto zoom_is = [&](std::string_view value) {
    return wait_until("return getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '" +
                          std::string(value) + "';",
                      10s);
  };
  auto pressed = press({std::string(kKeyControl), "="});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(zoom_is("1.1")) << name;
  (void)run_async(kPainted);
  screenshot(std::string(name) + "-110");
  pressed = press({std::string(kKeyControl), "0"});
  ASSERT_TRUE(pressed) << pressed.error();
  ASSERT_TRUE(zoom_is("1")) << name;
  (void)run_async(kPainted);
}

namespace {

// Reads the parent from /proc. The search goes for the last parenthesis because a process name may
// contain one itself: in "42 (a) b) S 7" the fields start after the second. A process that has
// gone leaves the text empty and gives nullopt.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) S ppid ...": the fields after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  long ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return static_cast<pid_t>(ppid);
}

// Climbs at most eight parents and stops at process 1. With web process 30, its parent 20 and
// application 10, the first step finds 20 and the second 10, so the answer is true. A process does
// not count as its own ancestor.
bool descends_from(pid_t pid, pid_t ancestor) {
  for (int depth = 0; depth < 8 && pid > 1; ++depth) {
    auto parent = parent_of(pid);
    if (!parent) return false;
    if (*parent == ancestor) return true;
    pid = *parent;
  }
  return false;
}

}  // namespace

std::optional<pid_t> web_process_of(pid_t app) {
  // The kernel cuts the process's name to 15 characters.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    const auto pid = static_cast<pid_t>(std::stol(name));
    // The name alone is not enough: another instance running at the same time has web processes of
    // its own, and an ended one keeps its name until it is reaped.
    if (command == "WebKitWebProces" && !process_ended(pid) && descends_from(pid, app)) return pid;
  }
  return std::nullopt;
}

// Counts a zombie as ended, because its /proc entry stays until the parent collects it; testing
// for the entry alone would keep a caller waiting.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) S ...": the state follows the last ')'.
  const auto close = text.rfind(')');
  // After the parenthesis come a space and the state letter, hence the offset of two. Text too
  // short to hold it is read as a process that has just gone.
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  const char state = text[close + 2];
  return state == 'Z' || state == 'X';
}

// Reads width and height from the start of a PNG without decoding it. The 24 bytes needed are 8 of
// signature, 4 of chunk length, 4 of chunk type and 4 each for width and height. Anything shorter
// or different gives nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view bytes) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // PNG stores numbers with the highest byte first, so 00 00 05 00 gives 1280. The cast keeps
    // bytes from 0x80 up from being sign-extended and setting the higher bits.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

}  // namespace veltro::e2e
