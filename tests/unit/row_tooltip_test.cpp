// What the window tells about a row beyond its cells: which file of a
// program it stands for when two files share a name, what its colours mean,
// and what a page's header says of a stopped listing or an empty page.
#include "pages/row_tooltip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/all_calls.h"
#include "calls/calls.h"
#include "core/row.h"
#include "graph/reachability.h"
#include "listing_fixture.h"
#include "match/term_search.h"
#include "model/model_listings.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "pages/page_host.h"
#include "scan/procedures.h"
#include "scan/source_files.h"
#include "scan/source_set.h"

namespace pbz {
namespace {

// Only the line, calls and file cells are filled. Every other field keeps Row's defaults, so tests
// set Entry, colours or Symbol afterwards when a case needs them.
Row RowOf(const std::string& line, const std::string& calls, const std::string& file) {
  Row row;
  row.Cells[kLine] = line;
  row.Cells[kCalls] = calls;
  row.Cells[kFile] = file;
  return row;
}

// Each path becomes its own entry, with no kept text, 0 and kNoParent. A path given twice stays as
// two entries, which lets the NameShared check see a file included twice.
SourceSet SetOf(const std::vector<std::string>& paths) {
  SourceSet set;
  for (const std::string& path : paths) set.push_back(SourceFileEntry{path, {}, 0, kNoParent});
  return set;
}

TEST(ProgramFilesTest, NamesAFileByItsPathWhenAnotherSharesItsName) {
  // The first path is the main file, and relative paths are measured from its folder "/p/src/".
  // Two files have names that differ only in letter case, and x.pbi is listed twice at one path.
  const SourceSet set = SetOf({"/p/src/main.pb", "/p/src/lib/Misc.pb", "/p/Debugger/misc.PB",
                               "/p/src/x.pbi", "/p/src/x.pbi"});
  const ProgramFiles files(set);
  // Relative to the main file's folder, climbing out with "../".
  EXPECT_EQ(files.Relative("/p/src/lib/Misc.pb"), "lib/Misc.pb");
  // This path shares only "/p/" with the main file's folder, so one "../" climbs out of src before
  // the rest of the path follows.
  EXPECT_EQ(files.Relative("/p/Debugger/misc.PB"), "../Debugger/misc.PB");
  EXPECT_EQ(files.Relative("/p/src/main.pb"), "main.pb");
  // Names compare as Jump to Line compares them; a file included twice is
  // one file.
  EXPECT_TRUE(files.NameShared("MISC.pb"));
  // Both x.pbi entries have the same path, so they count as one file and the name is not shared.
  EXPECT_FALSE(files.NameShared("x.pbi"));
  EXPECT_EQ(files.Label("/p/src/lib/Misc.pb"), "lib/Misc.pb");
  EXPECT_EQ(files.Label("/p/Debugger/misc.PB"), "../Debugger/misc.PB");
  // Where the name is shared, Label gives the relative path. Here x.pbi is named alone, and since
  // it lies in the main folder the plain name and the relative path agree.
  EXPECT_EQ(files.Label("/p/src/x.pbi"), "x.pbi");

  // Each case sets the row's Entry and expects the path PathOfRow resolves. An entry index wins
  // over the file cell: the cell says "Misc.pb" but entry 2 is the Debugger copy. A name alone
  // resolves only when one file has it, matched in any letter case ("X.PBI" finds x.pbi). A
  // shared, unknown or empty name gives no path.
  struct Case {
    const char* what;
    Row row;
    std::size_t entry;
    std::optional<std::string> path;
  } cases[] = {
      {"its entry", RowOf("3", "", "Misc.pb"), 2, "/p/Debugger/misc.PB"},
      {"a name one file has", RowOf("3", "", "X.PBI"), kNoEntry, "/p/src/x.pbi"},
      {"a name two files share", RowOf("3", "", "Misc.pb"), kNoEntry, std::nullopt},
      {"a name no file has", RowOf("3", "", "gone.pb"), kNoEntry, std::nullopt},
      {"no file", RowOf("", "", ""), kNoEntry, std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entry is set here because RowOf leaves it at its default.
    c.row.Entry = c.entry;
    EXPECT_EQ(files.PathOfRow(set, c.row), c.path);
  }
}

TEST(RowTooltipTest, FileAndLineAndTheLinesJoined) {
  // Leading spaces in the line cell are dropped before ":" is added. An empty line cell leaves the
  // file label without a colon.
  EXPECT_EQ(FileAndLine("lib/Misc.pb", RowOf("   173", "", "")), "lib/Misc.pb:173");
  EXPECT_EQ(FileAndLine("main.pb", RowOf("", "", "")), "main.pb");
  // Empty pieces are dropped and the rest are joined by single newlines, with none at the end.
  // Pieces that are all empty give "".
  EXPECT_EQ(JoinTooltipLines({"", "a", "", "b"}), "a\nb");
  EXPECT_EQ(JoinTooltipLines({"", ""}), "");
}

TEST(RowTooltipTest, NameOnlyInStrings) {
  struct Case {
    const char* line;
    bool inStrings;
  } cases[] = {
      {"Debug \"foo(1)\"", true},
      {"x = Foo(1) : Debug \"foo(1)\"", false},
      {"foo(1)", false},
      {"Debug \"food(1)\"", false},     // not the word
      {"Debug \"x\" ; foo(1)", false},  // in the comment, not in a string
      {"Debug \"a;\" + \"foo(\"", true},
      {"", false},
  };
  // The answer is true only when the name occurs as a whole word, in any letter case, and every
  // such occurrence before a comment lies inside a string. The ";" inside "a;" opens no comment,
  // so the later "foo(" still counts as inside a string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NameOnlyInStrings(c.line, "Foo"), c.inStrings);
  }
  // An empty name is never reported as found inside a string.
  EXPECT_FALSE(NameOnlyInStrings("Debug \"foo\"", ""));
}

TEST(RowTooltipTest, WhatEachColourMeans) {
  // ColourMeanings reads the page's kind, title and header text to decide what a colour means on
  // that page.
  const auto page = [](const char* kind, const char* title, const char* header = "") {
    PageState state;
    state.Kind = kind;
    state.Title = title;
    state.HeaderText = header;
    return state;
  };
  // Sets the row background and, on request, red text in the calls cell (case differs) and a red
  // background in the line cell (called before its definition).
  const auto coloured = [](const std::string& calls, std::optional<Rgb> background,
                           bool redText = false, bool redLine = false) {
    Row row = RowOf("12", calls, "main.pb");
    row.Background = background;
    if (redText) row.TextColour[kCalls] = kCaseDiffersRed;
    if (redLine) row.CellBackground[kLine] = kCalledBeforeRed;
    return row;
  };
  // The callee row also carries Symbol, the procedure it calls. Its calls cell spells the name in
  // other letter case, and the expected meaning reports that.
  Row callee = coloured("  x = mod::leaf(1)", kFileBandYellow, true);
  callee.Symbol = "Mod::Leaf";
  // A grey header row with a red line number. Its calls cell holds the Procedure line, so in the
  // all-calls case the call row under it is read as being about "Show".
  Row header = coloured("Procedure.i Show(a)", kHeaderGrey, false, true);
  header.Cells[kCalls] = "Procedure.i Show(a)";
  // The last row of each case is the one asked about. Earlier rows only give context, like the
  // header row in the all-calls case.
  struct Case {
    const char* what;
    PageState page;
    std::vector<Row> rows;
    std::vector<std::string> meanings;
  } cases[] = {
      {"a call in another letter case",
       page(kKindProc, "Show(a)"),
       {coloured("SHOW(1)", kFileBandYellow, true)},
       {"Red: the call is written in another letter case than the procedure's name"}},
      {"a call inside a string",
       page(kKindProc, "Show(a)"),
       {coloured("Debug \"show(1)\"", kFileBandCyan, true)},
       {"Red: \"Show\" stands inside a string here, in another letter case: perhaps no call "
        "at all"}},
      {"a callee in another letter case",
       page(kKindCallees, "Top()"),
       {callee},
       {"Red: the call is written in another letter case than the procedure's name"}},
      {"all calls: the header says what follows, the call under it is in a string",
       page("", "All Procedure-Calls..."),
       {header, coloured("Debug \"show(\"", std::nullopt, true)},
       {"Red: \"Show\" stands inside a string here, in another letter case: perhaps no call "
        "at all"}},
      {"a term in another letter case on a declaration line",
       page(kKindTerms, "Phone(", "Terms: Phone..."),
       {coloured("Global PHONE", kTermBandYellowDeclaration, true)},
       {"Red: \"Phone\" is written in another letter case here",
        "Deeper shade: a declaration (Global; inside a procedure also Protected, Static, Shared "
        "or the Procedure line)"}},
      {"never called",
       page("", "All Procedure-Calls..."),
       {coloured("", kNeverCalledOrange)},
       {"Orange: no line calls this procedure"}},
      {"called only from unreachable code",
       page("", kUnreachableTitle),
       {coloured("", kUnreachableAmber)},
       {"Amber: only unreachable code calls this procedure"}},
      {"references: through a macro or an import",
       page(kKindRefs, "Mod::Leaf"),
       {coloured("Leaf()", kIndirectReferenceShade)},
       {"Yellow: the call comes through a macro or through a module imported with UseModule"}},
      {"an include file not read",
       page("", kSourceFilesTitle),
       {coloured("IncludeFile \"x\"", kSourceMissingPink)},
       {"Pink: this include file could not be read"}},
      {"an include left out",
       page("", kSourceFilesTitle),
       {coloured("XIncludeFile \"x\"", kSourceSkippedLavender)},
       {"Lavender: left out on purpose: an include cycle, or an XIncludeFile of a file already "
        "included"}},
      {"an include not compiled",
       page("", kSourceFilesTitle),
       {coloured("IncludeFile \"x\"", kSourceNotCompiledGrey)},
       {"Grey: not compiled for the target: it stands in a CompilerIf branch that is left out"}},
      // Colours that only tell the files apart say nothing.
      {"a file's band", page(kKindProc, "Show(a)"), {coloured("Show(1)", kFileBandCyan)}, {}},
      {"a term's band",
       page(kKindTerms, "x", "Terms: x..."),
       {coloured("x = 1", kTermBandCyan)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c.rows.size() - 1 picks the last row; every case has at least one row.
    EXPECT_EQ(ColourMeanings(c.page, c.rows, c.rows.size() - 1), c.meanings);
  }
  // The header of "All Proc-Calls": grey, its red line number explained.
  EXPECT_EQ(ColourMeanings(page("", "All Procedure-Calls..."), {header}, 0),
            (std::vector<std::string>{
                "Red line number: called above its definition with no Declare before the call "
                "(the Declare lines are on the clipboard)",
                "Grey: a procedure's definition; the lines that call it follow"}));
  // On a page titled "Procedures", asked at an index past its single row, no meaning is given.
  EXPECT_TRUE(ColourMeanings(page("", "Procedures"), {header}, 5).empty());
}

TEST(PageOutcomeTest, StoppedAndEmptyPages) {
  PageState page;
  // A fresh page, neither stopped nor given a reason, adds nothing to the header.
  EXPECT_EQ(PageOutcomeText(page, 0), "");
  page.EmptyReason = "nothing is unreachable";
  // The reason is appended after a space and a dash.
  EXPECT_EQ(PageOutcomeText(page, 0), " \xE2\x80\x94 nothing is unreachable");
  // Once the page has rows, its empty reason is not shown.
  EXPECT_EQ(PageOutcomeText(page, 3), "");
  page.Stopped = true;
  // A stopped page reports its row count in place of any reason, even at 0 rows, and uses the
  // singular "row" only for exactly one.
  EXPECT_EQ(PageOutcomeText(page, 0), " \xE2\x80\x94 stopped after 0 rows");
  EXPECT_EQ(PageOutcomeText(page, 1), " \xE2\x80\x94 stopped after 1 row");
  EXPECT_EQ(PageOutcomeText(page, 12), " \xE2\x80\x94 stopped after 12 rows");
}

TEST(PageOutcomeTest, AStopMarksOnlyThePageTheRunningActionFills) {
  MemoryPages pages;
  pages.OpenResultPage("", "Procedures");
  // After BeginAction, a page counts as the action's only once the action opens it or writes to
  // it.
  pages.BeginAction();
  // An action that opened no page and wrote to none: nothing is marked.
  EXPECT_FALSE(pages.MarkCurrentPageStopped());
  EXPECT_FALSE(pages.CurrentPage()->Stopped);
  // Writing to the page makes it the action's.
  pages.CurrentList().AddRow(RowOf("1", "x", "main.pb"));
  EXPECT_TRUE(pages.MarkCurrentPageStopped());
  EXPECT_TRUE(pages.CurrentPage()->Stopped);
  // A page opened by the next action is its own; the term search that
  // takes a page over starts it afresh.
  pages.BeginAction();
  // A page opened by the new action is its own, so it can be marked stopped even before it holds
  // any row.
  pages.OpenResultPage(kKindProc, "Foo(");
  pages.CurrentPage()->EmptyReason = "Foo calls no procedure";
  EXPECT_TRUE(pages.MarkCurrentPageStopped());
  // Relabelling the page as a term search clears both Stopped and EmptyReason, as the next two
  // checks show.
  pages.RelabelCurrentPage(kKindTerms, "Foo");
  EXPECT_FALSE(pages.CurrentPage()->Stopped);
  EXPECT_EQ(pages.CurrentPage()->EmptyReason, "");
  pages.SetCurrentPageEmptyReason("why");
  // Clearing the list also drops a reason set before it, so a reason must be set after
  // ClearCurrentList.
  pages.ClearCurrentList();
  EXPECT_EQ(pages.CurrentPage()->EmptyReason, "");
}

// A program with two files named Misc.pb in two folders.
class TwoFilesOfOneNameTest : public ListingTest {
 protected:
  void SetUp() override {
    // The main file includes both Misc.pb copies by relative path. The Debugger copy starts with a
    // blank line, so its lines (2, 3) differ from the lib copy's (1, 2), and the expected labels
    // tell the two apart.
    const std::string main = scratch_.Write("src/main.pb",
                                            "XIncludeFile \"lib/Misc.pb\"\n"
                                            "XIncludeFile \"../Debugger/Misc.pb\"\n"
                                            "Procedure Language()\n"
                                            "EndProcedure\n"
                                            "Procedure Main()\n"
                                            "  LibMisc() : DebMisc()\n"
                                            "EndProcedure\n"
                                            "Main()\n");
    scratch_.Write("src/lib/Misc.pb",
                   "Procedure LibMisc()\n"
                   "  Language()\n"
                   "EndProcedure\n");
    scratch_.Write("Debugger/Misc.pb",
                   "\n"
                   "Procedure DebMisc()\n"
                   "  Language()\n"
                   "EndProcedure\n");
    set_ = CollectSources(main, "/nonexistent/").Set;
    // The set must hold exactly the main file and the two Misc.pb files before any listing runs.
    ASSERT_EQ(set_.size(), 3u);
    // Each test starts on a "Procedures" page, which the listing calls below fill or replace.
    pages_.OpenResultPage("", "Procedures");
    pages_.RefreshPageSelector();
  }

  // "PATH:LINE" of every row that names a file, as the tooltip gives it.
  std::vector<std::string> Files() {
    // Rows whose file cannot be resolved are skipped, so the result lists only rows that name a
    // file.
    const ProgramFiles files(set_);
    std::vector<std::string> out;
    for (const Row& row : pages_.CurrentPage()->List.Rows()) {
      if (const auto path = files.PathOfRow(set_, row)) {
        out.push_back(FileAndLine(files.Relative(*path), row));
      }
    }
    return out;
  }
};

TEST_F(TwoFilesOfOneNameTest, EveryListingNamesTheRowsFile) {
  RecordingControl run;
  ProcedureIndex index;
  // ListProcedures also fills index, which ShowAllProcedureCalls reuses further down. Language is
  // on main.pb:3 and Main on main.pb:5.
  ListProcedures(set_, pages_.CurrentList(), run, index);
  EXPECT_EQ(Files(), (Lines{"main.pb:3", "main.pb:5", "lib/Misc.pb:1", "../Debugger/Misc.pb:2"}));

  // Files reads the current page, which now holds the two calls of Language, one in each Misc.pb.
  ShowProcedureCalls("Language", set_, pages_, run);
  EXPECT_EQ(Files(), (Lines{"lib/Misc.pb:2", "../Debugger/Misc.pb:3"}));

  ShowProcedureCalls("Language", set_, pages_, run);
  // The page is relabelled as a term search and cleared, the steps taken when a term search takes
  // a page over. The term search also finds Language's definition on main.pb:3.
  pages_.RelabelCurrentPage(kKindTerms, "Language");
  pages_.ClearCurrentList();
  TermSearchListing("Language", set_, pages_.CurrentList(), run);
  EXPECT_EQ(Files(), (Lines{"main.pb:3", "lib/Misc.pb:2", "../Debugger/Misc.pb:3"}));

  DeclareList declares;
  ShowAllProcedureCalls(index, set_, pages_, run, declares, nullptr);
  const Lines all = Files();
  EXPECT_NE(std::find(all.begin(), all.end(), "../Debugger/Misc.pb:2"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "../Debugger/Misc.pb:3"), all.end());

  ShowProcedureCallees("Main", set_, pages_, run);
  EXPECT_EQ(Files(), (Lines{"main.pb:6", "main.pb:6"}));
  ShowWhyUsed("DebMisc", set_, pages_, run);
  EXPECT_EQ(Files().back(), "main.pb:6");

  // The references listing names files by name: its rows get their entry
  // from the line they stand on.
  ShowReferences("Language", set_, pages_, run);
  EXPECT_EQ(Files(), (Lines{"lib/Misc.pb:2", "../Debugger/Misc.pb:3"}));
}

TEST_F(TwoFilesOfOneNameTest, AnEmptyPageSaysWhy) {
  RecordingControl run;
  // Language calls nothing, so the page stays empty and EmptyReason says why.
  ShowProcedureCallees("Language", set_, pages_, run);
  EXPECT_EQ(pages_.CurrentPage()->List.RowCount(), 0u);
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "Language calls no procedure");
  ShowProcedureCallees("Gone", set_, pages_, run);
  // A name with no definition gets its own reason rather than "calls no procedure".
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "Gone is not defined for this target");
  ShowUnreachable(set_, pages_, run);
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "nothing is unreachable");
  ShowReferences("Main", set_, pages_, run);
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "");  // called from the main code
  ShowProcedureCallees("Main", set_, pages_, run);
  // Main calls two procedures, so the page has rows and no reason.
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "");

  // A stopped scan is no empty page: it says nothing of why.
  RecordingControl stopped(1);
  // A control made with 1 stops this scan, so the page is empty, yet it gives no reason.
  ShowProcedureCallees("Language", set_, pages_, stopped);
  EXPECT_EQ(pages_.CurrentPage()->EmptyReason, "");
}

TEST_F(TwoFilesOfOneNameTest, ThePictureNamesFilesByPathWhereTheirNamesAreShared) {
  RecordingControl run;
  const std::optional<CallGraph> graph = BuildCallGraph(set_, run);
  // The graph is checked before it is dereferenced below.
  ASSERT_TRUE(graph);
  const ProgramFiles files(set_);
  // Label is passed as the callback, so a node from either Misc.pb copy shows its relative path.
  // The searches look for a backslash followed by "n", the line break inside a DOT label, ahead of
  // the file label and line.
  const NeighbourhoodPicture picture =
      DrawNeighbourhood(*graph, graph->NodesNamed("Language").front(), kPictureNodes,
                        [&](std::string_view path) { return files.Label(path); });
  EXPECT_NE(picture.Dot.find("\\nlib/Misc.pb:1"), std::string::npos) << picture.Dot;
  EXPECT_NE(picture.Dot.find("\\n../Debugger/Misc.pb:2"), std::string::npos) << picture.Dot;
  // main.pb's name is not shared, so its label is the plain name.
  EXPECT_NE(picture.Dot.find("\\nmain.pb:3"), std::string::npos) << picture.Dot;
}

}  // namespace
}  // namespace pbz
