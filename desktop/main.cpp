// Entry point of Veltro Studio. The GTK window and web view join with the
// desktop shell; until then this builds the core and says so.
#include <cstdio>

#include "platform/platform.hpp"

int main() {
  std::printf("Veltro Studio %s: der Kern ist gebaut.\n", VELTRO_VERSION);
  std::printf("Das Fenster mit der Oberfläche kommt mit der Desktop-Shell.\n");
  return 0;
}
