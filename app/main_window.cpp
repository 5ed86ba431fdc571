// The window part of the program, built as a module that app/main.cpp loads
// only when a window is to be shown: a batch run then maps no GTK library.
#include <string>
#include <vector>

#include "app/gtk_startup.h"
#include "app/window_module.h"

extern "C" __attribute__((visibility("default"))) int pbz_window_main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto tool = pbz::ToolWindow::Open(args, argv[0])) tool->Window().RunEventLoop();
  return 0;
}
