/*
 * Checks which lines count as a procedure start, then runs ListProcedures over sets of scratch
 * files. For each run it checks the rows appended to a MemoryList, the ProcedureIndex that is
 * rebuilt, and the calls made on the ScanControl. RecordingControl logs the start and end calls
 * and counts the abort checks, stopping at a chosen check, so each test can assert how many lines
 * were read and where a stop fell.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "scan/procedures.h"
#include "scan/source_file.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

// The keyword must be exactly "Procedure", "ProcedureC", "ProcedureDLL" or "ProcedureCDLL",
// case-sensitive and with no leading blank. It is then followed by a blank, tab, dot, semicolon or
// the end of the line.
TEST(IsProcedureStart, KeywordsFollowedByBlankDotOrEnd) {
  struct Case {
    const char* line;
    bool want;
  } cases[] = {
      {"Procedure Foo()", true},
      {"Procedure.i Foo(a, b)", true},
      {"Procedure\tFoo()", true},
      {"ProcedureC Foo()", true},
      {"ProcedureDLL.s Foo()", true},
      {"ProcedureCDLL Foo()", true},
      {"ProcedureCDLL.i Foo()", true},
      {"ProcedureC\tFoo()", true},
      {"Procedure", true},
      {"ProcedureC", true},
      {"ProcedureDLL", true},
      {"ProcedureCDLL", true},
      {"Procedure Foo() ", true},
      {"Procedure;comment", true},
      {"ProcedureDLL ; comment", true},
      {"ProcedureC;", true},
      {"ProcedureCDLL;x", true},
      {"ProcedureDLL;", true},
      {"ProcedureC.i Foo()", true},
      {"ProcedureCDLLx Foo()", false},
      {"ProcedureCDL", false},
      {"ProcedureCD;LL", false},
      {"ProcedureDL;L", false},
      {"ProcedureDLLC Foo()", false},
      {"ProcedureReturn 5", false},
      {"ProcedureReturn", false},
      {"Procedures = 3", false},
      {"ProcedureBrowserScroll.l = 0", false},
      {"ProcedureCD Foo()", false},
      {"ProcedureDL Foo()", false},
      {"ProcedureC(x)", false},
      {"Procedure(x)", false},
      {"procedure Foo()", false},
      {"PROCEDURE Foo()", false},
      {" Procedure Foo()", false},
      {"Procedur", false},
      {"EndProcedure", false},
      {"Declare Foo()", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProcedureStart(c.line), c.want) << '"' << c.line << '"';
}

// Records the order of the control calls.
class RecordingControl : public ScanControl {
 public:
  // With the default of 0 the check never stops the scan, because checks is 1 or more when it is
  // compared.
  explicit RecordingControl(std::int64_t stopAt = 0) : stopAt_(stopAt) {}
  void ScanStarted() override { events.push_back("started"); }
  void ScanEnded() override { events.push_back("ended"); }
  bool AbortCheck() override {
    ++checks;
    // True exactly once, at the stopAt-th check.
    return checks == stopAt_;
  }
  // A run of lines counts line by line, so a stop falls where it would.
  bool AbortCheckLines(std::int64_t lines) override {
    for (std::int64_t k = 0; k < lines; ++k) {
      if (AbortCheck()) return true;
    }
    return false;
  }
  std::vector<std::string> events;
  std::int64_t checks = 0;

 private:
  std::int64_t stopAt_;
};

class ListProceduresTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return scratch_.Write(name, content);
  }
  ScratchFolder scratch_;
  // The first path is the root, with an empty name, 0 and kNoParent. Every later one names
  // main.pb, with 1 and parent index 0.
  SourceSet Set(const std::vector<std::string>& paths) {
    SourceSet set;
    for (const std::string& path : paths) {
      set.push_back(
          {path, set.empty() ? "" : "main.pb", set.empty() ? 0 : 1, set.empty() ? kNoParent : 0});
    }
    return set;
  }

  // Builds an expected row: line cell, two empty cells, definition, file, and the band colour.
  static Row Expect(const char* line, const char* definition, const char* file, Rgb background) {
    Row row;
    row.Cells = {line, "", "", definition, file};
    row.Background = background;
    return row;
  }

  // Declared after scratch_, so it is initialised once the folder exists.
  const std::string dir_ = scratch_.Root();
};

TEST_F(ListProceduresTest, ListsPreparedProcedureLinesOfEveryFile) {
  const SourceSet set = Set({Write("main.pb",
                                   "\xEF\xBB\xBFProcedure First()\n"
                                   "\tProcedure Tabbed()\n"
                                   "  \t ProcedureDLL.s Mixed(a.s) ; exported\r\n"
                                   "; Procedure Commented()\n"
                                   "Procedures = 3\n"
                                   "  ProcedureReturn 5\n"
                                   "procedure lower()\n"
                                   "Procedure.i Semi(a$ = \";\")\n"
                                   "EndProcedure"),
                             Write("inc.pbi", "\n\n\n\n\n\n\n\n\n\n\nProcedureC Twelve()")});
  MemoryList list;
  // The empty row already on the page must stay first, with the new rows appended after it.
  list.AddRow(Row{});  // rows go after what the page already holds
  RecordingControl control;
  // A stale entry checks that the index is replaced, not appended to.
  ProcedureIndex index{{"stale", "x", 1, 0}};
  ListProcedures(set, list, control, index);

  const Rgb y = kFileBandYellow, c = kFileBandCyan;
  const std::vector<Row> want{Row{},
                              Expect("     1", "Procedure First()", "main.pb", y),
                              Expect("     2", "Procedure Tabbed()", "main.pb", y),
                              Expect("     3", "ProcedureDLL.s Mixed(a.s) ", "main.pb", y),
                              Expect("     8", "Procedure.i Semi(a$ = \"", "main.pb", y),
                              Expect("    12", "ProcedureC Twelve()", "inc.pbi", c)};
  EXPECT_EQ(list.Rows(), want);
  // The row selected is the last one added, at index 5 counting the row that was already there.
  EXPECT_EQ(list.Selected(), std::optional<std::size_t>(5));
  ASSERT_EQ(index.size(), 5u);
  const std::int64_t lines[] = {1, 2, 3, 8, 12};
  for (std::size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(index[i].DefinitionLine, want[i + 1].Cells[kFunction]);
    EXPECT_EQ(index[i].FileName, want[i + 1].Cells[kFile]);
    EXPECT_EQ(index[i].LineNumber, lines[i]);
    EXPECT_EQ(index[i].Source, i < 4 ? 0u : 1u);
  }
  // One abort check per line read: 9 lines in main.pb and 12 in inc.pbi.
  EXPECT_EQ(control.checks, 9 + 12);
  EXPECT_EQ(control.events, (std::vector<std::string>{"started", "ended"}));
}

TEST_F(ListProceduresTest, FilesWithoutRowsTakeNoColourTurn) {
  const std::string a = Write("a.pbi", "Procedure A()\n");
  const std::string c = Write("c.pbi", "Procedure C()\n");
  // A middle file with no rows, whether it has no procedure, is missing or is a folder, takes no
  // colour. So c.pbi is cyan, and a.pbi, read again, is yellow.
  for (const std::string& middle :
       {Write("none.pbi", "; no procedure\n"), dir_ + "/missing.pbi", dir_}) {
    const SourceSet set = Set({a, middle, c, a});
    MemoryList list;
    RecordingControl control;
    ProcedureIndex index;
    ListProcedures(set, list, control, index);
    const std::vector<Row> want{Expect("     1", "Procedure A()", "a.pbi", kFileBandYellow),
                                Expect("     1", "Procedure C()", "c.pbi", kFileBandCyan),
                                Expect("     1", "Procedure A()", "a.pbi", kFileBandYellow)};
    EXPECT_EQ(list.Rows(), want) << middle;
    ASSERT_EQ(index.size(), 3u);
    // Source is the file's position in the set (3), not the row's index.
    EXPECT_EQ(index[2].Source, 3u);
  }
}

TEST_F(ListProceduresTest, LongLineNumbersAreShownWhole) {
  const SourceSet set = Set({Write("big.pb", std::string(1234566, '\n') + "Procedure Far()\n")});
  MemoryList list;
  RunToEnd control;
  ProcedureIndex index;
  ListProcedures(set, list, control, index);
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(list.Rows()[0].Cells[kLine], "1234567");
  EXPECT_EQ(index[0].LineNumber, 1234567);
}

TEST_F(ListProceduresTest, StopDuringTheSecondFileKeepsTheRowsSoFar) {
  const SourceSet set = Set({Write("a.pb", "Procedure A1()\nEndProcedure\nProcedure A2()\n"),
                             Write("b.pbi", "Procedure B1()\nx\nProcedure B2()\n"),
                             Write("c.pbi", "Procedure C1()\n")});
  // The fifth line read is line 2 of b.pbi.
  StopAfterLines control(5);
  MemoryList list;
  ProcedureIndex index;
  ListProcedures(set, list, control, index);
  EXPECT_EQ(control.LinesChecked, 5);
  // Once the stop has been taken, the control's StopEnabled must read false.
  EXPECT_FALSE(control.StopEnabled);
  ASSERT_EQ(list.Rows().size(), 3u);
  ASSERT_EQ(index.size(), 3u);
  const char* names[] = {"Procedure A1()", "Procedure A2()", "Procedure B1()"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Rows()[i].Cells[kFunction], names[i]);
    EXPECT_EQ(index[i].DefinitionLine, names[i]);
    EXPECT_EQ(PadLineNumber(index[i].LineNumber), list.Rows()[i].Cells[kLine]);
  }

  // Stopped at the very last line: everything is there, and Stop still ends.
  RecordingControl last(7);
  MemoryList all;
  // The same index is reused and must hold 5 entries afterwards, not 3 + 5.
  ListProcedures(set, all, last, index);
  EXPECT_EQ(all.Rows().size(), 5u);
  EXPECT_EQ(index.size(), 5u);
  EXPECT_EQ(last.events, (std::vector<std::string>{"started", "ended"}));
}

TEST_F(ListProceduresTest, AnUnreadableOnlyFileGivesNothing) {
  const SourceSet set = Set({dir_ + "/none.pb"});
  MemoryList list;
  RecordingControl control;
  ProcedureIndex index{{"stale", "x", 1, 0}};
  ListProcedures(set, list, control, index);
  EXPECT_EQ(list.RowCount(), 0u);
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(control.events, (std::vector<std::string>{"started", "ended"}));
  // A file that cannot be read yields no lines and so no checks. The stale index is still cleared,
  // and the start and end calls still come.
  EXPECT_EQ(control.checks, 0);
}

}  // namespace
}  // namespace pbz
