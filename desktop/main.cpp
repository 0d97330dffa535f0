// Entry point of Veltro Studio: the shell runs until the program ends itself.
#include <cstdio>

#include "gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  auto result = veltro::shell::run(argc, argv);
  if (!result) {
    std::fprintf(stderr, "Veltro Studio konnte nicht starten: %s\n", result.error().c_str());
    return 1;
  }
  return *result;
}
