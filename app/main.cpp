// PB Zetrolin: the batch command line, or the window started by the IDE with
// the file, the selection and the word under the cursor.
#include <iostream>
#include <string>
#include <vector>

#include "app/gtk_startup.h"
#include "batch/batch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = pbz::RunBatchCommandLine(args, std::cout, std::cerr)) return *status;
  if (auto tool = pbz::ToolWindow::Open(args, argv[0])) tool->Window().RunEventLoop();
  return 0;
}
