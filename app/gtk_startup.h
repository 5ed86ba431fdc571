// The window as the IDE starts it: the tool arguments, the display, the
// window and its first listings. Shared by the program and the benchmark
// program that times the window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/gtk_main_window.h"

namespace pbz {

// GLib's slice allocator keeps the chunks it handed out (every cell of the
// lists is one), so closed pages would never give their memory back. It is
// chosen from the environment when GLib loads, so the program starts itself
// again with G_SLICE=always-malloc (argv: the program's command line,
// argv[0] first, null at the end; ToolWindow::Open reads it from /proc). Returns when G_SLICE is
// set already (the user's choice, or after the restart) or the restart failed.
void RestartWithSystemAllocator(char* const* argv);

// What the window takes from the IDE's arguments: the main file (a
// project's main source when the IDE runs a project, projectEnv being
// PB_TOOL_Project) and the unsaved text that stands for the file passed.
void TakeToolArguments(const ToolArguments& arguments, const std::string& projectEnv,
                       AppState& state);

class ToolWindow {
 public:
  // args are the program's arguments without the program name, which GTK
  // gets alone as programName. Null when there is nothing to show: no display
  // (said on standard error), no window, or the file chooser cancelled.
  static std::unique_ptr<ToolWindow> Open(const std::vector<std::string>& args, char* programName);

  ToolWindow(const ToolWindow&) = delete;
  ToolWindow& operator=(const ToolWindow&) = delete;

  MainWindow& Window() { return *window_; }

 private:
  ToolWindow() = default;

  AppState state_;
  std::unique_ptr<MainWindow> window_;  // holds state_, so it goes first
};

}  // namespace pbz
