// Times the window for bench/run.sh, started as the IDE starts the program:
// "startup" until the "Procedures" page (and a first lookup) is filled,
// "allcalls" for "All Proc-Calls" after that. Prints the seconds and quits.
// Built with the window, never installed.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/gtk_startup.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 3 || (mode != "startup" && mode != "allcalls")) {
    std::fprintf(stderr, "usage: %s startup|allcalls MAINFILE [SELECTION [WORD]]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  const auto tool = pbz::ToolWindow::Open(args, argv[0]);
  if (!tool) return 1;
  if (mode == "startup") {
    std::printf("startup %.3f s\n", SecondsSince(started));
    return 0;
  }
  const auto allCallsStarted = std::chrono::steady_clock::now();
  tool->Window().AllProcedureCallsAction();
  std::printf("allcalls %.3f s\n", SecondsSince(allCallsStarted));
  return 0;
}
