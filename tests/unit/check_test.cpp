/*
 * Tests the batch command line's check mode. It covers how BaselinePath rewrites a source path for
 * a baseline file, and how --write-baseline refuses targets that belong to the program or cannot
 * be written, leaving them untouched. It also covers how --write-baseline clears temporary files
 * left by writers whose process has ended. RunArgs captures the exit status and both output
 * streams, and Content reads a file whole so a test can compare it before and after a run.
 */
#include "batch/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// A path is taken from the current folder and written relative to the baseline's folder. For
// example, from /r, src/main.pb against ci/base.txt becomes /r/src/main.pb seen from /r/ci, which
// is ../src/main.pb.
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

struct CheckRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

CheckRun RunArgs(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CheckRun run;
  // A status of -1 marks a run for which RunBatchCommandLine returned no value.
  run.Status = RunBatchCommandLine(args, out, err).value_or(-1);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

// nullopt, not an empty string, marks a file that could not be opened, so a missing target can be
// told from an empty one.
std::optional<std::string> Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program with a finding, as files and as a project that lists one file
// more than the program includes.
class WriteBaselineTest : public testing::Test {
 protected:
  // main.pb includes inc/lib.pbi and gen.pbi, but gen.pbi is never written; notes.pb appears only
  // in the project.
  void SetUp() override {
    main_ = scratch_.Write("main.pb",
                           "XIncludeFile \"inc/lib.pbi\"\n"
                           "XIncludeFile \"gen.pbi\"\n"
                           "Procedure Unused()\nEndProcedure\n");
    scratch_.Write("inc/lib.pbi", "Procedure Lib()\nEndProcedure\n");
    scratch_.Write("notes.pb", "; listed in the project, not included\n");
    project_ = scratch_.Write(
        "prog.pbp",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\">\n"
        "  <files>\n    <file name=\"main.pb\"/>\n    <file name=\"notes.pb\"/>\n  </files>\n"
        "  <targets>\n    <target name=\"Default\" enabled=\"1\" default=\"1\">\n"
        "      <inputfile value=\"main.pb\"/>\n    </target>\n  </targets>\n</project>\n");
  }

  ScratchFolder scratch_;
  std::string main_;
  std::string project_;
};

TEST_F(WriteBaselineTest, AFileOfTheProgramOrAReadOnlyFileIsRefusedAndLeftAsItWas) {
  // A symbolic link to the included file and a hard link to main.pb show that the refusal goes by
  // the file itself, not by the path as given.
  ASSERT_EQ(::symlink("inc/lib.pbi", scratch_.Path("link.txt").c_str()), 0);
  ASSERT_EQ(::link(main_.c_str(), scratch_.Path("hard.txt").c_str()), 0);
  scratch_.Write("readonly.txt", "# pbzetrolin baseline 2\n");
  ASSERT_EQ(::chmod(scratch_.Path("readonly.txt").c_str(), 0444), 0);
  const struct {
    std::string Target;
    std::string MainFile;
    std::string Reason;
  } cases[] = {
      {main_, main_, "it is the program's main file"},
      {scratch_.Root() + "/inc/../main.pb", main_, "it is the program's main file"},
      {scratch_.Path("inc/lib.pbi"), main_,
       "it is a source file of the program (included by main.pb line 1)"},
      {scratch_.Path("link.txt"), main_,
       "it is a source file of the program (included by main.pb line 1)"},
      {scratch_.Path("hard.txt"), main_, "it is the program's main file"},
      {project_, project_, "it is the project file"},
      {scratch_.Path("notes.pb"), project_, "it is a file of the project"},
      {scratch_.Path("main.pb"), project_, "it is the program's main file"},
      // Not there: the next compile would read it.
      {scratch_.Path("gen.pbi"), main_, "the program includes it (main.pb line 2)"},
      {scratch_.Path("readonly.txt"), main_, "the file is read-only"},
  };
  // Each refusal exits with status 2, writes nothing to standard output, and names the target and
  // reason on standard error. It also leaves the target's content, or its absence, as before.
  for (const auto& c : cases) {
    const std::optional<std::string> before = Content(c.Target);
    const CheckRun run = RunArgs({"--check", "--write-baseline", c.Target, c.MainFile});
    EXPECT_EQ(run.Status, 2) << c.Target;
    EXPECT_EQ(run.Out, "") << c.Target;
    EXPECT_EQ(run.Err, "pbzetrolin: cannot write baseline " + c.Target + ": " + c.Reason + "\n");
    EXPECT_EQ(Content(c.Target), before) << c.Target;
  }
  // Beside them a baseline is written as ever.
  const CheckRun written =
      RunArgs({"--check", "--write-baseline", scratch_.Path("base.txt"), main_});
  EXPECT_EQ(written.Status, 0) << written.Err;
  EXPECT_NE(Content(scratch_.Path("base.txt")), std::nullopt);
}

TEST_F(WriteBaselineTest, NewFilesOfKilledWritesAreRemovedByTheNext) {
  // A process that has ended: its PID names nobody now.
  const pid_t child = ::fork();
  // The child exits at once and is reaped, so its PID belongs to no running process when the
  // baseline is written.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  // Leftovers are named after the baseline with a leading dot, the writer's PID, an optional dash
  // and number, and .tmp.
  const std::vector<std::string> stale = {".base.txt." + dead + ".tmp",
                                          ".base.txt." + dead + "-3.tmp"};
  // PID 1 lives as long as the system; the others are no such files.
  const std::vector<std::string> kept = {".base.txt.1.tmp", ".base.txt." + dead + ".tmp.keep",
                                         ".other.txt." + dead + ".tmp", ".base.txt.x1.tmp",
                                         "base.txt." + dead + ".tmp"};
  for (const std::string& name : stale) scratch_.Write(name, "half a baseline");
  // Each kept name breaks that pattern in one way: a live PID, a trailing .keep, another
  // baseline's name, a non-numeric PID, or no leading dot.
  for (const std::string& name : kept) scratch_.Write(name, "not ours");
  const CheckRun run = RunArgs({"--check", "--write-baseline", scratch_.Path("base.txt"), main_});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // Only the dead writer's files are removed, and the baseline is still written beside the kept
  // ones.
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(scratch_.Path(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(scratch_.Path(name))) << name;
  EXPECT_NE(Content(scratch_.Path("base.txt")), std::nullopt);
}

}  // namespace
}  // namespace pbz
