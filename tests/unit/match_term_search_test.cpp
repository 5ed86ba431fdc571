/*
 * Checks that a term search fills the page that is already current instead of opening a new one.
 * It keeps that page's rows, sets the page's kind and header from the term, and appends a
 * separator and then each file's matching lines. The fixture leaves two pages open, and the second
 * one is the page taken over. A recording control counts each line checked and whether the search
 * ended, so a test can stop it part-way and see what stays on the page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing_fixture.h"
#include "match/term_search.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"

namespace pbz {
namespace {

class TermSearchTest : public ListingTest {
 protected:
  void SetUp() override {
    // The flow of start-up and Search: the "Procedures" page, then the calls
    // page that found nothing.
    pages_.OpenResultPage("", "Procedures");
    pages_.RefreshPageSelector();
    pages_.OpenResultPage(kKindProc, "Foo(");
    pages_.RefreshPageSelector();
  }
};

TEST_F(TermSearchTest, TakesOverTheCurrentPageAndAppends) {
  Add("main.pb",
      "; Foo\n"
      "\n"
      "Procedure Bar()\n"
      "  Static Foo\n"
      "EndProcedure\n"
      "Foo = 1\n");
  Row earlier;
  earlier.Cells[kCalls] = "kept";
  pages_.CurrentList().AddRow(earlier);
  RecordingControl control;
  ShowTermSearch("Foo", set_, pages_, control);

  ASSERT_EQ(pages_.Pages().size(), 2u);
  const MemoryPage& page = *pages_.CurrentPage();
  EXPECT_EQ(page.Kind, "Terms: ");
  EXPECT_EQ(page.Title, "Foo(");
  EXPECT_EQ(page.HeaderText, "Terms: Foo...");  // the term, not the title
  EXPECT_TRUE(page.Visible);
  // The listing leaves the selector to the next refresh.
  EXPECT_EQ(pages_.SelectorEntries(), (Lines{"Procedures(", "Foo("}));
  EXPECT_EQ(Describe(page),
            (Lines{"|kept||||", kSep, "4|Static Foo||     3 Procedure Bar()|main.pb|255,255,190",
                   "6|Foo = 1|||main.pb|255,255,240"}));
  EXPECT_EQ(page.List.Selected(), 3u);
  EXPECT_EQ(control.started, 1);
  EXPECT_EQ(control.ended, 1);
  EXPECT_EQ(control.checks, 6);  // comment and blank lines included
}

TEST_F(TermSearchTest, StopDuringTheSecondFileKeepsRowsAndStop) {
  Add("a.pb", "Foo = 1\nx = 2\n");
  Add("b.pbi", "Global Foo\nFoo + 1\nFoo + 2\n");
  Add("c.pbi", "Foo + 3\n");
  RecordingControl control(/*stopAt=*/4);  // the second line of b.pbi
  ShowTermSearch("Foo", set_, pages_, control);
  EXPECT_EQ(Describe(*pages_.CurrentPage()),
            (Lines{kSep, "1|Foo = 1|||a.pb|255,255,240", kSep, "1|Global Foo|||b.pbi|145,255,255",
                   "2|Foo + 1|||b.pbi|195,255,255"}));
  EXPECT_EQ(control.ended, 0);  // Stop stays enabled
  // Four checks are the two lines of a.pb and two of b.pbi, so c.pbi adds no rows.
  EXPECT_EQ(control.checks, 4);

  // A control that stops after four lines must also leave Stop enabled, as the recording control
  // did.
  StopAfterLines stop(4);
  ShowTermSearch("Foo", set_, pages_, stop);
  EXPECT_TRUE(stop.StopEnabled);
}

TEST_F(TermSearchTest, EmptyTermMatchesNothing) {
  Add("main.pb", "Foo = 1\n\n");
  RecordingControl control;
  ShowTermSearch("", set_, pages_, control);
  // Zero rows, not even a separator, yet the page still takes the term kind and the search ends.
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(pages_.CurrentPage()->Kind, "Terms: ");
  EXPECT_EQ(control.ended, 1);
}

TEST_F(TermSearchTest, LongLineNumbersAreNotCut) {
  Add("big.pb", std::string(1000000, '\n') + "Procedure Big()\n  Foo()\nEndProcedure\n");
  RunToEnd control;
  ShowTermSearch("Foo", set_, pages_, control);
  ASSERT_EQ(pages_.CurrentPage()->List.RowCount(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->List.Rows()[1].Cells[kFunction], "1000001 Procedure Big()");
}

}  // namespace
}  // namespace pbz
