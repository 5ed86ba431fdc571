/*
 * Tests for the batch command line and its output. RunBatchCommandLine gives no status for
 * arguments meant for the window. Otherwise it gives 0 after a listing, 1 for an unreadable main
 * file or a failed write, and 2 for a wrong command line, which writes one message line and then
 * the usage text to standard error. BuildsLargeHeap and HugePageTunables decide whether a run
 * starts again with huge-page allocator settings and what those settings are. ParseFormat,
 * PrintRows and the streaming RowPrinter turn listing rows into tsv, jsonl or grep lines.
 */
#include "batch/batch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/huge_page_heap.h"
#include "batch/format.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// The usage text starts with this line; the tests look for it right after an error message.
const std::string kUsageFirstLine = "Usage:\n";

// status stays empty when the arguments are not batch mode.
struct RunResult {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Both streams go to strings so a test can check each of them separately.
RunResult RunBatch(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  RunResult result;
  result.status = RunBatchCommandLine(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// A single dash ("-h", "-list") makes no option, so these all go to the window and nothing is
// written.
TEST(BatchCommandLine, WindowArgumentsAreNotBatchMode) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/src/main.pb"},
      {"/src/main.pb", "3x11x3x14", "Foo"},
      {"main.pb", "", ""},
      {"-h"},
      {"main.pb", "1x1x1x2", "-list"},
  };
  for (const auto& args : cases) {
    const RunResult r = RunBatch(args);
    EXPECT_FALSE(r.status.has_value()) << args.size() << " arguments";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

// Only runs that build the model (the language server too) or the
// all-calls listing start again with a huge-page heap: the window and the
// quick listings keep the plain start.
TEST(BatchCommandLine, OnlyModelAndAllCallsListingsBuildALargeHeap) {
  // Large tells whether the run should start again with a huge-page heap. Unknown or incomplete
  // listings and a "--" before "--check" count as plain starts.
  const struct {
    std::vector<std::string> Args;
    bool Large;
  } cases[] = {
      {{}, false},
      {{"/src/main.pb", "3x11x3x14", "Foo"}, false},
      {{"--lsp", "--stdio"}, true},
      {{"--help"}, false},
      {{"--list", "procedures", "main.pb"}, false},
      {{"--list", "calls", "Foo", "main.pb"}, false},
      {{"--list", "terms", "Foo", "main.pb"}, false},
      {{"--list", "files", "main.pb"}, false},
      {{"--list", "no-such-listing", "main.pb"}, false},
      {{"--list"}, false},
      {{"--", "--check"}, false},
      {{"--check", "main.pb"}, true},
      {{"--os", "windows", "--check", "main.pb"}, true},
      {{"--list", "all-calls", "main.pb"}, true},
      {{"--list", "declares", "main.pb"}, true},
      {{"--list", "call-graph", "--format", "dot", "main.pb"}, true},
      {{"--format", "jsonl", "--list", "references", "Foo", "main.pb"}, true},
      {{"--list", "unreachable", "main.pb"}, true},
  };
  // The arguments are joined only so a failing case can be named.
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.Args) shown += arg + " ";
    EXPECT_EQ(BuildsLargeHeap(c.Args), c.Large) << shown;
  }
}

// Given is the user's allocator tunables setting, or null when it is unset. Want is the new
// setting, or nullopt when no restart is needed.
TEST(BatchCommandLine, TheRestartKeepsTheUsersTunables) {
  const std::vector<std::string> graph = {"--list", "call-graph", "main.pb"};
  const std::vector<std::string> server = {"--lsp", "--stdio"};
  const struct {
    const char* Given;
    std::vector<std::string> Args;
    std::optional<std::string> Want;
  } cases[] = {
      {nullptr, graph, "glibc.malloc.hugetlb=1"},
      {"", graph, "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=0", graph, "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
      {nullptr, server, "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
      {"glibc.malloc.arena_max=4", server, "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
      // The user's setting stands, and the started run finds it: no loop.
      {"glibc.malloc.hugetlb=0", graph, std::nullopt},
      {"glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1", server, std::nullopt},
      {nullptr, {"--list", "procedures", "main.pb"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A null setting shows as "(unset)" in a failure message.
    EXPECT_EQ(HugePageTunables(c.Given, c.Args), c.Want) << (c.Given ? c.Given : "(unset)");
  }
}

// Any argument after --version is ignored, and the run still ends with status 0.
TEST(BatchCommandLine, VersionPrintsNameAndVersionInUtf8) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--version", "ignored.pb"}}) {
    const RunResult r = RunBatch(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "PB Zetrolin 0.20\xC3\x9F\n");
    EXPECT_EQ(r.err, "");
  }
}

// rfind from position 0 tests that the help text starts with the version line.
TEST(BatchCommandLine, HelpPrintsUsageOnStandardOutput) {
  const RunResult r = RunBatch({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("PB Zetrolin 0.20\xC3\x9F\n", 0), 0u);
  // Each usage line and name must appear somewhere in the help text; their order is not checked.
  for (const char* line : {"  pbzetrolin --list procedures [--format FORMAT] MAINFILE\n",
                           "  pbzetrolin --list calls WORD [--format FORMAT] MAINFILE\n",
                           "  pbzetrolin --list terms TERM [--format FORMAT] MAINFILE\n",
                           "  pbzetrolin --list all-calls  [--format FORMAT] MAINFILE\n",
                           "  pbzetrolin --list declares   MAINFILE\n", "PUREBASIC_HOME",
                           "PB_TOOL_IDE", "Exit status"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

// Wrong command lines are reported before the main file is looked at: none
// of these files exists.
TEST(BatchCommandLine, WrongCommandLinesGiveStatus2AndOneLinePlusUsage) {
  // message is the text wanted after the "pbzetrolin: " prefix. Listing names are matched exactly,
  // so "Procedures" is unknown, and the formats allowed depend on the listing.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--list"},
       "--list needs a listing: procedures, calls, terms, all-calls, declares, files, callees, "
       "call-tree, call-graph, unreachable, why, references or symbols"},
      {{"--list", "funcs", "m.pb"},
       "unknown listing 'funcs' (procedures, calls, terms, all-calls, declares, files, callees, "
       "call-tree, call-graph, unreachable, why, references or symbols)"},
      {{"--list", "Procedures", "m.pb"},
       "unknown listing 'Procedures' (procedures, calls, terms, all-calls, declares, files, "
       "callees, call-tree, call-graph, unreachable, why, references or symbols)"},
      {{"--list", "calls"}, "--list calls needs a WORD"},
      {{"--list", "references"}, "--list references needs a NAME"},
      {{"--list", "symbols", "--format", "tree", "m.pb"},
       "unknown format 'tree' (tsv, jsonl or ctags)"},
      {{"--list", "unreachable", "--os", "beos", "m.pb"},
       "unknown OS 'beos' (windows, linux or macos)"},
      {{"--list", "unreachable", "--cpu", "sparc", "m.pb"},
       "unknown processor 'sparc' (x86, x64, arm32 or arm64)"},
      {{"--check", "--compiler-version", "6.20", "m.pb"},
       "--compiler-version needs a number such as 620, not '6.20'"},
      {{"--list", "procedures", "--os", "windows", "m.pb"},
       "--os does not apply to --list procedures"},
      {{"--list", "why", "X", "--os", "linux", "--os", "windows", "m.pb"}, "--os given twice"},
      {{"--list", "terms"}, "--list terms needs a TERM"},
      {{"--list", "procedures"}, "MAINFILE is missing"},
      {{"--list", "calls", "Foo"}, "MAINFILE is missing"},
      {{"--format", "jsonl", "m.pb"}, "--list is missing"},
      {{"--", "m.pb"}, "--list is missing"},
      {{"--list", "procedures", "m.pb", "--format"}, "--format needs a format: tsv, jsonl or grep"},
      {{"--list", "procedures", "--format", "xml", "m.pb"},
       "unknown format 'xml' (tsv, jsonl or grep)"},
      {{"--list", "procedures", "--format=csv", "m.pb"},
       "unknown format 'csv' (tsv, jsonl or grep)"},
      {{"--list", "procedures", "--list", "terms", "x", "m.pb"}, "--list given twice"},
      {{"--list", "procedures", "--format", "tsv", "--format", "grep", "m.pb"},
       "--format given twice"},
      {{"--list", "declares", "--format", "tsv", "m.pb"},
       "--format does not apply to --list declares"},
      {{"--list", "procedures", "a.pb", "b.pb"}, "unexpected argument 'b.pb'"},
      {{"--lst", "procedures", "m.pb"}, "unknown option '--lst'"},
      {{"m.pb", "--list", "procedures", "--verbose"}, "unknown option '--verbose'"},
      {{"--list", "callees"}, "--list callees needs a WORD"},
      {{"--list", "call-tree"}, "--list call-tree needs a WORD"},
      {{"--list", "why"}, "--list why needs a WORD"},
      {{"--list", "call-tree", "F", "--format", "tsv", "m.pb"},
       "unknown format 'tsv' (tree, dot or jsonl)"},
      {{"--list", "call-graph", "--format", "grep", "m.pb"},
       "unknown format 'grep' (dot or jsonl)"},
      {{"--list", "call-graph", "m.pb", "--format"}, "--format needs a format: dot or jsonl"},
      {{"--list", "callees", "F", "--format", "dot", "m.pb"},
       "unknown format 'dot' (tsv, jsonl or grep)"},
      {{"--list", "call-tree", "F", "--direction", "up", "m.pb"},
       "unknown direction 'up' (callers or callees)"},
      {{"--list", "call-tree", "F", "--depth", "-1", "m.pb"},
       "--depth needs a number of levels from 0 to 9999, not '-1'"},
      {{"--list", "call-tree", "F", "--depth=x", "m.pb"},
       "--depth needs a number of levels from 0 to 9999, not 'x'"},
      {{"--list", "call-tree", "F", "--depth", "2", "--depth", "3", "m.pb"}, "--depth given twice"},
      {{"--list", "calls", "F", "--direction", "callees", "m.pb"},
       "--direction does not apply to --list calls"},
      {{"--list", "procedures", "--clusters", "m.pb"},
       "--clusters does not apply to --list procedures"},
      {{"--list", "call-graph", "--clusters", "--format", "jsonl", "m.pb"},
       "--clusters needs --format dot"},
      {{"--list", "call-graph", "--clusters=yes", "m.pb"}, "--clusters takes no value"},
      {{"--list", "procedures", "--exclude", "*.pbi", "m.pb"},
       "--exclude does not apply to --list procedures"},
      {{"--check", "--format", "tsv", "m.pb"}, "unknown format 'tsv' (grep or codeclimate)"},
      {{"--check", "--baseline"}, "--baseline needs a FILE"},
      {{"--check", "--check", "m.pb"}, "--check given twice"},
      {{"--check", "--list", "procedures", "m.pb"}, "--list and --check do not go together"},
      {{"--check"}, "MAINFILE is missing"},
  };
  // Every case must give status 2, print nothing on standard output, and put the message line
  // immediately before the usage text.
  for (const Case& c : cases) {
    const RunResult r = RunBatch(c.args);
    const std::string want = std::string("pbzetrolin: ") + c.message + "\n";
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err.substr(0, want.size()), want);
    EXPECT_EQ(r.err.substr(want.size(), kUsageFirstLine.size()), kUsageFirstLine) << c.message;
  }
}

// The message tells a missing file ("not found") from a folder ("is a folder").
TEST(BatchCommandLine, UnreadableMainFileGivesStatus1AndNamesIt) {
  ScratchFolder scratch;
  fs::create_directory(scratch.Path("folder.pb"));
  const std::string missing = scratch.Path("missing.pb");
  const std::string folder = scratch.Path("folder.pb");
  const std::vector<std::vector<std::string>> listings = {
      {"--list", "procedures"}, {"--list", "calls", "Foo"}, {"--list", "terms", "Foo"},
      {"--list", "all-calls"},  {"--list", "declares"},     {"--list", "procedures", "--"},
  };
  // args is a copy, so appending the file name leaves the listings as they are.
  for (auto args : listings) {
    args.push_back(missing);
    RunResult r = RunBatch(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pbzetrolin: cannot read main file " + missing + ": not found\n");
    args.back() = folder;
    r = RunBatch(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pbzetrolin: cannot read main file " + folder + ": is a folder\n");
  }
}

// After "--" an argument that starts with dashes is the main file, so the run fails reading it
// (status 1) instead of on the command line (status 2).
TEST(BatchCommandLine, DoubleDashEndsTheOptions) {
  const RunResult r = RunBatch({"--list", "procedures", "--", "--odd.pb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pbzetrolin: cannot read main file --odd.pb: not found\n");
}

// A program without procedures, calls or terms: every listing runs and
// prints nothing, in every format.
TEST(BatchCommandLine, EveryListingRunsOnAReadableMainFile) {
  // The file mixes CRLF and LF line ends.
  ScratchFolder scratch;
  const std::string main = scratch.Write("main.pb", "; nothing here\r\nx = 1\n");
  // Options may come before or after the main file, and a format may be given as "--format=jsonl"
  // or as two arguments.
  const std::vector<std::vector<std::string>> cases = {
      {"--list", "procedures", main},
      {"--list", "procedures", "--format=jsonl", main},
      {"--format", "grep", "--list", "calls", "Foo(a, b)", main},
      // An empty WORD names the selected row's procedure; batch mode has none.
      {"--list", "calls", "", main},
      {main, "--list", "terms", "Bar", "--format", "tsv"},
      {"--list", "terms", "", main},
      {"--list", "all-calls", "--format", "jsonl", main},
      {"--list", "declares", main},
  };
  for (const auto& args : cases) {
    const RunResult r = RunBatch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

// A missing include is skipped, not fatal. The message names its full path and the file and line
// that include it.
TEST(BatchCommandLine, UnreadableIncludesAreNamedOnStandardError) {
  ScratchFolder scratch;
  const std::string main =
      scratch.Write("main.pb", "x = 1\nXIncludeFile \"gone.pbi\"\nProcedure Foo()\nEndProcedure\n");
  const RunResult r = RunBatch({"--list", "procedures", main});
  EXPECT_EQ(r.status, 0);  // the listing ran, on what could be read
  EXPECT_NE(r.out.find("Procedure Foo()"), std::string::npos);
  EXPECT_EQ(r.err, "pbzetrolin: skipped " + scratch.Path("gone.pbi") +
                       ": not found (included by main.pb line 2)\n");
}

TEST(BatchCommandLine, AFailedWriteIsReported) {
  ScratchFolder scratch;
  const std::string main = scratch.Write("main.pb", "x = 1\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--list", "procedures", main}, {"--version"}, {"--help"}}) {
    // A stream without a buffer fails each write. The listing, --version and --help all report
    // this with status 1.
    std::ostream broken(nullptr);  // every write fails
    std::ostringstream err;
    EXPECT_EQ(RunBatchCommandLine(args, broken, err), 1) << args[0];
    EXPECT_EQ(err.str(), "pbzetrolin: writing the output failed\n");
  }
}

// The set is only needed by the grep format, which looks up full paths in it.
std::string Print(const std::vector<Row>& rows, Format format, const SourceSet& set = {}) {
  std::ostringstream out;
  PrintRows(rows, format, set, out);
  return out.str();
}

// A row with the given cells and no colours.
Row MakeRow(std::array<std::string, kColumnCount> cells) {
  Row row;
  row.Cells = std::move(cells);
  return row;
}

// Names are matched exactly: no case folding and no trimming.
TEST(ParseFormat, KnowsTheThreeNamesExactly) {
  EXPECT_EQ(ParseFormat("tsv"), Format::kTsv);
  EXPECT_EQ(ParseFormat("jsonl"), Format::kJsonl);
  EXPECT_EQ(ParseFormat("grep"), Format::kGrep);
  for (const char* name : {"", "TSV", "json", "jsonl ", "csv"}) {
    EXPECT_FALSE(ParseFormat(name).has_value()) << name;
  }
}

// Escaping the backslash as well keeps a tab or line end in a cell apart from a literal backslash
// followed by t, n or r.
TEST(PrintRows, TsvJoinsCellsByTabAndEscapesTabAndBackslash) {
  struct Case {
    std::array<std::string, kColumnCount> cells;
    const char* want;
  } cases[] = {
      {{"", "", "", "", ""}, "\t\t\t\t\n"},
      {{"    12", "Foo(1)", "", "    10 Procedure Bar()", "main.pb"},
       "    12\tFoo(1)\t\t    10 Procedure Bar()\tmain.pb\n"},
      {{"1", "a\tb", "", "", ""}, "1\ta\\tb\t\t\t\n"},
      {{"1", "x\\y", "", "\\t", ""}, "1\tx\\\\y\t\t\\\\t\t\n"},
      // Line ends cannot come from source lines; if one did, it must not
      // split the row.
      {{"1", "a\nb\rc", "", "", ""}, "1\ta\\nb\\rc\t\t\t\n"},
      // Valid UTF-8 stays, anything else is ISO-8859-15 (0xA4 is the euro sign).
      {{"",
        "s = \"Stra\xC3\x9F"
        "e\"",
        "", "", ""},
       "\ts = \"Stra\xC3\x9F"
       "e\"\t\t\t\n"},
      {{"", "p = \xA4 + \xE9", "", "", "\xC4.pbi"},
       "\tp = \xE2\x82\xAC + \xC3\xA9\t\t\t\xC3\x84.pbi\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Print({MakeRow(c.cells)}, Format::kTsv), c.want);
}

// Keys come in the order cells, background, text, cell_background. Colour maps are keyed by column
// index and written as lowercase hex, so Rgb{255, 255, 230} becomes "#ffffe6". A key is left out
// when none of its colours is set.
TEST(PrintRows, JsonlWritesKeysInOrderAndOnlyColoursThatAreSet) {
  Row call = MakeRow({"12", "foo(1)", "", "    10 Procedure Bar()", "main.pb"});
  call.Background = Rgb{255, 255, 230};
  call.TextColour[kCalls] = Rgb{220, 0, 0};

  Row header = MakeRow({"4", "Procedure Foo()", "0", "", "util.pbi"});
  header.Background = Rgb{220, 220, 220};
  header.CellBackground[kLine] = Rgb{220, 0, 0};
  header.CellBackground[kCalls] = Rgb{220, 220, 220};  // same as the row: left out
  header.TextColour[kLine] = Rgb{0xAB, 0xCD, 0xEF};
  header.TextColour[kFile] = Rgb{1, 2, 3};

  Row bare = MakeRow({"", "", "", "", ""});
  Row cellOnly = bare;
  cellOnly.CellBackground[kCount] = Rgb{0, 0, 0};

  EXPECT_EQ(Print({call, bare, header, cellOnly}, Format::kJsonl),
            "{\"cells\":[\"12\",\"foo(1)\",\"\",\"    10 Procedure Bar()\",\"main.pb\"],"
            "\"background\":\"#ffffe6\",\"text\":{\"1\":\"#dc0000\"}}\n"
            "{\"cells\":[\"\",\"\",\"\",\"\",\"\"]}\n"
            "{\"cells\":[\"4\",\"Procedure Foo()\",\"0\",\"\",\"util.pbi\"],"
            "\"background\":\"#dcdcdc\",\"text\":{\"0\":\"#abcdef\",\"4\":\"#010203\"},"
            "\"cell_background\":{\"0\":\"#dc0000\"}}\n"
            "{\"cells\":[\"\",\"\",\"\",\"\",\"\"],\"cell_background\":{\"2\":\"#000000\"}}\n");
}

TEST(PrintRows, JsonlEscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string cell;
    const char* want;  // the escaped string, quotes included
  } cases[] = {
      {"MessageRequester(\"Hi\", \"a\\b\")", R"js("MessageRequester(\"Hi\", \"a\\b\")")js"},
      {"a\tb\nc\rd\be\ff", R"js("a\tb\nc\rd\be\ff")js"},
      {std::string("x\x01y\x1F", 4) + std::string(1, '\0'), R"js("x\u0001y\u001f\u0000")js"},
      {"\x7F/", R"js("\u007f/")js"},  // DEL too: no control byte reaches a terminal
      {"\xC3\x9F", "\"\xC3\x9F\""},
      {"\xA4\xDF", "\"\xE2\x82\xAC\xC3\x9F\""},  // ISO-8859-15 converted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Print({MakeRow({"", c.cell, "", "", ""})}, Format::kJsonl),
              std::string("{\"cells\":[\"\",") + c.want + ",\"\",\"\",\"\"]}\n")
        << c.want;
  }
}

// The file cell is looked up by name in the set without regard to letter case, and the first match
// wins: "UTIL.pbi" gives /src/inc/Util.pbi, not /other/util.pbi. A name not in the set is printed
// as it is.
TEST(PrintRows, GrepPrintsPathLineAndTextForRowsWithLineAndFile) {
  const SourceSet set = {
      {"/src/main.pb", "", 0, kNoParent},
      {"/src/inc/Util.pbi", "main.pb", 3, 0},
      {"/other/util.pbi", "main.pb", 4, 0},
      {"rel/\xE4.pbi", "main.pb", 5, 0},
  };
  // The padded line "    12" prints as 12. Rows whose line cell is empty or 0, or whose file cell
  // is empty, are skipped.
  const std::vector<Row> rows = {
      MakeRow({"    12", "Foo(1)", "", "    10 Procedure Bar()", "main.pb"}),
      MakeRow({"", "", "", "", ""}),                                // separator
      MakeRow({"7", "Procedure Foo()", "3", "", ""}),               // no file
      MakeRow({"", "x = Foo(2)", "", "", "main.pb"}),               // no line
      MakeRow({"0", "x = Foo(2)", "", "", "main.pb"}),              // not a line
      MakeRow({"5", "", "", "     3 Procedure Baz()", "MAIN.PB"}),  // text from (in) Function
      MakeRow({"9", "Foo()", "", "", "UTIL.pbi"}),                  // first entry of that name
      MakeRow({"2", "x\\y\t\xA4", "", "", "\xE4.pbi"}),             // path kept as bytes
      MakeRow({"8", "Foo()", "", "", "gone.pbi"}),                  // not in the set
  };
  EXPECT_EQ(Print(rows, Format::kGrep, set),
            "/src/main.pb:12:Foo(1)\n"
            "/src/main.pb:5:     3 Procedure Baz()\n"
            "/src/inc/Util.pbi:9:Foo()\n"
            "rel/\xE4.pbi:2:x\\y\t\xE2\x82\xAC\n"
            "gone.pbi:8:Foo()\n");
}

// 20000 rows check that nothing is cut off in a long output; an empty row list prints nothing.
TEST(PrintRows, LongListingsArriveWhole) {
  std::vector<Row> rows;
  std::string want;
  for (int k = 1; k <= 20000; ++k) {
    const std::string line = std::to_string(k);
    rows.push_back(MakeRow({line, "CallSomething(" + line + ")", "", "", "main.pb"}));
    want += line + "\tCallSomething(" + line + ")\t\t\tmain.pb\n";
  }
  EXPECT_EQ(Print(rows, Format::kTsv), want);
  EXPECT_EQ(Print({}, Format::kJsonl), "");
}

// Rows go out as they come, except a held block, which waits for the update
// of its first row and then goes out whole, updated.
TEST(RowPrinter, StreamsRowsAndHoldsABlockUntilItsHeaderIsUpdated) {
  // HoldRowsFrom holds every row from that index on. UpdateRow on the held block's first row
  // releases the block, updated. Finish prints a block that is still held as it stands.
  std::ostringstream out;
  RowPrinter printer(Format::kTsv, SourceSet{}, out);
  std::string want;
  for (int k = 1; k <= 5000; ++k) {
    printer.AddRow(MakeRow({std::to_string(k), "Row()", "", "", "a.pb"}));
    want += std::to_string(k) + "\tRow()\t\t\ta.pb\n";
  }
  // Printed in blocks while the listing runs, not kept to the end.
  EXPECT_FALSE(out.str().empty());
  // The count before the next row is the index that row will take.
  const std::size_t header = printer.RowCount();
  printer.HoldRowsFrom(header);
  printer.AddRow(MakeRow({"10", "Procedure Foo()", "", "", "a.pb"}));
  printer.AddRow(MakeRow({"12", "Foo()", "", "", "a.pb"}));
  printer.AppendRow(Row{});
  // The update fills in the count, and the held block of three rows then goes out whole.
  printer.UpdateRow(header, MakeRow({"10", "Procedure Foo()", "1", "", "a.pb"}));
  want += "10\tProcedure Foo()\t1\t\ta.pb\n12\tFoo()\t\t\ta.pb\n\t\t\t\t\n";
  // A block still held at the end goes out as it stands.
  printer.HoldRowsFrom(printer.RowCount());
  printer.AddRow(MakeRow({"20", "Procedure Bar()", "", "", "a.pb"}));
  want += "20\tProcedure Bar()\t\t\ta.pb\n";
  printer.Finish();
  EXPECT_EQ(out.str(), want);
  // 5000 streamed rows, three in the released block and one held to the end give 5004.
  EXPECT_EQ(printer.RowCount(), 5004u);
}

}  // namespace
}  // namespace pbz
