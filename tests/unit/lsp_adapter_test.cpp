// The language server's adapter over the program model: its missing-Declare
// findings held against the "All Proc-Calls" listing that --check takes
// them from (which asks the model too), and its unreachable findings held
// against the whole call graph's, on the example, every golden program and
// generated ones; and unsaved text reaching the answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "calls/all_calls.h"
#include "core/row.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "lsp/analysis.h"
#include "lsp/uri.h"
#include "model/declare_need.h"
#include "model/program_model.h"
#include "model/target.h"
#include "scan/procedures.h"
#include "scan/project_file.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz::lsp {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHome = "/nonexistent-purebasic-home/";

// (first call's file, its line, the declaration to add)
using Missing = std::set<std::tuple<std::string, std::int64_t, std::string>>;

Missing FromListing(const std::string& main) {
  const SourceSet set = CollectSources(main, kHome).Set;
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows rows;
  ListProcedures(SourceSet(set), rows, control, index);
  DeclareList declares;
  SourceSet copy = set;
  const std::optional<ProgramModel> model = BuildProgramModel(copy, control);
  ListAllProcedureCalls(index, set, rows, control, declares,
                        model ? DeclareDecisionOf(*model) : DeclareDecision());
  Missing missing;
  for (const DeclareEntry& d : declares) {
    missing.emplace(CanonicalPath(set[d.FirstCallEntry].Path), d.FirstCallLine,
                    DeclarationOf(d.DefinitionLine));
  }
  return missing;
}

std::optional<ProgramSnapshot> SnapshotOf(const std::string& main,
                                          std::map<std::string, std::string> overrides = {}) {
  AnalysisInput input;
  input.MainFile = main;
  input.PureBasicHome = kHome;
  input.Overrides = std::move(overrides);
  RunToEnd control;
  return BuildProgramSnapshot(input, control);
}

Missing FromSnapshot(const std::string& main) {
  Missing missing;
  auto snapshot = SnapshotOf(main);
  EXPECT_TRUE(snapshot);
  if (!snapshot) return missing;
  // Missing Declares are worded (and given their fix) file by file.
  LspAnalysis analysis(std::move(*snapshot));
  for (const std::string& path : analysis.Snapshot().Files) {
    for (const AnalysisFinding* f : analysis.Findings(path)) {
      if (f->Kind != FindingKind::kMissingDeclare || !f->Fix) continue;
      std::string_view declaration = f->Fix->Text;
      declaration = TrimLeadingBlanks(declaration.substr(0, declaration.find('\n')));
      missing.emplace(f->Path, f->Line, std::string(declaration));
    }
  }
  return missing;
}

// The example, every golden program, and two generated ones (in scratch).
std::vector<std::string> ProgramsToCompare(const ScratchFolder& scratch) {
  const fs::path data(PBZ_TEST_DATA);
  std::vector<std::string> mains = {(data / "../examples/main.pb").string()};
  for (const auto& item : fs::directory_iterator(data / "golden")) {
    if (!item.is_directory() || fs::exists(item.path() / "setup.sh")) continue;
    std::ifstream argsFile(item.path() / "args");
    std::string last;
    for (std::string line; std::getline(argsFile, line);) last = line;
    if (!last.empty() && fs::is_regular_file(item.path() / last)) {
      mains.push_back((item.path() / last).string());
    }
  }
  if (std::system("python3 --version > /dev/null 2>&1") == 0) {
    const std::string generator = (data / "../bench/gen_corpus.py").string();
    for (int seed : {1, 2}) {
      const std::string out = scratch.Path("corpus" + std::to_string(seed));
      const std::string command = "python3 '" + generator + "' --scale 0.05 --seed " +
                                  std::to_string(seed) + " --out '" + out + "' > /dev/null";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      mains.push_back(out + "/main.pb");
    }
  }
  return mains;
}

TEST(LspAdapter, MissingDeclaresAsTheAllCallsListingFindsThem) {
  ScratchFolder scratch;
  std::size_t found = 0;
  for (const std::string& main : ProgramsToCompare(scratch)) {
    const Missing expected = FromListing(main);
    EXPECT_EQ(FromSnapshot(main), expected) << main;
    found += expected.size();
  }
  EXPECT_GT(found, 3u) << "the programs hold missing Declares to compare";
}

// (definition's file, its line, why it is unreachable)
using Unreachable = std::set<std::tuple<std::string, std::int64_t, std::string>>;

// The server's findings come from a graph made only for reachability: they
// must be those of the whole graph that --list unreachable and --check use.
TEST(LspAdapter, UnreachableAsTheWholeCallGraphFindsThem) {
  ScratchFolder scratch;
  std::size_t found = 0;
  for (const std::string& main : ProgramsToCompare(scratch)) {
    std::string source = main;
    ModelOptions options;
    if (const auto project = ProjectMainSource(main)) {
      ApplyProjectTarget(main, options.TargetSettings);
      source = *project;
    }
    SourceSet set = CollectSources(source, kHome).Set;
    RunToEnd control;
    const std::optional<ProgramModel> model = BuildProgramModel(set, control, options);
    ASSERT_TRUE(model) << main;
    const CallGraph graph = CallGraphOf(*model);
    const Reachability reach(graph);
    Unreachable expected;
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      if (reach.Reachable(n)) continue;
      expected.emplace(CanonicalPath(graph.Nodes()[n].Path), graph.Nodes()[n].Line,
                       UnreachableReason(graph, reach, n));
    }
    const auto snapshot = SnapshotOf(main);
    ASSERT_TRUE(snapshot) << main;
    Unreachable actual;
    for (const AnalysisFinding& f : snapshot->Findings) {
      if (f.Kind != FindingKind::kUnreachable) continue;
      const std::size_t colon = f.Message.find(" is unreachable: ");
      actual.emplace(f.Path, f.Line,
                     colon == std::string::npos ? f.Message : f.Message.substr(colon + 17));
    }
    EXPECT_EQ(actual, expected) << main;
    found += expected.size();
  }
  EXPECT_GT(found, 3u) << "the programs hold unreachable procedures to compare";
}

// Sites in a file after the first: each finding and reference names the
// file it stands in, and quotes the name as written.
TEST(LspAdapter, UnresolvedAndAmbiguousSitesAreFoundWhereTheyStand) {
  ScratchFolder scratch;
  const std::string main = CanonicalPath(
      scratch.Write("main.pb", "XIncludeFile \"lib.pbi\"\nXIncludeFile \"use.pbi\"\n"));
  scratch.Write("lib.pbi",
                "DeclareModule A\n  Declare Count()\nEndDeclareModule\n"
                "Module A\n  Procedure Count()\n  EndProcedure\nEndModule\n"
                "DeclareModule B\n  Declare Count()\nEndDeclareModule\n"
                "Module B\n  Procedure Count()\n  EndProcedure\nEndModule\n");
  const std::string use = CanonicalPath(
      scratch.Write("use.pbi", "UseModule A\nUseModule B\ncount()\nA::Nope()\nA::Count()\n"));
  const auto snapshot = SnapshotOf(main);
  ASSERT_TRUE(snapshot);
  std::vector<std::tuple<FindingKind, std::string, std::int64_t, std::string>> sites;
  for (const AnalysisFinding& f : snapshot->Findings) {
    if (f.Kind == FindingKind::kAmbiguous || f.Kind == FindingKind::kUnresolved) {
      sites.emplace_back(f.Kind, f.Path, f.Line, f.Message);
    }
  }
  const decltype(sites) expected = {
      {FindingKind::kAmbiguous, use, 3,
       "count is ambiguous: A::Count (lib.pbi:5), B::Count (lib.pbi:12)"},
      {FindingKind::kUnresolved, use, 4, "A::Nope is not resolved: no such procedure in module A"},
  };
  EXPECT_EQ(sites, expected);
  std::vector<std::pair<std::string, std::int64_t>> calls;
  for (const AnalysisReference& r : snapshot->References) {
    if (r.Kind == ReferenceKind::kCall) calls.emplace_back(snapshot->PathOf(r), r.Line);
  }
  const decltype(calls) expectedCalls = {{use, 3}, {use, 4}, {use, 5}};
  EXPECT_EQ(calls, expectedCalls);
}

// A second DeclareModule of one module is reported where it stands, worded
// as --check words it, with the first one's place.
TEST(LspAdapter, AModuleDeclaredTwiceIsReportedOnTheSecondDeclaration) {
  ScratchFolder scratch;
  const std::string block = "DeclareModule STR\nEndDeclareModule\nModule STR\nEndModule\n";
  const std::string main = CanonicalPath(
      scratch.Write("main.pb", "XIncludeFile \"str.pbi\"\nXIncludeFile \"STR.pbi\"\n"));
  scratch.Write("str.pbi", block);
  const std::string second = CanonicalPath(scratch.Write("STR.pbi", "\n" + block));
  const auto snapshot = SnapshotOf(main);
  ASSERT_TRUE(snapshot);
  std::vector<std::tuple<std::string, std::int64_t, std::size_t, std::size_t, std::string>> found;
  for (const AnalysisFinding& f : snapshot->Findings) {
    if (f.Kind == FindingKind::kDuplicateModule) {
      found.emplace_back(f.Path, f.Line, f.Where.Begin, f.Where.End, f.Message);
    }
  }
  const decltype(found) expected = {
      {second, 2, 14, 17, "module STR is declared twice (first at str.pbi:1)"}};
  EXPECT_EQ(found, expected);
}

TEST(LspAdapter, UnsavedTextIsAnalysed) {
  ScratchFolder scratch;
  const std::string main = CanonicalPath(scratch.Write(
      "main.pb", "XIncludeFile \"lib.pbi\"\nProcedure Used()\nEndProcedure\nUsed()\n"));
  const std::string lib =
      CanonicalPath(scratch.Write("lib.pbi", "Procedure Helper()\nEndProcedure\n"));
  const auto calls = [](const ProgramSnapshot& s, const std::string& name) {
    int n = 0;
    for (const AnalysisReference& r : s.References) {
      if (r.Kind == ReferenceKind::kCall && r.Result == Outcome::kResolved &&
          s.Symbols[r.Targets[0]].Name == name) {
        ++n;
      }
    }
    return n;
  };
  const auto disk = SnapshotOf(main);
  ASSERT_TRUE(disk);
  EXPECT_EQ(calls(*disk, "Helper"), 0);
  // The unsaved main file calls Helper twice, on one line; the unsaved
  // library renames nothing but moves Helper down a line.
  const auto unsaved = SnapshotOf(main, {{main, "XIncludeFile \"lib.pbi\"\nHelper() : Helper()\n"},
                                         {lib, "\nProcedure Helper()\nEndProcedure\n"}});
  ASSERT_TRUE(unsaved);
  EXPECT_EQ(calls(*unsaved, "Helper"), 2);
  EXPECT_EQ(calls(*unsaved, "Used"), 0);
  const LspAnalysis analysis(std::move(*unsaved));
  const std::vector<SymbolId> at = analysis.SymbolsAt(main, 2, 13);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(analysis.Symbol(at[0]).Line, 2);  // the unsaved library's line
  EXPECT_EQ(analysis.Symbol(at[0]).Path, lib);
  // Nothing was written next to the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Root()), fs::directory_iterator()), 2);
}

// The main code item of a file ends on its last line, as the editor counts
// lines: a line end at the very end opens no line, a byte-order mark is no
// character, and CR LF, a lone CR and NUL each end one line.
TEST(LspAdapter, MainCodeEndsOnTheFilesLastLine) {
  using namespace std::string_literals;
  const std::pair<std::string, std::int64_t> cases[] = {
      {"a\nb\n"s, 2},
      {"a\nb"s, 2},
      {"a\n\n"s, 2},
      {"\xEF\xBB\xBF"
       "a\nb\n"s,
       2},
      {"a\r\nb\r\n"s, 2},
      {"a\rb\rc"s, 3},
      {"a\nb\0c\n"s, 3},
      {""s, 1},
      {"\xEF\xBB\xBF"s, 1},
      {"\n\n\n"s, 3},
  };
  ScratchFolder scratch;
  const std::string main = CanonicalPath(
      scratch.Write("main.pb", "XIncludeFile \"lib.pbi\"\nXIncludeFile \"data.bin\"\n"));
  const std::string lib = CanonicalPath(scratch.Write("lib.pbi", "\n"));
  // Binary data is no source the model reads, and still a file of the
  // program with a main code of its own.
  const std::string data = CanonicalPath(scratch.Write("data.bin", "\x01\0\0\n\x02\n\n\xFF"s));
  const auto endOf = [](const ProgramSnapshot& snapshot, const std::string& path) {
    std::int64_t end = 0;
    for (const AnalysisSymbol& s : snapshot.Symbols) {
      if (s.Kind == SymbolKind::kMainCode && s.Path == path) end = s.EndLine;
    }
    return end;
  };
  for (const auto& [text, endLine] : cases) {
    // The second build takes the file's model from the first one's cache.
    AnalysisInput input;
    input.MainFile = main;
    input.PureBasicHome = kHome;
    input.Overrides = {{lib, text}};
    input.Cache = NewAnalysisCache();
    for (int build = 0; build < 2; ++build) {
      RunToEnd control;
      const auto snapshot = BuildProgramSnapshot(input, control);
      ASSERT_TRUE(snapshot);
      EXPECT_EQ(endOf(*snapshot, lib), endLine) << "text: " << ToDisplay(text);
      EXPECT_EQ(endOf(*snapshot, main), 2);
      EXPECT_EQ(endOf(*snapshot, data), 6);
    }
  }
}

}  // namespace
}  // namespace pbz::lsp
