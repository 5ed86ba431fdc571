// Paths in one form: lexical clean-up that keeps a link's "..", and paths
// relative to a folder that climb out with "../" only where that means the
// same file.
#include "core/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch_folder.h"

namespace pbz {
namespace {

TEST(NormalPathTest, LexicalCases) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"", ""},
      {"main.pb", "main.pb"},
      {"/", "/"},
      {".", "."},
      {"include//format.pbi", "include/format.pbi"},
      {"a/./b.pb", "a/b.pb"},
      {"./a.pb", "a.pb"},
      {"a/.", "a"},
      {"a/", "a"},
      {"a//", "a"},
      {"//x/y", "/x/y"},
      {"/a/../b.pb", "/b.pb"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"a/..", "."},
      {"./", "."},
      {"../x", "../x"},
      {"../../x", "../../x"},
      {"a/../../x", "../x"},
      {"a/b/../../c//d/./e/../f.pbi", "c/d/f.pbi"},
      {"..", ".."},
      {"a\\..\\b", "a\\..\\b"},  // a backslash is part of a name here
      {"a/...", "a/..."},
      {"a/..b/c", "a/..b/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalPath(c.In), c.Out) << "in: " << c.In;
}

TEST(NormalPathTest, KeepsTheParentOfALink) {
  ScratchFolder scratch;
  scratch.Write("real/deep/x.pbi", "");
  scratch.Write("real/deep/sub/y.pbi", "");
  scratch.Write("other/x.pbi", "");
  const std::string root = scratch.Root();
  std::filesystem::create_directory_symlink(root + "/real/deep", root + "/link");
  // link/.. is real/, not the scratch folder: kept.
  EXPECT_EQ(NormalPath(root + "/link/../x.pbi"), root + "/link/../x.pbi");
  EXPECT_EQ(NormalPath(root + "//link/./../deep/../x.pbi"), root + "/link/../x.pbi");
  // A plain folder beside it is taken back as usual, also after a kept link.
  EXPECT_EQ(NormalPath(root + "/real/../other/x.pbi"), root + "/other/x.pbi");
  EXPECT_EQ(NormalPath(root + "/link/../../other/x.pbi"), root + "/link/../../other/x.pbi");
  // Through a link to a folder further down, a plain folder's ".." goes.
  EXPECT_EQ(NormalPath(root + "/link/sub/../x.pbi"), root + "/link/x.pbi");
}

TEST(RelativePathTest, LexicalCases) {
  const struct {
    const char* Path;
    const char* Folder;
    const char* Out;
  } cases[] = {
      {"/p/main.pb", "/p", "main.pb"},
      {"/p/include//format.pbi", "/p/", "include/format.pbi"},
      {"/p/a/../DialogManager/Common.pb", "/p/a", "../DialogManager/Common.pb"},
      {"/q/r/x.pb", "/p/a/b", "../../../q/r/x.pb"},
      {"/p", "/p", "."},
      {"/p", "/p/a/b", "../.."},
      {"/x.pb", "/", "x.pb"},
      {"/pq/x.pb", "/p", "../pq/x.pb"},
      {"inc/x.pbi", "", "inc/x.pbi"},
      {"inc/x.pbi", ".", "inc/x.pbi"},
      {"inc/x.pbi", "src", "../inc/x.pbi"},
      {"../lib/x.pbi", "..", "lib/x.pbi"},
      {"../lib/x.pbi", "../src", "../lib/x.pbi"},
      // No relative form: one absolute, one not; a folder above the
      // working folder, whose name is not known.
      {"/p/x.pb", "p", "/p/x.pb"},
      {"p/x.pb", "/p", "p/x.pb"},
      {"x.pb", "..", "x.pb"},
      {"a//x.pb", "../b", "a/x.pb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelativePath(c.Path, c.Folder), c.Out) << c.Path << " from " << c.Folder;
  }
}

TEST(RelativePathTest, NeverClimbsOutOfALink) {
  ScratchFolder scratch;
  scratch.Write("real/deep/main.pb", "");
  scratch.Write("lib/x.pbi", "");
  const std::string root = scratch.Root();
  std::filesystem::create_directory_symlink(root + "/real/deep", root + "/link");
  // From link/, "../lib" would be real/lib: the path stays whole.
  EXPECT_EQ(RelativePath(root + "/lib/x.pbi", root + "/link"), root + "/lib/x.pbi");
  // Below the link, or climbing plain folders only, it is relative.
  EXPECT_EQ(RelativePath(root + "/link/main.pb", root + "/link"), "main.pb");
  EXPECT_EQ(RelativePath(root + "/lib/x.pbi", root + "/real/deep"), "../../lib/x.pbi");
  // A "link/.." kept in the folder cannot be climbed out of either.
  EXPECT_EQ(RelativePath(root + "/lib/x.pbi", root + "/link/.."), root + "/lib/x.pbi");
}

TEST(PathShownFromTest, ClimbsOnlyWhereTheFoldersMeet) {
  const struct {
    const char* Path;
    const char* Folder;
    const char* Out;
  } cases[] = {
      {"/home/u/prog/include//x.pbi", "/home/u/prog", "include/x.pbi"},
      {"/home/u/prog/a/../lib/x.pbi", "/home/u/prog/src", "../lib/x.pbi"},
      {"/home/u/lib/x.pbi", "/home/u/prog", "../lib/x.pbi"},
      // Nothing but the root in common: the library keeps its own path.
      {"/usr/share/purebasic/x.pbi", "/home/u/prog", "/usr/share/purebasic/x.pbi"},
      {"/workshop/a.pbi", "/work", "/workshop/a.pbi"},
      {"/x.pbi", "/", "/x.pbi"},  // the root is no folder in common
      // Relative to the working folder, both.
      {"examples/include//format.pbi", "examples/", "include/format.pbi"},
      {"lib/x.pbi", "examples", "../lib/x.pbi"},
      {"x.pbi", "", "x.pbi"},
      // One absolute, one not: as it is.
      {"../lib/./x.pbi", "/work", "../lib/x.pbi"},
      {"/abs/x.pbi", "rel", "/abs/x.pbi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathShownFrom(c.Path, c.Folder), c.Out) << c.Path << " from " << c.Folder;
  }
}

}  // namespace
}  // namespace pbz
