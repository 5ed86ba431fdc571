#include "batch/check.h"

#include <gtest/gtest.h>

namespace pbz {
namespace {

TEST(Check, BaselinePathsAreRelativeToTheBaselinesFolder) {
  struct Case {
    const char* path;
    const char* baseline;
    const char* folder;  // the current one
    const char* written;
  } cases[] = {
      {"app/main.pb", "base.txt", "/r", "app/main.pb"},
      {"main.pb", "../base.txt", "/r/app", "app/main.pb"},  // the same file, from app/
      {"src/main.pb", "ci/base.txt", "/r", "../src/main.pb"},
      {"/usr/share/pb/lib.pbi", "ci/base.txt", "/r", "../../usr/share/pb/lib.pbi"},
      {"./src//x/../main.pb", "/r/./base.txt", "/r", "src/main.pb"},
      {"main.pb", "/elsewhere/ci/base.txt", "/r", "../../r/main.pb"},
      {"/r/main.pb", "/base.txt", "/x", "r/main.pb"},
      {"../up.pbi", "base.txt", "/", "up.pbi"},  // nothing above the root
      {"a.pb", "b/base.txt", "", "../a.pb"},     // no current folder: both stay relative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaselinePath(c.path, c.baseline, c.folder), c.written)
        << c.path << " in " << c.baseline << " from " << c.folder;
  }
}

}  // namespace
}  // namespace pbz
