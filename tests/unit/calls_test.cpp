/*
 * Tests ShowProcedureCalls, which lists the lines of the file set that call a procedure on a new
 * result page placed after the current one. It takes the procedure from its text or, when that
 * text is empty, from the selected row of the current page. Rows are grouped by file, each group
 * led by a separator row and coloured by file. The control is told when the scan starts and ends,
 * and is checked once per scanned line; RecordingControl counts these calls and can stop at a
 * chosen check. A completed scan returns its row count, and any other outcome returns 0.
 */
#include "calls/calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/row.h"
#include "listing_fixture.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"

namespace pbz {
namespace {

// Each test starts with one page open, so a page the call opens lands at index 1, and an unchanged
// page count means nothing was opened.
class CallsTest : public ListingTest {
 protected:
  void SetUp() override {
    // The first page, as start-up leaves it.
    pages_.OpenResultPage("", "Procedures");
    pages_.RefreshPageSelector();
  }
};

TEST_F(CallsTest, WordOpensAProcPageAfterTheCurrentOne) {
  Add("main.pb",
      "Procedure Foo(a)\n"
      "EndProcedure\n"
      "Procedure.s Bar()\n"
      "  Foo(1)\n"
      "EndProcedure\n");
  Add("util.pbi", "x = foo(2)\n");
  RecordingControl control;
  // Only the name before the parenthesis is searched for, so Foo(1) and foo(2) both match, while
  // the page keeps the full text as its title.
  const std::int64_t result = ShowProcedureCalls("Foo(a, b)", set_, pages_, control);

  ASSERT_EQ(pages_.Pages().size(), 2u);
  EXPECT_EQ(pages_.Current(), 1u);
  const MemoryPage& page = *pages_.Pages()[1];
  EXPECT_EQ(page.Kind, "Proc: ");
  EXPECT_EQ(page.Title, "Foo(a, b)");
  EXPECT_EQ(page.HeaderText, "Proc: Foo(a, b)...");
  EXPECT_TRUE(page.Visible);
  EXPECT_FALSE(pages_.Pages()[0]->Visible);
  // Selector entries keep a name up to and including its opening parenthesis, so "Foo(a, b)" shows
  // as "Foo(".
  EXPECT_EQ(pages_.SelectorEntries(), (Lines{"Procedures(", "Foo("}));
  EXPECT_EQ(Describe(page), (Lines{kSep, "4|Foo(1)||     3 Procedure.s Bar()|main.pb|255,255,230",
                                   kSep, "1|x = foo(2)|||util.pbi|185,255,255|red"}));
  // Four rows, two separators and two calls, give a result of 4, and the last row, index 3, is
  // selected.
  EXPECT_EQ(result, 4);
  EXPECT_EQ(page.List.Selected(), 3u);
  EXPECT_EQ(control.started, 1);
  EXPECT_EQ(control.ended, 1);
  EXPECT_EQ(control.checks, 6);  // every line
}

TEST_F(CallsTest, SelectorListsThePageWhileTheScanRuns) {
  Add("main.pb", "Foo()\n");
  RecordingControl control;
  std::vector<std::string> seen;
  control.onCheck = [&] { seen = pages_.SelectorEntries(); };
  ShowProcedureCalls("Foo()", set_, pages_, control);
  EXPECT_EQ(seen, (Lines{"Procedures(", "Foo("}));
}

TEST_F(CallsTest, NeverCalledLeavesAnEmptyPageAndZero) {
  Add("main.pb", "Procedure Foo()\nEndProcedure\n");
  RecordingControl control;
  // A definition line alone is no call, so the page opens with no rows and the result is 0.
  EXPECT_EQ(ShowProcedureCalls("Foo(", set_, pages_, control), 0);
  ASSERT_EQ(pages_.Pages().size(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_TRUE(pages_.CurrentPage()->Visible);
  EXPECT_EQ(control.ended, 1);
}

TEST_F(CallsTest, SelectedRowNamesTheCaller) {
  Add("main.pb",
      "Procedure.s Bar(a, b)\n"
      "  Foo(1)\n"
      "EndProcedure\n"
      "Bar(1, 2)\n"
      "x = Bar (3, 4)\n");
  Row selected;
  selected.Cells[kLine] = "2";
  selected.Cells[kFunction] = "     1 Procedure.s Bar(a, b)";
  pages_.CurrentList().AddRow(selected);
  RecordingControl control;
  // With empty text the selected row supplies the procedure: its function cell gives the
  // definition, stripped of line number and keyword for the title. The result 3 is one separator
  // plus the two calls, and the blank in "Bar (3, 4)" is dropped.
  EXPECT_EQ(ShowProcedureCalls("", set_, pages_, control), 3);
  ASSERT_EQ(pages_.Pages().size(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Bar(a, b)");
  EXPECT_EQ(Describe(*pages_.CurrentPage()), (Lines{kSep, "4|Bar(1, 2)|||main.pb|255,255,230",
                                                    "5|x = Bar(3, 4)|||main.pb|255,255,230"}));
}

TEST_F(CallsTest, SelectedRowWithATabAfterTheKeywordNamesTheWholeProcedure) {
  Add("main.pb",
      "Procedure.s\tBar(a, b)\n"
      "EndProcedure\n"
      "Bar(1, 2)\n");
  Row selected;
  selected.Cells[kLine] = "     1";
  selected.Cells[kFunction] = "Procedure.s\tBar(a, b)";
  pages_.CurrentList().AddRow(selected);
  RecordingControl control;
  EXPECT_EQ(ShowProcedureCalls("", set_, pages_, control), 2);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Bar(a, b)");
}

// Every definition keyword opens a body, so a caller defined with
// ProcedureC is walked up to like any other.
TEST_F(CallsTest, SelectedRowInsideAProcedureCBodyNamesIt) {
  Add("main.pb",
      "ProcedureC Cb(a)\n"
      "  Foo(1)\n"
      "EndProcedure\n"
      "x = Cb (2)\n");
  RunToEnd control;
  EXPECT_EQ(ShowProcedureCalls("Foo()", set_, pages_, control), 2);
  EXPECT_EQ(pages_.CurrentPage()->List.Rows()[1].Cells[kFunction], "     1 ProcedureC Cb(a)");
  // Selecting the call row on the new page and asking again walks up to the ProcedureC that
  // contains it.
  pages_.CurrentPage()->List.Select(1);
  EXPECT_EQ(ShowProcedureCalls("", set_, pages_, control), 2);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Cb(a)");
  EXPECT_EQ(pages_.CurrentPage()->List.Rows()[1].Cells[kCalls], "x = Cb(2)");
}

TEST_F(CallsTest, SelectedRowWithoutAProcedureStartLeadsNowhere) {
  Add("main.pb", "Foo()\nProcedureReturn 1\n");
  // None of these cells yields a procedure definition, so no page opens and the scan never starts.
  // A fresh page set for each cell keeps the cases apart.
  const char* functionCells[] = {"", "    12 ProcedureReturn 1", "     3 Procedure",
                                 "     3 ProcedureReturn", "     3 procedure Foo()"};
  for (const char* cell : functionCells) {
    MemoryPages pages;
    pages.OpenResultPage("", "Procedures");
    Row row;
    row.Cells[kLine] = "1";
    row.Cells[kFunction] = cell;
    pages.CurrentList().AddRow(row);
    RecordingControl control;
    EXPECT_EQ(ShowProcedureCalls("", set_, pages, control), 0) << cell;
    EXPECT_EQ(pages.Pages().size(), 1u) << cell;
    EXPECT_TRUE(pages.CurrentPage()->Visible) << cell;
    EXPECT_EQ(control.started, 0) << cell;
  }
  // No row selected at all.
  RecordingControl control;
  EXPECT_EQ(ShowProcedureCalls("", set_, pages_, control), 0);
  EXPECT_EQ(pages_.Pages().size(), 1u);
}

TEST_F(CallsTest, StopDuringTheSecondFileKeepsRowsAndStop) {
  Add("a.pb", "Foo(1)\nx = 1\nFoo(2)\n");
  Add("b.pbi", "Foo(3)\nFoo(4)\nFoo(5)\n");
  Add("c.pbi", "Foo(6)\n");
  RecordingControl control(/*stopAt=*/5);  // the second line of b.pbi
  // A stopped scan returns 0 but keeps the rows found so far, including the line of the fifth
  // check.
  EXPECT_EQ(ShowProcedureCalls("Foo", set_, pages_, control), 0);
  EXPECT_EQ(Describe(*pages_.CurrentPage()),
            (Lines{kSep, "1|Foo(1)|||a.pb|255,255,230", "3|Foo(2)|||a.pb|255,255,230", kSep,
                   "1|Foo(3)|||b.pbi|185,255,255", "2|Foo(4)|||b.pbi|185,255,255"}));
  EXPECT_EQ(control.ended, 0);  // Stop stays enabled
  // Checks end at the stopping one: three for a.pb, two for b.pbi, none for c.pbi.
  EXPECT_EQ(control.checks, 5);
  EXPECT_TRUE(pages_.CurrentPage()->Visible);

  // The same through the shared test control.
  MemoryPages pages;
  StopAfterLines stop(5);
  EXPECT_EQ(ShowProcedureCalls("Foo", set_, pages, stop), 0);
  EXPECT_TRUE(stop.StopEnabled);
  EXPECT_EQ(pages.CurrentPage()->List.RowCount(), 6u);
}

TEST_F(CallsTest, NamelessProcedureListsNothing) {
  Add("main.pb", "x = (1 + 2)\nIf (a) : EndIf\n");
  RecordingControl control;
  // Text with no name before the parenthesis still opens a titled page and runs the scan, but
  // matches none of the bracketed lines.
  EXPECT_EQ(ShowProcedureCalls("((", set_, pages_, control), 0);
  ASSERT_EQ(pages_.Pages().size(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->Title, "((");
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(control.started, 1);
  EXPECT_EQ(control.ended, 1);
}

TEST_F(CallsTest, LongLineNumbersAreNotCut) {
  Add("big.pb", std::string(1000000, '\n') + "Procedure Big()\n  Foo()\nEndProcedure\n");
  RunToEnd control;
  EXPECT_EQ(ShowProcedureCalls("Foo", set_, pages_, control), 2);
  // Numbers wider than the six-place padding keep all their digits.
  EXPECT_EQ(pages_.CurrentPage()->List.Rows()[1].Cells[kFunction], "1000001 Procedure Big()");
  EXPECT_EQ(pages_.CurrentPage()->List.Rows()[1].Cells[kLine], "1000002");
}

}  // namespace
}  // namespace pbz
