// The window after its web process ends, as an out-of-memory kill or a crash
// of the web engine ends it: the page is loaded anew on its own, and a
// process that keeps ending is not restarted in a loop.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app_fixture.hpp"

namespace veltro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using WebProcess = AppFixture;

// A web process of the application other than `old`, once one runs.
std::optional<pid_t> next_web_process(pid_t app, pid_t old, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto now = web_process_of(app); now && *now != old) return now;
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// Kills the application's web process as the kernel's out-of-memory killer
// does; the one killed.
std::optional<pid_t> kill_web_process(pid_t app) {
  auto web = web_process_of(app);
  if (!web) return std::nullopt;
  ::kill(*web, SIGKILL);
  while (!process_ended(*web)) std::this_thread::sleep_for(20ms);
  return web;
}

// Calls `f(x, window, attributes, is_dialog)` for each mapped top-level
// window of the process until it answers true; whether one did. A dialog is
// a window that stands over another.
template <class F>
bool find_window_of(const std::string& display, pid_t app, F&& f) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", True);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (pid_atom != None && XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, rest = 0;
      unsigned char* data = nullptr;
      bool ours = false;
      if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &rest,
                             &data) == Success &&
          data != nullptr) {
        ours = format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == app;
        XFree(data);
      }
      XWindowAttributes a{};
      Window over = 0;
      if (!ours || XGetWindowAttributes(x, children[i], &a) == 0 || a.map_state != IsViewable) continue;
      const bool dialog = XGetTransientForHint(x, children[i], &over) != 0 && over != 0;
      found = f(x, children[i], a, dialog);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(x);
  return found;
}

// The mapped dialogs of the process.
int dialogs_of(const std::string& display, pid_t app) {
  int dialogs = 0;
  find_window_of(display, app, [&](Display*, Window, const XWindowAttributes&, bool dialog) {
    if (dialog) ++dialogs;
    return false;
  });
  return dialogs;
}

// The application's main window (or the dialog over it) as the screen shows
// it, saved as a PNG.
bool save_window_picture(const std::string& display, pid_t app, const fs::path& file, bool dialog = false) {
  return find_window_of(display, app, [&](Display* x, Window window, const XWindowAttributes& a, bool is_dialog) {
    if (is_dialog != dialog) return false;
    XImage* image =
        XGetImage(x, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y) {
      for (int px = 0; px < a.width; ++px) {
        const unsigned long v = XGetPixel(image, px, y);
        std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * a.width + px) * 3];
        out[0] = static_cast<std::uint8_t>((v >> 16) & 0xff);
        out[1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        out[2] = static_cast<std::uint8_t>(v & 0xff);
      }
    }
    XDestroyImage(image);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(a.width);
    png.height = static_cast<png_uint_32>(a.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, file.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  });
}

constexpr std::string_view kJobCount = R"(
  return document.querySelector('[data-testid="jobs-button"] .rail-label')?.textContent.trim() ?? null;
)";

// WebKitWebDriver ends its session with the web process it drove, so from
// the kill on the test sees the window from outside: its processes, its log
// and the screen.
TEST_F(WebProcess, TheWindowIsLoadedAnewAfterItsWebProcessIsKilled) {
  const Json started = invoke("__e2e_hold_job");
  ASSERT_EQ(started.value("ok", false), true) << started.dump();
  Json count;
  ASSERT_TRUE(wait_until("const t = (function(){" + std::string(kJobCount) + "})(); return t === 'Aufträge 1';",
                         10s, &count))
      << count.dump();
  const auto app = app_pid();
  ASSERT_TRUE(app);
  mark_app_ended();

  const auto killed = kill_web_process(*app);
  ASSERT_TRUE(killed) << "no web process of the application";
  ASSERT_TRUE(next_web_process(*app, *killed, 30s)) << "no new web process after the kill";
  EXPECT_FALSE(process_ended(*app));
  EXPECT_NE(last_log_line("Web-Prozess").find("Web-Prozess der Oberfläche abgestürzt"), std::string::npos)
      << last_log_line("Web-Prozess");
  EXPECT_NE(last_log_line("Oberfläche wird").find("Oberfläche wird neu geladen"), std::string::npos);
  // The page asks the application for its state as it starts, the running
  // job among it; a look at the window shows it back.
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(save_window_picture(display_, *app, artifacts_ / "zurueck-nach-absturz.png"));
  EXPECT_EQ(dialogs_of(display_, *app), 0);
}

TEST_F(WebProcess, AProcessThatKeepsEndingIsNotRestartedInALoop) {
  const auto app = app_pid();
  ASSERT_TRUE(app);
  mark_app_ended();
  // The first ends are each answered with a new page.
  for (int end = 1; end <= 3; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    const auto killed = kill_web_process(*app);
    ASSERT_TRUE(killed) << "no web process of the application";
    ASSERT_TRUE(next_web_process(*app, *killed, 30s)) << "no new web process after the kill";
    std::this_thread::sleep_for(2s);
  }
  // One more in the same short time: the shell's own box says so, and no
  // new web process is started behind it.
  const auto killed = kill_web_process(*app);
  ASSERT_TRUE(killed);
  int dialogs = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((dialogs = dialogs_of(display_, *app)) < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(web_process_of(*app)) << "the page was loaded once more";
  EXPECT_FALSE(process_ended(*app));
  EXPECT_NE(last_log_line("Web-Prozess").find("wiederholt beendet"), std::string::npos)
      << last_log_line("Web-Prozess");
  EXPECT_TRUE(save_window_picture(display_, *app, artifacts_ / "wiederholt-abgestuerzt.png", true));
}

}  // namespace
}  // namespace veltro::e2e
