/*
 * Tests for two steps that work together. CopyDeclareBlock turns a DeclareList into the text of
 * Declare lines and writes the sorted list, with header entries, back into the list it is given.
 * ShowAllProcedureCalls reads every file of a SourceSet, lists the calls of each indexed procedure
 * as rows on a new memory page and fills the declare list. It then hands that block to a clipboard
 * callback. Each listing case writes a small program into a scratch folder, and a control object
 * either runs the scan to the end or stops it after a set number of lines.
 */
#include "calls/all_calls.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

// ---------------------------------------------------------------------------
// The declaration block

TEST(CopyDeclareBlock, BuildsTheBlock) {
  // Each case gives the entries as definition line and file name, and the exact text wanted. The
  // text uses CRLF line ends; the first file group opens with ";name" and every later group with
  // "; Declares from: name".
  struct Case {
    const char* name;
    DeclareList list;
    std::string want;
  } cases[] = {
      {"groups sorted by file, lines sorted within a group",
       {{"Procedure Zeta(a)", "main.pb"},
        {"Procedure.i Alpha()", "main.pb"},
        {"Procedure Setup(x)", "lib.pbi"}},
       ";lib.pbi\r\nDeclare Setup(x)\r\n; Declares from: main.pb\r\nDeclare Zeta(a)\r\n"
       "Declare.i Alpha()\r\n"},
      {"two files, one entry each: the last group of one gets its header",
       {{"Procedure B()", "b.pb"}, {"Procedure A()", "a.pb"}},
       ";a.pb\r\nDeclare A()\r\n; Declares from: b.pb\r\nDeclare B()\r\n"},
      {"single entry", {{"Procedure Foo()", "main.pb"}}, ";main.pb\r\nDeclare Foo()\r\n"},
      {"capitals sort first",
       {{"Procedure b()", "lib.pb"}, {"Procedure a()", "Main.pb"}},
       ";Main.pb\r\nDeclare a()\r\n; Declares from: lib.pb\r\nDeclare b()\r\n"},
      {"only the leading keyword changes",
       {{"Procedure ProcedureCount()", "main.pb"}},
       ";main.pb\r\nDeclare ProcedureCount()\r\n"},
      {"a header names the file as it is",
       {{"Procedure Tool()", "MyProcedures.pbi"}, {"Procedure Run()", "Main.pb"}},
       ";Main.pb\r\nDeclare Run()\r\n; Declares from: MyProcedures.pbi\r\nDeclare Tool()\r\n"},
      {"calling-convention suffixes and types stay",
       {{"ProcedureDLL Foo()", "m.pb"},
        {"ProcedureC.l Bar(x)", "m.pb"},
        {"ProcedureCDLL.s Baz()", "m.pb"}},
       ";m.pb\r\nDeclareC.l Bar(x)\r\nDeclareCDLL.s Baz()\r\nDeclareDLL Foo()\r\n"},
      {"the space left before a cut comment stays",
       {{"Procedure Foo(a) ", "m.pb"}},
       ";m.pb\r\nDeclare Foo(a) \r\n"},
      {"bytes compare unsigned: a Latin-1 letter after Z",
       {{"Procedure \xC4rger()", "m.pb"}, {"Procedure Zoo()", "m.pb"}},
       ";m.pb\r\nDeclare Zoo()\r\nDeclare \xC4rger()\r\n"},
      {"three groups, the middle one interleaved in the input",
       {{"Procedure C()", "c.pb"},
        {"Procedure B2()", "b.pb"},
        {"Procedure A()", "a.pb"},
        {"Procedure B1()", "b.pb"}},
       ";a.pb\r\nDeclare A()\r\n; Declares from: b.pb\r\nDeclare B1()\r\nDeclare B2()\r\n"
       "; Declares from: c.pb\r\nDeclare C()\r\n"},
      {"private procedures of two modules follow the files, modules in byte order",
       {{"Procedure Zed()", "z.pbi", 0, 0, 0, 0, "Zeta", "z.pbi", 3},
        {"Procedure Main()", "m.pb"},
        {"Procedure Beta()", "a.pbi", 0, 0, 0, 0, "Alpha", "a.pbi", 7},
        {"Procedure Able()", "a.pbi", 0, 0, 0, 0, "Alpha", "a.pbi", 7}},
       ";m.pb\r\nDeclare Main()\r\n"
       "; Declares for module Alpha: paste inside \"Module Alpha\" (a.pbi line 7)\r\n"
       "Declare Able()\r\nDeclare Beta()\r\n"
       "; Declares for module Zeta: paste inside \"Module Zeta\" (z.pbi line 3)\r\n"
       "Declare Zed()\r\n"},
  };
  // Lines within a group compare as whole Declare lines, so "Declare Zeta(a)" comes before
  // "Declare.i Alpha()": a space (0x20) sorts below a dot (0x2E). For the same reason "DeclareC.l"
  // comes before "DeclareCDLL.s".
  for (Case& c : cases) {
    EXPECT_EQ(CopyDeclareBlock(c.list), c.want) << c.name;
  }
}

// The call also rewrites the list passed in: sorted, with one header entry put in before each file
// group.
TEST(CopyDeclareBlock, LeavesHeaderEntriesInTheList) {
  DeclareList list{{"Procedure Zeta(a)", "main.pb"},
                   {"Procedure.i Alpha()", "main.pb"},
                   {"Procedure Setup(x)", "lib.pbi"}};
  // The returned text is ignored here; only what the call leaves in the list is checked.
  CopyDeclareBlock(list);
  // Header entries carry the header text and an empty file name. Procedure entries keep their
  // "Procedure" keyword, because only the copied text turns it into "Declare".
  const std::vector<std::pair<std::string, std::string>> want{{";lib.pbi", ""},
                                                              {"Procedure Setup(x)", "lib.pbi"},
                                                              {"; Declares from: main.pb", ""},
                                                              {"Procedure Zeta(a)", "main.pb"},
                                                              {"Procedure.i Alpha()", "main.pb"}};
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list[i].DefinitionLine, want[i].first) << i;
    EXPECT_EQ(list[i].FileName, want[i].second) << i;
  }
}

// An empty list gets no header entry put in and gives an empty text, not a lone header.
TEST(CopyDeclareBlock, EmptyListGivesNothing) {
  DeclareList list;
  EXPECT_EQ(CopyDeclareBlock(list), "");
  EXPECT_TRUE(list.empty());
}

// ---------------------------------------------------------------------------
// The all-calls listing, on small programs written to a scratch folder

// Header row, call row and closing row as the listing builds them.
Row Header(const std::string& line, const std::string& definition, const std::string& count,
           const std::string& file) {
  // Columns in order: line, definition or call text, call count, the procedure the call sits in,
  // file. Header rows leave the fourth column empty and have a grey background.
  Row row;
  row.Cells = {line, definition, count, "", file};
  row.Background = kHeaderGrey;
  return row;
}
// Call rows leave the count empty. The fourth column holds the start line and text of the
// enclosing procedure, or stays empty for a call outside any procedure.
Row Call(const std::string& line, const std::string& text, const std::string& in,
         const std::string& file) {
  Row row;
  row.Cells = {line, text, "", in, file};
  return row;
}
// The row that closes a procedure's block has no cells filled and no colours.
Row Closing() {
  return Row{};
}
// A red line cell marks a procedure that is called before its definition and so needs a
// declaration.
Row Marked(Row header) {
  header.CellBackground[kLine] = kCalledBeforeRed;
  return header;
}

// Readable form of a row for failure messages. It only shows whether the three colour settings the
// tests use are set, not their values.
std::string Describe(const Row& row) {
  std::string text;
  for (const std::string& cell : row.Cells) text += "[" + cell + "]";
  if (row.Background) text += " bg";
  if (row.CellBackground[kLine]) text += " red-line";
  if (row.TextColour[kCalls]) text += " red-text";
  return text;
}

// ASSERT on the size first, so the indexing below never runs past either vector.
void ExpectRows(const MemoryList& list, const std::vector<Row>& want) {
  ASSERT_EQ(list.Rows().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list.Rows()[i], want[i])
        << "row " << i << ": " << Describe(list.Rows()[i]) << " want " << Describe(want[i]);
  }
}

// main.pb: A is called above its definition and calls B, defined below A,
// so both need a declaration.
class TwoProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = {SourceFileEntry{folder_.Write("main.pb",
                                          "A()\n"
                                          "Procedure A()\n"
                                          "  B()\n"
                                          "EndProcedure\n"
                                          "Procedure B()\n"
                                          "EndProcedure\n"),
                            "", 0, kNoParent}};
    index_ = {ProcedureEntry{"Procedure A()", "main.pb", 2, 0},
              ProcedureEntry{"Procedure B()", "main.pb", 5, 0}};
  }

  // Every text handed to the clipboard callback is kept, so a test can tell one copy from none.
  std::vector<std::string> Run(ScanControl& control) {
    std::vector<std::string> clipboard;
    ShowAllProcedureCalls(index_, set_, pages_, control, declares_,
                          [&](const std::string& text) { clipboard.push_back(text); });
    return clipboard;
  }
  // Each run adds a page, so page k holds the rows of the k-th run.
  const MemoryList& Page(std::size_t k) const { return pages_.Pages().at(k)->List; }

  ScratchFolder folder_;
  SourceSet set_;
  ProcedureIndex index_;
  MemoryPages pages_;
  DeclareList declares_;
};

TEST_F(TwoProcedures, ListsOneBlockPerProcedure) {
  RunToEnd control;
  const std::vector<std::string> clipboard = Run(control);
  ExpectRows(Page(0),
             {Marked(Header("2", "Procedure A()", "1", "main.pb")), Call("1", "A()", "", "main.pb"),
              Closing(), Marked(Header("5", "Procedure B()", "1", "main.pb")),
              Call("3", "B()", "2 Procedure A()", "main.pb"), Closing()});
  // The last call row stays selected; closing rows do not take the selection.
  EXPECT_EQ(Page(0).Selected(), std::optional<std::size_t>(4));
  // One copy only, holding both declarations in one group under the main file's header.
  EXPECT_EQ(clipboard, std::vector<std::string>{";main.pb\r\nDeclare A()\r\nDeclare B()\r\n"});
}

// The block for B stops with its call row found. It has no count, no mark and no closing row, and
// B gets no declaration.
TEST_F(TwoProcedures, StopDuringTheSecondProcedureKeepsItsBlockIncomplete) {
  // Six lines per procedure: the ninth check is line 3 of the second scan.
  StopAfterLines control(9);
  const std::vector<std::string> clipboard = Run(control);
  ExpectRows(Page(0),
             {Marked(Header("2", "Procedure A()", "1", "main.pb")), Call("1", "A()", "", "main.pb"),
              Closing(), Header("5", "Procedure B()", "", "main.pb"),
              Call("3", "B()", "2 Procedure A()", "main.pb")});
  // The scan checks exactly nine lines, so none is read after the stop.
  EXPECT_EQ(control.LinesChecked, 9);
  // The stop control is switched off once the listing ends, whether it was stopped or ran to the
  // end.
  EXPECT_FALSE(control.StopEnabled);
  // The two entries are the ";main.pb" header put in by the copy and A's own entry.
  ASSERT_EQ(declares_.size(), 2u);
  EXPECT_EQ(declares_[1].DefinitionLine, "Procedure A()");
  EXPECT_EQ(clipboard, std::vector<std::string>{";main.pb\r\nDeclare A()\r\n"});
}

// The window draws while the files are read, before the first row.
TEST_F(TwoProcedures, KeepsTheWindowAliveWhileReadingTheFiles) {
  // Counts the calls that keep the window alive and otherwise runs to the end like RunToEnd.
  struct CountingControl : RunToEnd {
    void KeepAlive() override { ++keepAlives; }
    int keepAlives = 0;
  } control;
  Run(control);
  EXPECT_GE(control.keepAlives, 1);
}

TEST_F(TwoProcedures, StopBeforeAnyMarkLeavesTheClipboardAlone) {
  StopAfterLines control(2);
  const std::vector<std::string> clipboard = Run(control);
  ExpectRows(Page(0),
             {Header("2", "Procedure A()", "", "main.pb"), Call("1", "A()", "", "main.pb")});
  EXPECT_TRUE(declares_.empty());
  EXPECT_TRUE(clipboard.empty());
  EXPECT_FALSE(control.StopEnabled);
}

// The second run must empty the declare list before filling it: three entries (header, A, B), not
// the six a doubled list would hold.
TEST_F(TwoProcedures, SecondRunGivesTheSameRowsAndAFreshDeclareList) {
  RunToEnd control;
  const std::vector<std::string> first = Run(control);
  const std::vector<std::string> second = Run(control);
  ASSERT_EQ(pages_.Pages().size(), 2u);
  EXPECT_EQ(Page(1).Rows(), Page(0).Rows());
  EXPECT_EQ(second, first);
  ASSERT_EQ(declares_.size(), 3u);
  EXPECT_EQ(declares_[0].DefinitionLine, ";main.pb");
  EXPECT_EQ(declares_[1].DefinitionLine, "Procedure A()");
  EXPECT_EQ(declares_[2].DefinitionLine, "Procedure B()");
}

// Which procedures need a declaration, one small program per case. The set
// entries name their parent and include line, so calls in include files are
// placed in compile order.
TEST(ListAllProcedureCalls, MarksWhatTheCompilerMeetsBeforeTheDefinition) {
  // parent is an index into the case's files, or kNoParent for the main file. includeLine is the
  // line in the parent that includes this file.
  struct File {
    std::string name;
    std::string text;
    std::size_t parent;
    std::int64_t includeLine;
  };
  // count is the number wanted in the header's count cell, and marked tells whether its line cell
  // should be red.
  struct Case {
    const char* name;
    std::vector<File> files;
    ProcedureEntry procedure;
    std::int64_t count;
    bool marked;
  } cases[] = {
      {"call above the definition",
       {{"main.pb", "Foo(1)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 2, 0},
       1,
       true},
      {"Declare above the call",
       {{"main.pb", "Declare Foo(a)\nFoo(1)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 3, 0},
       2,
       false},
      {"Declare.i and DeclareCDLL count as declarations",
       {{"main.pb", "DeclareCDLL.i Foo(a)\nFoo(1)\nProcedure.i Foo(a)\nEndProcedure\n", kNoParent,
         0}},
       {"Procedure.i Foo(a)", "main.pb", 3, 0},
       2,
       false},
      {"Declare followed by a TAB is a declaration too",
       {{"main.pb", "Declare\tFoo(a)\nFoo(1)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 3, 0},
       2,
       false},
      {"Declare between the call and the definition comes too late",
       {{"main.pb", "Foo(1)\nDeclare Foo(a)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 3, 0},
       2,
       true},
      {"a Declare line alone never marks",
       {{"main.pb", "Declare Foo(a)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 2, 0},
       1,
       false},
      {"a name that only begins with Declare is a call",
       {{"main.pb", "Declared = Foo(1)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 2, 0},
       1,
       true},
      {"recursive call below the definition",
       {{"main.pb", "Procedure Foo(a)\n  Foo(a - 1)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 1, 0},
       1,
       false},
      {"a ProcedureC definition line is no call",
       {{"main.pb", "ProcedureC Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"ProcedureC Foo(a)", "main.pb", 1, 0},
       0,
       false},
      {"call on a low line of a file included below the definition",
       {{"main.pb", "Procedure Foo(a)\nEndProcedure\nXIncludeFile \"inc.pbi\"\n", kNoParent, 0},
        {"inc.pbi", "Foo(1)\n", 0, 3}},
       {"Procedure Foo(a)", "main.pb", 1, 0},
       1,
       false},
      {"call in a file included above the definition",
       {{"main.pb", "XIncludeFile \"inc.pbi\"\n\n\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0},
        {"inc.pbi", "\n\n\n\n\n\nFoo(1)\n", 0, 1}},
       {"Procedure Foo(a)", "main.pb", 4, 0},
       1,
       true},
      {"definition in an include file, call in the main file after the include",
       {{"main.pb", "XIncludeFile \"inc.pbi\"\nFoo(1)\n", kNoParent, 0},
        {"inc.pbi", "\n\n\nProcedure Foo(a)\nEndProcedure\n", 0, 1}},
       {"Procedure Foo(a)", "inc.pbi", 4, 1},
       1,
       false},
      {"call in another letter case above the definition",
       {{"main.pb", "foo(1)\nProcedure Foo(a)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure Foo(a)", "main.pb", 2, 0},
       1,
       true},
      {"TAB after the keyword still names the procedure",
       {{"main.pb", "Foo(1)\nProcedure\tFoo(a, b)\nEndProcedure\n", kNoParent, 0}},
       {"Procedure\tFoo(a, b)", "main.pb", 2, 0},
       1,
       true},
      {"a definition line without a name matches no call",
       {{"main.pb", "x = Bar(1)\nProcedure.i\nEndProcedure\n", kNoParent, 0}},
       {"Procedure.i", "main.pb", 2, 0},
       0,
       false},
  };
  // In these cases a Declare line counts toward the call count, but it never marks. A Declare that
  // comes before the first early call keeps the procedure unmarked. Calls in an include file are
  // placed at the include line in the parent, not at their own line number.
  for (const Case& c : cases) {
    ScratchFolder folder;
    SourceSet set;
    for (const File& f : c.files) {
      // The parent name is the parent file's name as written, or empty for the main file.
      set.push_back(SourceFileEntry{folder.Write(f.name, f.text),
                                    f.parent == kNoParent ? "" : c.files[f.parent].name,
                                    f.includeLine, f.parent});
    }
    MemoryPages pages;
    RunToEnd control;
    DeclareList declares;
    std::string clipboard;
    // The index holds the one procedure of the case. The callback keeps the last text it is given.
    ShowAllProcedureCalls({c.procedure}, set, pages, control, declares,
                          [&](const std::string& text) { clipboard = text; });
    const std::vector<Row>& rows = pages.CurrentPage()->List.Rows();
    // Even a procedure with no calls gives two rows: its header and the closing row.
    ASSERT_GE(rows.size(), 2u) << c.name;
    EXPECT_EQ(rows[0].Cells[kCount], std::to_string(c.count)) << c.name;
    EXPECT_EQ(rows[0].CellBackground[kLine].has_value(), c.marked) << c.name;
    // A count of 0 switches the header background from grey to orange.
    EXPECT_EQ(rows[0].Background, c.count == 0 ? kNeverCalledOrange : kHeaderGrey) << c.name;
    // A marked procedure gives two entries, the file header and itself; an unmarked one gives
    // none.
    EXPECT_EQ(declares.size(), c.marked ? 2u : 0u) << c.name;
    EXPECT_EQ(clipboard.empty(), !c.marked) << c.name;
  }
}

TEST(ListAllProcedureCalls, RowsShowCaseDifferenceIndentationAndUnreadableFiles) {
  ScratchFolder folder;
  const std::string main = folder.Write("main.pb",
                                        "Procedure Bar()\n"
                                        "\t \tfoo(1) ; not Foo(2)\n"
                                        "EndProcedure : Foo(3)\n"
                                        "Procedure Foo(a = Foo(0))\n"
                                        "EndProcedure\r\n"
                                        "x = MyFoo(1) + Foo (4)\n");
  // The second entry names a file that does not exist, and the third names the folder itself.
  // Neither can be read, and neither adds a row or stops the listing.
  const SourceSet set{SourceFileEntry{main, "", 0, kNoParent},
                      SourceFileEntry{folder.Path("missing.pbi"), "main.pb", 7, 0},
                      SourceFileEntry{folder.Root(), "main.pb", 8, 0}};
  MemoryPages pages;
  RunToEnd control;
  DeclareList declares;
  // The clipboard callback may be null: the declare list is still filled and nothing is copied.
  ShowAllProcedureCalls({ProcedureEntry{"Procedure Foo(a = Foo(0))", "main.pb", 4, 0}}, set, pages,
                        control, declares, nullptr);
  // Leading tabs and spaces are stripped from the shown text, but the space left before the cut
  // comment stays.
  Row caseDiffers = Call("2", "foo(1) ", "1 Procedure Bar()", "main.pb");
  caseDiffers.TextColour[kCalls] = Rgb{220, 0, 0};
  ExpectRows(pages.CurrentPage()->List,
             {Marked(Header("4", "Procedure Foo(a = Foo(0))", "3", "main.pb")), caseDiffers,
              Call("3", "EndProcedure : Foo(3)", "", "main.pb"),
              Call("6", "x = MyFoo(1) + Foo(4)", "", "main.pb"), Closing()});
  ASSERT_EQ(declares.size(), 2u);
}

// The start line shown beside a call is closed up for the called name, so
// the calls of different procedures in one procedure show it differently.
TEST(ListAllProcedureCalls, EachProcedureSeesTheStartLineClosedUpForItsName) {
  ScratchFolder folder;
  const std::string main = folder.Write("main.pb",
                                        "Procedure Outer(a = Foo (1), b = Bar (2))\n"
                                        "  Foo(a)\n"
                                        "  Bar(b)\n"
                                        "  Baz(a)\n"
                                        "  Foo(b)\n"
                                        "EndProcedure\n"
                                        "Procedure Foo(x)\n"
                                        "EndProcedure\n"
                                        "Procedure Bar(x)\n"
                                        "EndProcedure\n"
                                        "Procedure Baz(x)\n"
                                        "EndProcedure\n");
  const SourceSet set{SourceFileEntry{main, "", 0, kNoParent}};
  MemoryPages pages;
  RunToEnd control;
  DeclareList declares;
  ShowAllProcedureCalls({ProcedureEntry{"Procedure Foo(x)", "main.pb", 7, 0},
                         ProcedureEntry{"Procedure Bar(x)", "main.pb", 9, 0},
                         ProcedureEntry{"Procedure Baz(x)", "main.pb", 11, 0}},
                        set, pages, control, declares, nullptr);
  // Outer's start line has no Baz, so Baz's call shows it unchanged. For Bar only "Bar (2)" is
  // closed up.
  const std::string forFoo = "1 Procedure Outer(a = Foo(1), b = Bar(2))";
  const std::string forBar = "1 Procedure Outer(a = Foo (1), b = Bar(2))";
  const std::string forBaz = "1 Procedure Outer(a = Foo (1), b = Bar (2))";
  ExpectRows(pages.CurrentPage()->List,
             {Marked(Header("7", "Procedure Foo(x)", "2", "main.pb")),
              Call("2", "Foo(a)", forFoo, "main.pb"), Call("5", "Foo(b)", forFoo, "main.pb"),
              Closing(), Marked(Header("9", "Procedure Bar(x)", "1", "main.pb")),
              Call("3", "Bar(b)", forBar, "main.pb"), Closing(),
              Marked(Header("11", "Procedure Baz(x)", "1", "main.pb")),
              Call("4", "Baz(a)", forBaz, "main.pb"), Closing()});
}

// An empty index still creates a page, left empty. It clears the stale declare entry, never calls
// the callback and switches the stop control off.
TEST(ListAllProcedureCalls, EmptyIndexLeavesThePageAndClipboardEmpty) {
  MemoryPages pages;
  StopAfterLines control(0);
  DeclareList declares{{"Procedure Old()", "old.pb"}};
  bool clipboardSet = false;
  ShowAllProcedureCalls({}, SourceSet{}, pages, control, declares,
                        [&](const std::string&) { clipboardSet = true; });
  EXPECT_TRUE(pages.CurrentPage()->List.Rows().empty());
  EXPECT_TRUE(declares.empty());
  EXPECT_FALSE(clipboardSet);
  EXPECT_FALSE(control.StopEnabled);
}

}  // namespace
}  // namespace pbz
