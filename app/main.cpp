// PB Zetrolin: the batch command line, or the window started by the IDE with
// the file, the selection and the word under the cursor. The window is a
// module loaded only then, so that a batch run (and the language server)
// loads no GTK library and starts as fast as a build without the window.
#include <dlfcn.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/huge_page_heap.h"
#include "app/window_module.h"
#include "batch/batch.h"

namespace {

// The folder of the running program, with a trailing "/"; empty when the
// system does not say.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(size));
  return path.substr(0, path.rfind('/') + 1);
}

// The window module's entry: beside the program (the build folder), else
// where the package installs it; nothing (said on err) when neither loads.
// The module stays loaded until the program ends: GTK and GLib leave
// handlers behind that must not lose their code.
PbzWindowMain LoadWindow(std::ostream& err) {
  const std::string folder = ProgramFolder();
  std::string reason = "the program's folder is unknown";
  for (const std::string& path : {folder + pbz::kWindowModuleName,
                                  folder + PBZ_WINDOW_MODULE_DIR "/" + pbz::kWindowModuleName}) {
    if (folder.empty()) break;
    if (::access(path.c_str(), F_OK) != 0) {
      reason = path + ": not found";
      continue;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      reason = why ? why : path + ": cannot be loaded";
      break;
    }
    if (void* entry = ::dlsym(module, pbz::kWindowMainSymbol)) {
      return reinterpret_cast<PbzWindowMain>(entry);
    }
    reason = path + ": not a window module of this program";
    break;
  }
  err << "pbzetrolin: cannot load the window (" << reason
      << "); the batch command line works without it (see --help)\n";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  pbz::RestartWithHugePageHeap(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = pbz::RunBatchCommandLine(args, std::cout, std::cerr)) return *status;
  const PbzWindowMain window = LoadWindow(std::cerr);
  if (!window) return 1;
  return window(argc, argv);
}
