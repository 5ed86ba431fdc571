#include "app/huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace pbz {

void RestartWithHugePageHeap(int argc, char** argv) {
#if defined(__GLIBC__) && defined(__linux__)
  constexpr const char* kVariable = "GLIBC_TUNABLES";
  constexpr const char* kSetting = "glibc.malloc.hugetlb";
  if (argc < 1 || argv == nullptr) return;
  const char* given = std::getenv(kVariable);
  const std::string before = given != nullptr ? given : "";
  // The started run finds the setting here and goes on: never a loop.
  if (before.find(kSetting) != std::string::npos) return;
  if (!BuildsLargeHeap(std::vector<std::string>(argv + 1, argv + argc))) return;
  const std::string tunables = before + (before.empty() ? "" : ":") + kSetting + "=1";
  if (::setenv(kVariable, tunables.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again (no /proc, say): on as it is, the setting taken back.
  if (given != nullptr) {
    ::setenv(kVariable, before.c_str(), 1);
  } else {
    ::unsetenv(kVariable);
  }
#else
  (void)argc;
  (void)argv;
#endif
}

}  // namespace pbz
