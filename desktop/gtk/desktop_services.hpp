#pragma once

// The free desktop's own ways of showing things, through GIO: the file
// manager's D-Bus interface for a selected item and the default handler of an
// address. Callable from any thread.

#include "launch/system_opener.hpp"

namespace veltro::shell {

// org.freedesktop.FileManager1.ShowItems on the session bus, GIO's default
// URI handler, and the process's own start and PATH search for "xdg-open".
DesktopServices gio_desktop_services();

}  // namespace veltro::shell
