#pragma once

// GLib's log, which GTK and WebKitGTK write to: every message still goes to
// GLib's own writer, and a fatal one (after which GLib ends the process, an
// error of the web engine's process launcher among them) first leaves its
// crash line in the program's log (crash_hook.hpp).

#include <glib.h>

namespace veltro::shell {

// Whether GLib ends the process after this message: an error, or a level
// made fatal (the structured API passes the fatal flag along).
bool glib_message_is_fatal(GLogLevelFlags level);

// The structured-log writer: the crash line for a fatal message, then GLib's
// default writer.
GLogWriterOutput write_glib_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer user_data);

// Installs write_glib_log as GLib's writer and a default handler that logs
// the crash line of a message the old g_log() API makes fatal (it drops the
// flag before the writer sees it). Once per process, before GTK starts.
void install_glib_log();

}  // namespace veltro::shell
