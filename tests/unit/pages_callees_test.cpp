// The call graph's pages as the window opens them, kept in memory: the
// "Callees: " page and its selector entry, which way a double click goes on
// each kind of page, the procedure a row stands for, the callers tree for
// the clipboard and the neighbourhood the picture window draws.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/row.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "listing_fixture.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "pages/page_host.h"

namespace pbz {
namespace {

TEST(PageKindsTest, HeaderAndSelectorEntryOfEachKind) {
  struct Case {
    const char* kind;
    const char* title;
    const char* header;
    const char* entry;
  } cases[] = {
      {"", "Procedures", "Procedures...", "Procedures("},
      {"Proc: ", "Mid(a)", "Proc: Mid(a)...", "Mid("},
      {"Terms: ", "x(", "Terms: x(...", "x("},
      {"Callees: ", "Mid(a)", "Callees: Mid(a)...", "Callees: Mid("},
      {"Callees: ", "Leaf", "Callees: Leaf...", "Callees: Leaf("},
      {"Callees: ", "Leaf(", "Callees: Leaf(...", "Callees: Leaf("},
      {"Why: ", "Mid(a)", "Why: Mid(a)...", "Why: Mid("},
      {"", "Unreachable procedures", "Unreachable procedures...", "Unreachable procedures("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + c.title);
    EXPECT_EQ(PageHeaderText(c.kind, c.title), c.header);
    EXPECT_EQ(PageSelectorEntry(c.kind, c.title), c.entry);
  }
  // The calls page and the callees page of one procedure are told apart.
  EXPECT_NE(PageSelectorEntry(kKindProc, "Mid(a)"), PageSelectorEntry(kKindCallees, "Mid(a)"));
}

class CalleesTest : public ListingTest {
 protected:
  void SetUp() override {
    Add("main.pb",
        "Procedure Leaf(x)\n"       // 1
        "EndProcedure\n"            // 2
        "Procedure.i Mid(a)\n"      // 3
        "  Leaf(a)\n"               // 4
        "  Leaf(a + 1)\n"           // 5
        "EndProcedure\n"            // 6
        "Procedure Top()\n"         // 7
        "  x = Mid(1) : LEAF(2)\n"  // 8
        "EndProcedure\n"            // 9
        "Top()\n");                 // 10
    pages_.OpenResultPage("", "Procedures");
    pages_.RefreshPageSelector();
  }

  // The callees rows the graph gives for a word, straight from the core.
  Lines CoreCallees(const std::string& word) {
    RunToEnd run;
    const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
    MemoryList list;
    ListCallees(*graph, set_, graph->NodesNamed(word), list);
    MemoryPage page;
    for (const Row& row : list.Rows()) page.List.AddRow(row);
    return Describe(page);
  }

  // A row added to the current page and selected, as a click leaves it.
  void SelectNewRow(const Row& row) {
    pages_.CurrentList().AddRow(row);
    pages_.CurrentPage()->List.Select(pages_.CurrentPage()->List.RowCount() - 1);
  }

  static Row RowOf(const std::string& line, const std::string& calls, const std::string& function,
                   const std::string& file = "main.pb") {
    Row row;
    row.Cells[kLine] = line;
    row.Cells[kCalls] = calls;
    row.Cells[kFunction] = function;
    row.Cells[kFile] = file;
    return row;
  }
};

TEST_F(CalleesTest, WordOpensACalleesPageAfterTheCurrentOne) {
  RecordingControl control;
  const std::int64_t rows = ShowProcedureCallees("Top", set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 2u);
  EXPECT_EQ(pages_.Current(), 1u);
  const MemoryPage& page = *pages_.CurrentPage();
  EXPECT_EQ(page.Kind, "Callees: ");
  EXPECT_EQ(page.Title, "Top");
  EXPECT_EQ(page.HeaderText, "Callees: Top...");
  EXPECT_TRUE(page.Visible);
  EXPECT_FALSE(pages_.Page(0).Visible);
  EXPECT_EQ(pages_.SelectorEntries(), (Lines{"Procedures(", "Callees: Top("}));
  // A separator, then the two calls of line 8 in the order they stand.
  EXPECT_EQ(Describe(page),
            (Lines{kSep, "8|x = Mid(1) : LEAF(2)||     3 Procedure.i Mid(a)|main.pb|255,255,230",
                   "8|x = Mid(1) : LEAF(2)||     1 Procedure Leaf(x)|main.pb|255,255,230|red"}));
  EXPECT_EQ(Describe(page), CoreCallees("Top"));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(control.started, 1);
  EXPECT_EQ(control.ended, 1);
}

TEST_F(CalleesTest, DoubleClickWalksDownOnCalleesPagesAndUpOnOthers) {
  RecordingControl control;
  ShowProcedureCallees("Top()", set_, pages_, control);
  // The row calling Mid: down to the callees of Mid.
  pages_.CurrentPage()->List.Select(1);
  FollowSelectedRow(set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 3u);
  EXPECT_EQ(pages_.CurrentPage()->Kind, "Callees: ");
  EXPECT_EQ(pages_.CurrentPage()->Title, "Mid(a)");
  EXPECT_EQ(Describe(*pages_.CurrentPage()), CoreCallees("Mid"));
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 3u);
  // Down once more: Leaf calls nothing, its page is empty.
  pages_.CurrentPage()->List.Select(2);
  FollowSelectedRow(set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 4u);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Leaf(x)");
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(pages_.SelectorEntries(),
            (Lines{"Procedures(", "Callees: Top(", "Callees: Mid(", "Callees: Leaf("}));

  // A separator row leads nowhere.
  ASSERT_TRUE(pages_.Back());
  pages_.CurrentPage()->List.Select(0);
  FollowSelectedRow(set_, pages_, control);
  EXPECT_EQ(pages_.PageCount(), 3u);

  // On the first page the double click goes up, to the calls of the row's
  // procedure, and on a calls page up again.
  while (pages_.Back()) {
  }
  SelectNewRow(RowOf("3", "", "Procedure.i Mid(a)"));
  FollowSelectedRow(set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->Kind, "Proc: ");
  EXPECT_EQ(pages_.CurrentPage()->Title, "Mid(a)");
  EXPECT_EQ(Describe(*pages_.CurrentPage()),
            (Lines{kSep, "8|x = Mid(1) : LEAF(2)||     7 Procedure Top()|main.pb|255,255,230"}));
}

TEST_F(CalleesTest, TheProcedureOfARowOnEachKindOfPage) {
  struct Case {
    const char* name;
    const char* kind;
    const char* title;
    Row row;
    std::optional<std::string> procedure;
  } cases[] = {
      {"procedures page", "", "Procedures", RowOf("3", "", "Procedure.i Mid(a)"), "Mid(a)"},
      {"calls page", "Proc: ", "Leaf(x)", RowOf("4", "Leaf(a)", "     3 Procedure.i Mid(a)"),
       "Mid(a)"},
      {"callees page", "Callees: ", "Mid(a)", RowOf("4", "Leaf(a)", "     1 Procedure Leaf(x)"),
       "Leaf(x)"},
      {"all calls header", "", "All Procedure-Calls...", RowOf("7", "Procedure Top()", ""),
       "Top()"},
      {"all calls header of a C procedure", "", "All Procedure-Calls...",
       RowOf("1", "  ProcedureC.i Cb(*p)", ""), "Cb(*p)"},
      {"all calls row in main code", "", "All Procedure-Calls...", RowOf("10", "Top()", ""),
       std::nullopt},
      {"term in main code", "Terms: ", "x", RowOf("10", "x = 1 ; Procedure Foo()", ""),
       std::nullopt},
      {"term beside a procedure", "Terms: ", "x",
       RowOf("8", "Procedure Foo()", "     7 Procedure Top()"), "Top()"},
      {"separator", "Proc: ", "Mid(a)", Row{}, std::nullopt},
      {"source files page", "", "Source files",
       RowOf("2", "IncludeFile \"Procedure x/a.pbi\"", "Procedure x/a.pbi"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPages pages;
    pages.OpenResultPage(c.kind, c.title);
    EXPECT_EQ(SelectedRowProcedure(pages), std::nullopt) << "no row selected";
    pages.CurrentList().AddRow(c.row);
    pages.CurrentPage()->List.Select(0);
    EXPECT_EQ(SelectedRowProcedure(pages), c.procedure);
  }
  MemoryPages none;
  EXPECT_EQ(SelectedRowProcedure(none), std::nullopt);
}

TEST_F(CalleesTest, StoppedScanLeavesTheEmptyPageAndStop) {
  RecordingControl control(3);
  EXPECT_EQ(ShowProcedureCallees("Top", set_, pages_, control), 0);
  ASSERT_EQ(pages_.PageCount(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->Kind, "Callees: ");
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_TRUE(pages_.CurrentPage()->Visible);
  EXPECT_EQ(control.started, 1);
  EXPECT_EQ(control.ended, 0);
}

TEST_F(CalleesTest, WordsThatNameNothing) {
  RecordingControl control;
  // No word and no row selected: no procedure, no page, no scan.
  EXPECT_EQ(ShowProcedureCallees("", set_, pages_, control), 0);
  EXPECT_EQ(pages_.PageCount(), 1u);
  EXPECT_EQ(control.started, 0);
  // A name without a definition: its page, empty.
  EXPECT_EQ(ShowProcedureCallees("Nowhere", set_, pages_, control), 0);
  ASSERT_EQ(pages_.PageCount(), 2u);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Nowhere");
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
}

TEST_F(CalleesTest, CallersTreeOfTheSelectedRow) {
  RecordingControl control;
  EXPECT_EQ(SelectedRowCallersTree(set_, pages_, control), std::nullopt) << "no row";
  SelectNewRow(RowOf("1", "", "Procedure Leaf(x)"));
  const std::optional<std::string> tree = SelectedRowCallersTree(set_, pages_, control);
  ASSERT_TRUE(tree);
  const std::string path = set_[0].Path;
  EXPECT_EQ(*tree, "Leaf(x)  " + path + ":1\n" + "  Mid(a)  " + path + ":3  (2 calls)\n" +
                       "    Top()  " + path + ":7  (1 call)\n" + "      main code  (1 call)\n" +
                       "  Top()  " + path + ":7  (1 call) (see above)\n");
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
  EXPECT_EQ(*tree, CallTreeText(*graph, CallTree(*graph, graph->NodesNamed("Leaf"),
                                                 TreeDirection::kCallers, 3)));
  EXPECT_EQ(control.ended, 1);

  // Stopped, or nothing defined under the name: nothing to copy.
  RecordingControl stop(2);
  EXPECT_EQ(SelectedRowCallersTree(set_, pages_, stop), std::nullopt);
  SelectNewRow(RowOf("1", "", "Procedure Gone()"));
  EXPECT_EQ(SelectedRowCallersTree(set_, pages_, control), std::nullopt);
}

TEST_F(CalleesTest, NeighbourhoodPictureNotesWhatItLeavesOut) {
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
  const NodeId mid = graph->NodesNamed("Mid").at(0);
  // Within two calls of Mid: Top and the main code above, Leaf below.
  const NeighbourhoodPicture whole = DrawNeighbourhood(*graph, mid);
  EXPECT_EQ(whole.Nodes.size(), 4u);
  EXPECT_EQ(whole.Total, 4u);
  EXPECT_EQ(whole.Depth, 2);
  EXPECT_EQ(whole.Nodes.front(), mid);
  EXPECT_EQ(whole.Note, "All 4 procedures within two calls of Mid(a) are drawn.");
  // Each drawn, labelled with its place; the calls on the arrows; nothing
  // left out, so no "+" counts and no note in the picture.
  const std::string path(FileNamePart(set_[0].Path));
  for (const std::string& label :
       {"[label=\"Mid(a)\\n" + path + ":3\", penwidth=2, fillcolor=\"#aad2ff\"]",
        "[label=\"Leaf(x)\\n" + path + ":1\"]",
        std::string("[label=\"main code\", shape=ellipse]")}) {
    EXPECT_NE(whole.Dot.find(label), std::string::npos) << label << "\n" << whole.Dot;
  }
  EXPECT_NE(whole.Dot.find(":3\" -> \"" + set_[0].Path + ":1\" [label=\"2\"]"), std::string::npos)
      << whole.Dot;
  EXPECT_EQ(whole.Dot.find('+'), std::string::npos) << whole.Dot;
  EXPECT_EQ(whole.Dot.find("labelloc"), std::string::npos) << whole.Dot;

  // At most two: the main code is left out, so Top counts a caller not drawn.
  const NeighbourhoodPicture cut = DrawNeighbourhood(*graph, mid, 2);
  EXPECT_EQ(cut.Nodes.size(), 2u);
  EXPECT_EQ(cut.Total, 4u);
  EXPECT_EQ(cut.Note,
            "The nearest 2 of the 4 procedures within two calls of Mid(a) are drawn; 2 are left "
            "out. \"+N callers\" and \"+N callees\" on a procedure count those not drawn; centre "
            "it to see them.");
  EXPECT_NE(cut.Dot.find("Drawn: 2 of 4 procedures within two calls"), std::string::npos)
      << cut.Dot;
  EXPECT_NE(cut.Dot.find("Top()\\nmain.pb:7\\n+1 caller, +1 callee\""), std::string::npos)
      << cut.Dot;
  EXPECT_NE(cut.Dot.find("Mid(a)\\nmain.pb:3\\n+1 callee\""), std::string::npos) << cut.Dot;
}

// A procedure with more than kPictureDepthTwoNodes procedures within two
// calls is drawn with its direct callers and callees only, each counting
// what is not drawn.
TEST(NeighbourhoodTest, ABusyProcedureIsDrawnOneCallDeep) {
  ScratchFolder scratch;
  std::string text = "Procedure Hub()\n  Leaf()\nEndProcedure\nProcedure Leaf()\nEndProcedure\n";
  for (int k = 0; k < 70; ++k) {
    text += "Procedure Caller" + std::to_string(k) + "()\n  Hub()\nEndProcedure\n";
    text += "Caller" + std::to_string(k) + "()\n";
  }
  SourceSet set;
  set.push_back(SourceFileEntry{scratch.Write("busy.pb", text), {}, 0, kNoParent});
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(set, run);
  ASSERT_TRUE(graph);
  const NodeId hub = graph->NodesNamed("Hub").at(0);
  const NeighbourhoodPicture picture = DrawNeighbourhood(*graph, hub);
  EXPECT_EQ(picture.Depth, 1);
  EXPECT_EQ(picture.WithinTwo, 73u);  // Hub, Leaf, 70 callers, the main code
  EXPECT_EQ(picture.Total, 72u);
  EXPECT_EQ(picture.Nodes.size(), 72u);
  EXPECT_EQ(picture.Note.rfind("73 procedures lie within two calls of Hub(), more than 60: only "
                               "those within one call are drawn (72).",
                               0),
            0u)
      << picture.Note;
  // Every caller has the main code as its caller, not drawn.
  std::size_t counted = 0;
  for (std::size_t at = picture.Dot.find("\\n+1 caller\""); at != std::string::npos;
       at = picture.Dot.find("\\n+1 caller\"", at + 1)) {
    ++counted;
  }
  EXPECT_EQ(counted, 70u);
  // Capped as well: the note says how many of those are left out.
  const NeighbourhoodPicture capped = DrawNeighbourhood(*graph, hub, 10);
  EXPECT_EQ(capped.Nodes.size(), 10u);
  EXPECT_NE(capped.Note.find("only those within one call are drawn, the nearest 10 of 72; 62 are "
                             "left out."),
            std::string::npos)
      << capped.Note;
  EXPECT_NE(capped.Dot.find("\\n+61 callers, +1 callee\""), std::string::npos) << capped.Dot;
}

TEST_F(CalleesTest, WhyPageShowsTheChainFromARoot) {
  RecordingControl control;
  SelectNewRow(RowOf("1", "", "Procedure Leaf(x)"));
  const std::int64_t rows = ShowWhyUsed("", set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 2u);
  const MemoryPage& page = *pages_.CurrentPage();
  EXPECT_EQ(page.Kind, "Why: ");
  EXPECT_EQ(page.Title, "Leaf(x)");
  EXPECT_EQ(page.HeaderText, "Why: Leaf(x)...");
  EXPECT_EQ(pages_.SelectorEntries(), (Lines{"Procedures(", "Why: Leaf("}));
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
  MemoryPage direct;
  ListWhy(*graph, set_, graph->NodesNamed("Leaf"), direct.List);
  EXPECT_EQ(Describe(page), Describe(direct));
  // The main code calls Top, Top calls Leaf itself (line 8): the shortest
  // chain goes through no Mid.
  ASSERT_EQ(page.List.RowCount(), 3u);
  EXPECT_EQ(page.List.Rows()[1].Cells[kLine], "10");
  EXPECT_EQ(page.List.Rows()[2].Cells[kLine], "8");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(control.ended, 1);

  // Stopped: the page stays, empty, and Stop with it.
  RecordingControl stop(2);
  EXPECT_EQ(ShowWhyUsed("Mid", set_, pages_, stop), 0);
  ASSERT_EQ(pages_.PageCount(), 3u);
  EXPECT_EQ(pages_.CurrentPage()->Title, "Mid");
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(stop.ended, 0);
}

TEST_F(CalleesTest, UnreachablePageListsWhatNoRootReaches) {
  Add("extra.pbi",
      "Procedure Lonely()\n"
      "  Leaf(0) : Island()\n"
      "EndProcedure\n"
      "Procedure Island()\n"
      "EndProcedure\n");
  RecordingControl control;
  ShowUnreachable(set_, pages_, control);
  ASSERT_EQ(pages_.PageCount(), 2u);
  const MemoryPage& page = *pages_.CurrentPage();
  EXPECT_EQ(page.Kind, "");
  EXPECT_EQ(page.Title, "Unreachable procedures");
  EXPECT_EQ(page.HeaderText, "Unreachable procedures...");
  EXPECT_FALSE(pages_.Page(0).Visible);
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
  MemoryPage direct;
  ListUnreachable(*graph, direct.List);
  EXPECT_EQ(Describe(page), Describe(direct));
  ASSERT_EQ(page.List.RowCount(), 2u);
  EXPECT_EQ(page.List.Rows()[0].Cells[kFunction], "Procedure Lonely()");
  EXPECT_EQ(page.List.Rows()[1].Cells[kFunction], "Procedure Island()");
  EXPECT_EQ(control.ended, 1);

  RecordingControl stop(1);
  ShowUnreachable(set_, pages_, stop);
  ASSERT_EQ(pages_.PageCount(), 3u);
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(stop.ended, 0);
}

}  // namespace
}  // namespace pbz
