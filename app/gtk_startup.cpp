#include "app/gtk_startup.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/tool_arguments.h"
#include "core/text.h"
#include "pages/glib_ptr.h"
#include "pages/guarded_call.h"
#include "scan/project_file.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

std::string CurrentFolder() {
  const GCharPtr folder(g_get_current_dir());
  return folder ? folder.get() : "";
}

// Relative include folders and the logo file are looked up in the program's
// own folder.
void ChangeToProgramFolder() {
  const GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
  if (!program) return;
  const std::string folder(FolderPart(program.get()));
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    // Staying in the start folder only changes where the logo is found.
  }
}

// GDK's own handler, which ends the program on any X error. A C callback
// without user data, so it has to live here.
XErrorHandler& GdkErrorHandler() {
  static XErrorHandler handler = nullptr;
  return handler;
}

// The window can be destroyed from outside (xkill, a session that ends):
// requests already on their way then fail with BadWindow or BadDrawable. The
// destroy signal ends the program cleanly; those errors must not end it first.
int OnXError(Display* display, XErrorEvent* error) noexcept {
  return Guarded(__func__, 0, [display, error] {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return GdkErrorHandler() ? GdkErrorHandler()(display, error) : 0;
  });
}

}  // namespace

void TakeToolArguments(const ToolArguments& arguments, const std::string& projectEnv,
                       AppState& state) {
  if (arguments.MainFile.empty()) return;
  // Started by the IDE inside a project: the scan begins at the project's main
  // source, whichever of its files was passed (or the .pbp file itself).
  state.MainFile = MainFileForTool(arguments.MainFile, projectEnv);
  // The listings built on the program model take the project's default
  // target: from the .pbp file passed, or the project the IDE named.
  if (IsProjectFileName(arguments.MainFile) && state.MainFile != arguments.MainFile) {
    state.TargetProject = arguments.MainFile;
  } else if (!projectEnv.empty()) {
    const std::optional<std::string> projectMain = ProjectMainSource(projectEnv);
    if (projectMain && *projectMain == state.MainFile) state.TargetProject = projectEnv;
  }
  // The IDE's unsaved text stands for the file it was started on.
  if (!arguments.UnsavedTextFile.empty()) {
    state.UnsavedText = ReadFileText(arguments.UnsavedTextFile);
    if (state.UnsavedText) state.UnsavedFile = arguments.MainFile;
  }
}

void RestartWithSystemAllocator(char* const* argv) {
  if (g_getenv("G_SLICE")) return;
  g_setenv("G_SLICE", "always-malloc", TRUE);
  ::execv("/proc/self/exe", argv);
  // Not restarted: the window works as well, it only keeps more memory.
}

std::unique_ptr<ToolWindow> ToolWindow::Open(const std::vector<std::string>& args,
                                             char* programName) {
  {
    // The command line as the program was started, whoever calls this.
    gchar* raw = nullptr;
    gsize length = 0;
    if (g_file_get_contents("/proc/self/cmdline", &raw, &length, nullptr)) {
      const GCharPtr cmdline(raw);
      std::vector<char*> argv;
      for (gsize at = 0; at < length; at += std::strlen(raw + at) + 1) argv.push_back(raw + at);
      argv.push_back(nullptr);
      if (argv.size() > 1) RestartWithSystemAllocator(argv.data());
    }
  }
  std::unique_ptr<ToolWindow> tool(new ToolWindow);
  AppState& state = tool->state_;
  state.Config = SettingsFromEnvironment();
  const ToolArguments arguments = ReadToolArguments(args, CurrentFolder());
  const char* project = std::getenv("PB_TOOL_Project");
  TakeToolArguments(arguments, project ? project : "", state);
  state.StartFolder = CurrentFolder();
  ChangeToProgramFolder();

  // GTK sees only the program name: the IDE's arguments are ours.
  int gtkArgc = 1;
  char* gtkArgvStorage[] = {programName, nullptr};
  char** gtkArgv = gtkArgvStorage;
  if (!gtk_init_check(&gtkArgc, &gtkArgv)) {
    std::cerr << "pbzetrolin: cannot open the display (is DISPLAY set?); "
                 "see --help for the batch command line\n";
    return nullptr;
  }
  GdkErrorHandler() = XSetErrorHandler(OnXError);

  tool->window_ = std::make_unique<MainWindow>(state, DefaultShellServices());
  if (!tool->window_->Build()) return nullptr;
  if (!tool->window_->StartUp(arguments.CursorWord)) return nullptr;
  return tool;
}

}  // namespace pbz
