/*
 * Builds the GLIBC_TUNABLES value that turns on huge-page malloc for runs that build a large heap,
 * and restarts the program through /proc/self/exe with that value. The restarted run finds the
 * setting already present and carries on, so the program restarts at most once. If the exec fails,
 * the variable is put back as it was.
 */
#include "app/huge_page_heap.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "batch/batch.h"

namespace pbz {

namespace {

constexpr const char* kVariable = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb";
constexpr const char* kArenas = "glibc.malloc.arena_max";

}  // namespace

std::optional<std::string> HugePageTunables(const char* given,
                                            const std::vector<std::string>& args) {
  const std::string before = given != nullptr ? given : "";
  // The started run finds the setting here and goes on: never a loop.
  if (before.find(kHugePages) != std::string::npos) return std::nullopt;
  if (!BuildsLargeHeap(args)) return std::nullopt;
  // With before "x=2", this gives "x=2:glibc.malloc.hugetlb=1"; with nothing given, just
  // "glibc.malloc.hugetlb=1".
  std::string tunables = before + (before.empty() ? "" : ":") + kHugePages + "=1";
  // Only the arguments before "--" count, so an "--lsp" after it does not mark a server run.
  const auto end = std::find(args.begin(), args.end(), "--");
  const bool server = std::find(args.begin(), end, "--lsp") != end;
  if (server && before.find(kArenas) == std::string::npos) {
    tunables += std::string(":") + kArenas + "=1";
  }
  return tunables;
}

void RestartWithHugePageHeap(int argc, char** argv) {
#if defined(__GLIBC__) && defined(__linux__)
  if (argc < 1 || argv == nullptr) return;
  const char* given = std::getenv(kVariable);
  const std::optional<std::string> tunables =
      HugePageTunables(given, std::vector<std::string>(argv + 1, argv + argc));
  if (!tunables) return;
  // Kept as a copy, since setenv may invalidate the pointer getenv returned.
  const std::string before = given != nullptr ? given : "";
  if (::setenv(kVariable, tunables->c_str(), 1) != 0) return;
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
