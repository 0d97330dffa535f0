#include "gtk/glib_log.hpp"

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/temp_dir.hpp"
#include "desktop/crash_line_check.hpp"
#include "logging.hpp"

namespace veltro::shell {
namespace {

struct FatalCase {
  const char* name;
  std::function<void()> log;
  const char* stderr_pattern;  // GLib's own writer still reports it
  const char* crash_line;
};

// A fatal message of GLib's log ends the process (with a breakpoint, as GLib
// does): the crash line with the domain and the message is in the log first.
TEST(GlibLogDeathTest, AFatalMessageLeavesItsCrashLine) {
  const FatalCase cases[] = {
      {"the web engine's launcher, structured",
       [] {
         g_log_structured("WebKit", G_LOG_LEVEL_ERROR, "MESSAGE",
                          "readPIDFromPeer: Unexpected short read from PID socket");
       },
       "readPIDFromPeer",
       "Absturz: schwerer Fehler im Bereich WebKit: readPIDFromPeer: Unexpected short read from PID socket\n"},
      {"an error through g_log", [] { g_log("Gtk", G_LOG_LEVEL_ERROR, "kein Fenster %d", 7); }, "kein Fenster 7",
       "Absturz: schwerer Fehler im Bereich Gtk: kein Fenster 7\n"},
      {"a critical made fatal",
       [] {
         g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
         g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "Zeiger fehlt");
       },
       "Zeiger fehlt", "Absturz: schwerer Fehler im Bereich GLib-GObject: Zeiger fehlt\n"},
      {"an error without domain", [] { g_log(nullptr, G_LOG_LEVEL_ERROR, "ohne alles"); }, "ohne alles",
       "Absturz: schwerer Fehler im Bereich (ohne Bereich): ohne alles\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    EXPECT_DEATH(
        {
          auto guard = desktop::start_logging(dir.path());
          if (!guard) std::_Exit(3);
          install_glib_log();
          c.log();
        },
        c.stderr_pattern)
        << c.name;

    test::expect_one_crash_line_at_end(dir.path(), c.crash_line, c.name);
  }
}

}  // namespace
}  // namespace veltro::shell
