// The call graph against the all-calls listing it shares its scan with, the
// reachability against a plain fixpoint, the roots, and the check's own
// rules (baseline keys, paths, the written baseline).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "batch/batch.h"
#include "batch/check.h"
#include "calls/all_calls.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "scan/procedures.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

CallGraph GraphOf(const SourceSet& set) {
  RunToEnd control;
  std::optional<CallGraph> graph = BuildCallGraph(set, control);
  EXPECT_TRUE(graph.has_value());
  return graph ? std::move(*graph) : CallGraph();
}

SourceSet SetOf(const std::string& mainFile) {
  return CollectSources(mainFile, "/pb/").Set;
}

// Declarations, and Runtime statements, which name a procedure for the
// program to find at run time: neither calls it.
bool IsDeclarationRow(const std::string& calls) {
  for (const char* keyword : {"DeclareCDLL", "DeclareDLL", "DeclareC", "Declare", "Runtime"}) {
    const std::string k = keyword;
    if (calls.compare(0, k.size(), k) == 0 && calls.size() > k.size() &&
        (calls[k.size()] == ' ' || calls[k.size()] == '\t' || calls[k.size()] == '.')) {
      return true;
    }
  }
  return false;
}

// Per procedure (file name and line), the call rows of "All Proc-Calls"
// without the declaration rows.
std::map<std::pair<std::string, std::int64_t>, std::int64_t> AllCallsCounts(const SourceSet& set) {
  RunToEnd control;
  ProcedureIndex index;
  MemoryList procedures;
  ListProcedures(SourceSet(set), procedures, control, index);
  MemoryList rows;
  DeclareList declares;
  ListAllProcedureCalls(index, set, rows, control, declares);
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> counts;
  std::pair<std::string, std::int64_t> block;
  bool inBlock = false;
  for (const Row& row : rows.Rows()) {
    if (row.Background && *row.Background == kHeaderGrey) {
      block = {row.Cells[kFile], TextToInteger(row.Cells[kLine])};
      counts[block] += 0;
      inBlock = true;
    } else if (row.Background && *row.Background == kNeverCalledOrange) {
      counts[{row.Cells[kFile], TextToInteger(row.Cells[kLine])}] += 0;
      inBlock = false;
    } else if (row.Cells[kLine].empty()) {
      inBlock = false;
    } else if (inBlock && !IsDeclarationRow(row.Cells[kCalls])) {
      ++counts[block];
    }
  }
  return counts;
}

// The programs the graph is held against: the bundled example, golden
// programs and generated ones.
std::vector<std::string> ProgramsToCompare(const ScratchFolder& scratch, double scale) {
  const fs::path data(PBZ_TEST_DATA);
  std::vector<std::string> mains = {
      (data / "../examples/main.pb").string(),
      (data / "golden/reach_unreachable/main.pb").string(),
      (data / "golden/callees_walk/main.pb").string(),
      (data / "golden/allcalls_include_order/main.pb").string(),
  };
  if (std::system("python3 --version > /dev/null 2>&1") != 0) return mains;
  const std::string generator = (data / "../bench/gen_corpus.py").string();
  for (int seed : {1, 2}) {
    const std::string out = scratch.Path("corpus" + std::to_string(seed));
    const std::string command = "python3 '" + generator + "' --scale " + std::to_string(scale) +
                                " --seed " + std::to_string(seed) + " --out '" + out +
                                "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The generated programs hold a module whose code calls main-code
    // procedures, which a module cannot see; read by name, the program is
    // the same without its module statements. The page by name also misses
    // a call written in another letter case with a blank before its bracket
    // ("foo (1)"), which the model reads as a call: the blanks go.
    const std::string flatten =
        "find '" + out +
        "' -name '*.pb*' -exec sed -i -E "
        "'/^\\s*DeclareModule /,/^\\s*EndDeclareModule/d; /^\\s*(Module |EndModule|UseModule "
        "|UnuseModule )/d; "
        "s/[A-Za-z_][A-Za-z0-9_]*::([A-Za-z_])/\\1/g; s/([A-Za-z0-9_]) +\\(/\\1(/g' {} +";
    EXPECT_EQ(std::system(flatten.c_str()), 0) << flatten;
    mains.push_back(out + "/main.pb");
  }
  return mains;
}

TEST(CallGraph, IncomingEdgesAddUpToTheAllCallsCounts) {
  ScratchFolder scratch;
  for (const std::string& main : ProgramsToCompare(scratch, 0.05)) {
    const SourceSet set = SetOf(main);
    const CallGraph graph = GraphOf(set);
    const auto counts = AllCallsCounts(set);
    int compared = 0;
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      const GraphNode& node = graph.Nodes()[n];
      if (node.RuntimeNamed && StartsWith(node.DefinitionLine, "Runtime")) continue;
      if (graph.NodesNamed(node.ProcedureText).size() != 1) continue;
      const auto found = counts.find({std::string(FileNamePart(node.Path)), node.Line});
      ASSERT_NE(found, counts.end()) << main << ": " << node.DefinitionLine;
      EXPECT_EQ(graph.CallCount(n), found->second) << main << ": " << node.DefinitionLine;
      ++compared;
    }
    EXPECT_GT(compared, 0) << main;
  }
}

TEST(CallGraph, EachCalleesListingAgreesWithTheOutgoingEdges) {
  ScratchFolder scratch;
  for (const std::string& main : ProgramsToCompare(scratch, 0.05)) {
    const SourceSet set = SetOf(main);
    const CallGraph graph = GraphOf(set);
    for (NodeId n = 0; n < graph.Nodes().size(); ++n) {
      MemoryList rows;
      ListCallees(graph, set, {n}, rows);
      std::map<std::string, std::int64_t> rowsByCallee;
      for (const Row& row : rows.Rows()) {
        if (!row.Cells[kLine].empty()) ++rowsByCallee[row.Cells[kFunction]];
      }
      std::map<std::string, std::int64_t> edgesByCallee;
      const auto [first, last] = graph.EdgesFrom(n);
      for (const GraphEdge* edge = first; edge != last; ++edge) {
        const GraphNode& to = graph.Nodes()[edge->To];
        const NodeId shown = graph.NodesNamed(to.ProcedureText).front();
        const GraphNode& cell = graph.Nodes()[shown];
        // Every definition of a name gets an edge with the same calls; the
        // row shows the first.
        edgesByCallee[PadLineNumber(cell.Line) + " " + cell.DefinitionLine] = edge->Calls;
      }
      EXPECT_EQ(rowsByCallee, edgesByCallee) << main << ": " << graph.Nodes()[n].ProcedureText;
    }
  }
}

// The roots, then every node an edge leads to from a reached node, until
// nothing changes: no queue, no order.
std::vector<bool> FixpointReach(const CallGraph& graph) {
  std::vector<bool> reached(graph.Nodes().size(), false);
  for (NodeId n = 0; n < graph.Nodes().size(); ++n) {
    reached[n] = graph.RootKindOf(n) != RootKind::kNone;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (const GraphEdge& edge : graph.Edges()) {
      if (reached[edge.From] && !reached[edge.To]) reached[edge.To] = changed = true;
    }
  }
  return reached;
}

TEST(Reachability, MarksWhatAPlainFixpointReaches) {
  ScratchFolder scratch;
  std::vector<std::string> mains = ProgramsToCompare(scratch, 1.0);
  const fs::path bench10 = fs::path(PBZ_TEST_DATA) / "../bench/corpus-10/main.pb";
  if (fs::exists(bench10)) mains.push_back(bench10.string());
  for (const std::string& main : mains) {
    const CallGraph graph = GraphOf(SetOf(main));
    const Reachability reach(graph);
    const std::vector<bool> reference = FixpointReach(graph);
    int unreachable = 0;
    for (NodeId n = 0; n < graph.Nodes().size(); ++n) {
      EXPECT_EQ(reach.Reachable(n), reference[n]) << main << ": " << graph.Nodes()[n].ProcedureText;
      unreachable += reference[n] ? 0 : 1;
      // A chain leads back to a root through reached callers only.
      if (reach.Reachable(n) && reach.ReachedFrom(n) != n) {
        EXPECT_TRUE(reach.Reachable(reach.ReachedFrom(n)));
      }
    }
    EXPECT_TRUE(reach.Reachable(kMainCodeNode));
  }
}

TEST(CallGraph, RootsFromAddressesRuntimeAndExports) {
  struct Case {
    const char* line;
    RootKind kind;
  } cases[] = {
      {"BindEvent(#PB_Event_Gadget, @Cb())", RootKind::kAddressTaken},
      {"Handlers(0) = @Cb", RootKind::kAddressTaken},
      {"x = @Cb + 1 : y = 2", RootKind::kAddressTaken},
      {"Debug \"@Cb is in a string\"", RootKind::kNone},
      {"x = 1 ; @Cb in a comment", RootKind::kNone},
      {"x = @CbOther", RootKind::kNone},
      {"x = @Cb$", RootKind::kNone},
      {"Runtime Cb", RootKind::kRuntime},
      {"Runtime Cb()", RootKind::kRuntime},
      {"Runtime Value, #Const, Cb()", RootKind::kRuntime},
      {"a = 1 : Runtime Cb", RootKind::kRuntime},
      {"Debug \"Runtime Cb\"", RootKind::kNone},
      {"RuntimeCb()", RootKind::kNone},
      {"Cb()", RootKind::kNone},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    const std::string main =
        scratch.Write("main.pb", std::string("Procedure Cb()\nEndProcedure\n") + c.line + "\n");
    const CallGraph graph = GraphOf(SetOf(main));
    const std::vector<NodeId> nodes = graph.NodesNamed("Cb");
    ASSERT_EQ(nodes.size(), 1u) << c.line;
    EXPECT_EQ(graph.RootKindOf(nodes[0]), c.kind) << c.line;
  }
}

TEST(CallGraph, DefinitionKindsAndRuntimeBodies) {
  ScratchFolder scratch;
  const std::string main = scratch.Write("main.pb",
                                         "ProcedureDLL Api()\n"
                                         "EndProcedure\n"
                                         "ProcedureCDLL.i CApi()\n"
                                         "EndProcedure\n"
                                         "Runtime Procedure Scripted()\n"
                                         "  Helper()\n"
                                         "EndProcedure\n"
                                         "Procedure Helper()\n"
                                         "EndProcedure\n"
                                         "Scripted()\n");
  const CallGraph graph = GraphOf(SetOf(main));
  const auto only = [&](const char* name) {
    const std::vector<NodeId> nodes = graph.NodesNamed(name);
    EXPECT_EQ(nodes.size(), 1u) << name;
    return nodes.empty() ? kMainCodeNode : nodes[0];
  };
  EXPECT_EQ(graph.RootKindOf(only("Api")), RootKind::kExported);
  EXPECT_EQ(graph.RootKindOf(only("CApi")), RootKind::kExported);
  const NodeId scripted = only("Scripted");
  EXPECT_EQ(graph.RootKindOf(scripted), RootKind::kRuntime);
  EXPECT_EQ(graph.Nodes()[scripted].DefinitionLine, "Runtime Procedure Scripted()");
  EXPECT_EQ(graph.Nodes()[scripted].ProcedureText, "Scripted()");
  // Its definition line is no call; the main code's call is.
  EXPECT_EQ(graph.CallCount(scripted), 1);
  // The call in its body comes from it, not from the main code.
  const NodeId helper = only("Helper");
  ASSERT_EQ(graph.EdgesInto(helper).size(), 1u);
  EXPECT_EQ(graph.Edges()[graph.EdgesInto(helper)[0]].From, scripted);
}

TEST(CallGraph, ANameDefinedVeryOftenFansOutToItsFirstDefinitionsOnly) {
  ScratchFolder scratch;
  std::string text;
  for (int k = 0; k < 100; ++k) text += "Procedure Foo()\n  Bar()\nEndProcedure\n";
  text += "Procedure Bar()\nEndProcedure\nFoo()\n";
  const CallGraph graph = GraphOf(SetOf(scratch.Write("main.pb", text)));
  // The name gives its first 64 definitions, as a call does.
  const std::vector<NodeId> foos = graph.NodesNamed("Foo");
  ASSERT_EQ(foos.size(), 64u);
  // One call fans out to the first 64 alternatives only, so the edges grow
  // with the calls, not with calls times definitions; every body still
  // makes its own calls.
  EXPECT_EQ(graph.EdgesFrom(kMainCodeNode).second - graph.EdgesFrom(kMainCodeNode).first, 64);
  EXPECT_EQ(graph.Nodes()[graph.EdgesFrom(kMainCodeNode).second[-1].To].Line, 63 * 3 + 1);
  EXPECT_EQ(graph.CallCount(graph.NodesNamed("Bar").front()), 100);
}

TEST(CallGraph, AStopLeavesNoGraphAndStopEnabled) {
  const std::string main = std::string(PBZ_TEST_DATA) + "/../examples/main.pb";
  const SourceSet set = SetOf(main);
  for (std::int64_t stopAt : {1, 5, 40}) {
    StopAfterLines control(stopAt);
    EXPECT_FALSE(BuildCallGraph(set, control).has_value()) << stopAt;
    EXPECT_TRUE(control.StopEnabled) << stopAt;
  }
  StopAfterLines never(0);
  EXPECT_TRUE(BuildCallGraph(set, never).has_value());
  EXPECT_FALSE(never.StopEnabled);
}

TEST(Check, BaselineKeysLeaveOutLineNumbers) {
  struct Case {
    const char* line;
    const char* key;
  } cases[] = {
      {"main.pb:12: never called: Procedure Foo()", "main.pb:: never called: Procedure Foo()"},
      {"a/b.pbi:7: called before its definition without a Declare (first call at main.pb:3): "
       "add \"Declare X()\"",
       "a/b.pbi:: called before its definition without a Declare (first call at main.pb:): "
       "add \"Declare X()\""},
      {"c:1.pb:40: never called: Procedure Y(a = 1: 2)",
       "c:1.pb:: never called: Procedure Y(a = 1: 2)"},
      {"STR.pbi:9: module STR is declared twice (first at str.pbi:1)",
       "STR.pbi:: module STR is declared twice (first at str.pbi:)"},
      {"no line number here", "no line number here"},
  };
  for (const Case& c : cases) EXPECT_EQ(BaselineKey(c.line), c.key) << c.line;
}

TEST(Check, PathsAreRelativeAndNormalised) {
  struct Case {
    const char* path;
    const char* folder;
    const char* shown;
  } cases[] = {
      {"./src//main.pb", "/work", "src/main.pb"},
      {"/work/src/./a.pbi", "/work", "src/a.pbi"},
      {"/workshop/a.pbi", "/work", "/workshop/a.pbi"},
      {"/usr/share/pb//lib.pbi", "/work", "/usr/share/pb/lib.pbi"},
      {"../lib/x.pbi", "/work", "../lib/x.pbi"},
      {"a.pb", "", "a.pb"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPath(c.path, c.folder), c.shown) << c.path;
}

struct BatchRun {
  int status = -1;
  std::string out;
  std::string err;
};

BatchRun RunCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  BatchRun run;
  run.status = RunBatchCommandLine(args, out, err).value_or(-1);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Check, AWrittenBaselineHoldsExactlyThePrintedFindingsAndAcceptsThem) {
  ScratchFolder scratch;
  const std::string main = std::string(PBZ_TEST_DATA) + "/golden/reach_unreachable/main.pb";
  const std::string baseline = scratch.Path("accepted.txt");
  const BatchRun written = RunCommand({"--check", "--write-baseline", baseline, main});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_FALSE(written.out.empty());
  // The printed findings name the program's folder as seen from the current
  // one; the baseline relative to its own folder, after the version line.
  const fs::path folder = fs::path(main).parent_path();
  const std::string printed = CheckPath(folder.string(), fs::current_path().string());
  const std::string relative = folder.lexically_relative(scratch.Root()).string();
  ASSERT_EQ(relative.rfind("../", 0), 0u) << relative;
  EXPECT_EQ(ReadAll(baseline),
            "# pbzetrolin baseline 2\n" + ReplaceAll(written.out, printed + "/", relative + "/"));
  EXPECT_EQ(fs::directory_iterator(scratch.Root())->path().filename(), "accepted.txt");

  const BatchRun plain = RunCommand({"--check", main});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, written.out);

  const BatchRun accepted = RunCommand({"--check", "--baseline", baseline, main});
  EXPECT_EQ(accepted.status, 0) << accepted.out;
  EXPECT_EQ(accepted.out, "");

  // A baseline counts each entry once: a second copy of a finding is new.
  const std::string firstLine = written.out.substr(0, written.out.find('\n') + 1);
  scratch.Write("short.txt", written.out.substr(firstLine.size()));
  const BatchRun shorter = RunCommand({"--check", "--baseline", scratch.Path("short.txt"), main});
  EXPECT_EQ(shorter.status, 1);
  EXPECT_EQ(shorter.out, firstLine);

  const BatchRun unwritable =
      RunCommand({"--check", "--write-baseline", scratch.Path("no/such/folder/b.txt"), main});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot write baseline"), std::string::npos);
}

}  // namespace
}  // namespace pbz
