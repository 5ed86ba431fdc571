// The program model on CompilerIf: which code is compiled for the target,
// which may be, and which is not there at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/all_calls.h"
#include "graph/call_graph.h"
#include "model/conditions.h"
#include "model/declare_need.h"
#include "model/target.h"
#include "model_fixture.h"
#include "scan/procedures.h"

namespace pbz {
namespace {

// "Name yes" or "Name maybe" per procedure, in compile order.
std::vector<std::string> Procedures(const ProgramModel& model) {
  std::vector<std::string> out;
  for (const ModelSymbol& s : model.Symbols()) {
    if (s.Kind != SymbolKind::kProcedure) continue;
    // CompiledName turns IsCompiled into the "yes" or "maybe" that the expected lists use; the
    // empty expected lists show that procedures in known-dead code never reach this list.
    out.push_back(s.Name + " " + std::string(CompiledName(s.IsCompiled)));
  }
  return out;
}

// Builds a target for one OS, on x64 unless told otherwise, so a row varies only what it tests.
Target For(TargetOs os, TargetCpu cpu = TargetCpu::kX64) {
  Target t;
  t.Os = os;
  t.Cpu = cpu;
  return t;
}

// Each row writes its files to a fresh scratch folder, builds the model for its target and
// compares the yes/maybe list. A branch whose condition is known true gives "yes", one that cannot
// be decided gives "maybe", and a known-false branch leaves no procedure at all.
TEST(ProgramModelConditions, CompiledForTheTarget) {
  // An if/elseif/else chain on the OS constant, so exactly one branch survives for each of the
  // three targets.
  const std::string osChain =
      "CompilerIf #PB_Compiler_OS = #PB_OS_Windows\n  Procedure Win()\n  EndProcedure\n"
      "CompilerElseIf #PB_Compiler_OS = #PB_OS_Linux\n  Procedure Lin()\n  EndProcedure\n"
      "CompilerElse\n  Procedure Mac()\n  EndProcedure\nCompilerEndIf\n";
  // With the x64 default from For, the processor select picks P64; an ARM64 target matches no case
  // and falls to CompilerDefault.
  const std::string select =
      "CompilerSelect #PB_Compiler_Processor\n"
      "  CompilerCase #PB_Processor_x86\n    Procedure P86()\n    EndProcedure\n"
      "  CompilerCase #PB_Processor_x64\n    Procedure P64()\n    EndProcedure\n"
      "  CompilerDefault\n    Procedure Other()\n    EndProcedure\n"
      "CompilerEndSelect\n";
  // files holds name/text pairs; the first pair is the main file and the rest are reached only
  // through XIncludeFile.
  struct Case {
    const char* name;
    Files files;
    Target target;
    std::vector<std::string> want;
  } cases[] = {
      {"an OS chain on Linux", {{"main.pb", osChain}}, For(TargetOs::kLinux), {"Lin yes"}},
      {"an OS chain on Windows", {{"main.pb", osChain}}, For(TargetOs::kWindows), {"Win yes"}},
      {"an OS chain on macOS", {{"main.pb", osChain}}, For(TargetOs::kMacOs), {"Mac yes"}},
      {"CompilerSelect takes its case", {{"main.pb", select}}, For(TargetOs::kLinux), {"P64 yes"}},
      {"CompilerSelect falls to CompilerDefault",
       {{"main.pb", select}},
       For(TargetOs::kLinux, TargetCpu::kArm64),
       {"Other yes"}},
      {"nesting: an unknown version inside a known OS",
       {{"main.pb",
         "CompilerIf #PB_Compiler_OS = #PB_OS_Linux\n"
         "  CompilerIf #PB_Compiler_Version >= 600\n    Procedure New()\n    EndProcedure\n"
         "  CompilerElse\n    Procedure Old()\n    EndProcedure\n  CompilerEndIf\n"
         "CompilerElse\n  Procedure NotLinux()\n  EndProcedure\nCompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"New maybe", "Old maybe"}},
      {"a guard after a definition leaves the duplicate out",
       {{"main.pb",
         "Procedure Max(a, b)\nEndProcedure\n"
         "CompilerIf Defined(Max, #PB_Procedure) = 0\n  Procedure Max(a, b)\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"Max yes"}},
      {"a guard with nothing before it compiles its definition",
       {{"main.pb",
         "CompilerIf Not Defined(Max, #PB_Procedure)\n  Procedure Max(a, b)\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"Max yes"}},
      {"user constants and their expressions",
       {{"main.pb",
         "#Base = 1\n#Level = #Base + 2\n"
         "CompilerIf #Level = 3 And #Base\n  Procedure On()\n  EndProcedure\n"
         "CompilerElse\n  Procedure Off()\n  EndProcedure\nCompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"On yes"}},
      {"a constant defined in a dead branch does not exist",
       {{"main.pb",
         "CompilerIf #False\n  #Debugging = 1\nCompilerEndIf\n"
         "CompilerIf Defined(Debugging, #PB_Constant)\n  Procedure Dbg()\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {}},
      {"what an unreadable include may define is unknown: both branches count",
       {{"main.pb",
         "XIncludeFile \"missing.pbi\"\n"
         "CompilerIf Defined(FromMissing, #PB_Constant)\n  Procedure A()\n  EndProcedure\n"
         "CompilerElse\n  Procedure B()\n  EndProcedure\nCompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"A maybe", "B maybe"}},
      {"self-test sections: IsMainFile in the main file and in an include",
       {{"main.pb",
         "XIncludeFile \"lib.pbi\"\n"
         "CompilerIf #PB_Compiler_IsMainFile\n  Procedure MainTest()\n  EndProcedure\n"
         "CompilerEndIf\n"},
        {"lib.pbi",
         "Procedure Lib()\nEndProcedure\n"
         "CompilerIf #PB_Compiler_IsMainFile\n  Procedure LibTest()\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"Lib yes", "MainTest yes"}},
      {"an XIncludeFile first met in a dead branch is included by the later one",
       {{"main.pb",
         "CompilerIf #PB_Compiler_OS = #PB_OS_Windows\n  XIncludeFile \"x.pbi\"\nCompilerEndIf\n"
         "Procedure Before()\nEndProcedure\n"
         "XIncludeFile \"x.pbi\"\n"},
        {"x.pbi", "Procedure FromX()\nEndProcedure\n"}},
       For(TargetOs::kLinux),
       {"Before yes", "FromX yes"}},
      {"And, Or and Not with unknowns",
       {{"main.pb",
         "CompilerIf #PB_Compiler_OS = #PB_OS_Windows And #Unknown\n"
         "  Procedure FalseAndUnknown()\n  EndProcedure\nCompilerEndIf\n"
         "CompilerIf #PB_Compiler_OS = #PB_OS_Linux Or #Unknown\n"
         "  Procedure TrueOrUnknown()\n  EndProcedure\nCompilerEndIf\n"
         "CompilerIf Not #PB_Compiler_OS = #PB_OS_Windows\n"
         "  Procedure NotBindsLoosely()\n  EndProcedure\nCompilerEndIf\n"
         "CompilerIf #Unknown Or 0\n  Procedure UnknownOrFalse()\n  EndProcedure\nCompilerEndIf\n"
         "CompilerIf 1 + 2 * 3 = 7 And 1 << 2 | 1 = 5\n  Procedure Priorities()\n"
         "  EndProcedure\nCompilerEndIf\n"}},
       For(TargetOs::kLinux),
       {"TrueOrUnknown yes", "NotBindsLoosely yes", "UnknownOrFalse maybe", "Priorities yes"}},
      {"an unterminated CompilerIf ends with its file",
       {{"main.pb", "XIncludeFile \"open.pbi\"\nProcedure After()\nEndProcedure\n"},
        {"open.pbi", "CompilerIf #False\nProcedure Hidden()\nEndProcedure\n"}},
       For(TargetOs::kLinux),
       {"After yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    ModelOptions options;
    options.TargetSettings = c.target;
    // Write returns the path, and the main file's path is where CollectSources starts.
    const std::string main = scratch.Write(c.files.front().first, c.files.front().second);
    for (std::size_t k = 1; k < c.files.size(); ++k)
      scratch.Write(c.files[k].first, c.files[k].second);
    const SourceCollection collection = CollectSources(main, "/pb/");
    // The options keep the address of collection's includes, so collection has to stay alive until
    // BuildProgramModel has returned.
    options.Includes = &collection.Includes;
    RunToEnd control;
    // An empty optional means the build failed; ASSERT stops the test before the value is
    // dereferenced.
    const std::optional<ProgramModel> model = BuildProgramModel(collection.Set, control, options);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(Procedures(*model), c.want);
  }
}

TEST(ProgramModelConditions, CodeNotCompiledMakesNoCallsAndNoDeclares) {
  ScratchFolder scratch;
  const ProgramModel model =
      ModelOf(scratch, {{"main.pb",
                         "Procedure Max(a, b)\nEndProcedure\n"                     // 1-2
                         "Procedure Caller()\n  Max(1, 2)\nEndProcedure\n"         // 3-5
                         "CompilerIf Defined(Max, #PB_Procedure) = 0\n"            // 6
                         "  Procedure Max(a, b)\n  EndProcedure\nCompilerEndIf\n"  // 7-9
                         "CompilerIf #PB_Compiler_OS = #PB_OS_MacOS\n"             // 10
                         "  Procedure Early()\n    Later()\n  EndProcedure\n"      // 11-13
                         "  Procedure Later()\n  EndProcedure\nCompilerEndIf\n"    // 14-16
                         "Caller()\n"}});
  EXPECT_EQ(Describe(model), (std::vector<std::string>{"4 Caller call Max -> Max",
                                                       "17 main call Caller -> Caller"}));
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows rows;
  // Listing procedures fills the index that ListAllProcedureCalls reads, so it has to run first;
  // the rows themselves are thrown away.
  ListProcedures(model.Set(), rows, control, index);
  DeclareList declares;
  // Passing the model's decision means that calls found only in code that is not compiled ask for
  // no Declare.
  ListAllProcedureCalls(index, model.Set(), rows, control, declares, DeclareDecisionOf(model));
  EXPECT_TRUE(declares.empty());
  // Read by name, the page would ask for both.
  ListAllProcedureCalls(index, model.Set(), rows, control, declares);
  // declares is reused without being cleared; since the first call left it empty, both entries
  // come from this call alone.
  EXPECT_EQ(declares.size(), 2u);
}

// ApplyProjectTarget reads the project's format, options and constants into the target settings
// before the model is built.
TEST(ProgramModelConditions, ProjectsDecideExportsAndConstants) {
  // Builds a minimal project with one target that names main.pb and turns on the thread option,
  // with the format line and the constants block spliced in.
  const auto project = [](const std::string& format, const std::string& constants) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\" "
           "creator=\"PureBasic 6.10\">\n"
           "  <section name=\"targets\">\n"
           "    <target name=\"Default\" enabled=\"1\" default=\"1\">\n"
           "      <inputfile value=\"main.pb\"/>\n" +
           format + "      <options thread=\"1\"/>\n" + constants +
           "    </target>\n  </section>\n</project>\n";
  };
  // Each procedure probes one project setting: the export, the user constant #Pro and the thread
  // option.
  const std::string source =
      "ProcedureDLL Exported()\nEndProcedure\n"
      "CompilerIf #Pro\n  Procedure ProOnly()\n  EndProcedure\nCompilerEndIf\n"
      "CompilerIf #PB_Compiler_Thread\n  Procedure Threaded()\n  EndProcedure\nCompilerEndIf\n";
  struct Case {
    const char* name;
    std::string format;
    std::string constants;
    // The root kind that the call graph is expected to give Exported.
    RootKind exported;
    std::vector<std::string> want;
  } cases[] = {
      {"a shared library: exports are entry points",
       "      <format exe=\"dll\"/>\n",
       "      <constants>\n        <constant value=\"#Pro=1\" enable=\"1\"/>\n      </constants>\n",
       RootKind::kExported,
       {"Exported yes", "ProOnly yes", "Threaded yes"}},
      {"an executable: an export nobody calls is dead",
       "",
       "      <constants>\n        <constant value=\"#Pro=1\" enable=\"0\"/>\n      </constants>\n",
       RootKind::kNone,
       {"Exported yes", "ProOnly maybe", "Threaded yes"}},
  };
  // Threaded is "yes" in both rows because both projects set thread="1". ProOnly is "yes" only
  // where the #Pro constant is enabled, and "maybe" where the constant is listed with enable="0".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    scratch.Write("main.pb", source);
    const std::string pbp = scratch.Write("app.pbp", project(c.format, c.constants));
    ModelOptions options;
    ApplyProjectTarget(pbp, options.TargetSettings);
    RunToEnd control;
    const std::optional<ProgramModel> model =
        BuildProgramModel(CollectSources(scratch.Path("main.pb"), "/pb/").Set, control, options);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(Procedures(*model), c.want);
    const CallGraph graph = CallGraphOf(*model);
    // NodesNamed can return several nodes; Exported is defined once here, so front() is that one
    // node.
    EXPECT_EQ(graph.RootKindOf(graph.NodesNamed("Exported").front()), c.exported);
  }
  // Without a project nobody tells: exports stay roots.
  ScratchFolder scratch;
  // ModelOf applies no project, so nothing says whether the build is a library and the export
  // stays a root.
  const CallGraph graph = CallGraphOf(ModelOf(scratch, {{"main.pb", source}}));
  EXPECT_EQ(graph.RootKindOf(graph.NodesNamed("Exported").front()), RootKind::kExported);
}

// Truth reduces the evaluation to true, false or unknown. Whatever cannot be computed exactly (the
// compiler version, SizeOf, a string comparison, a broken expression, division by zero) must come
// out unknown rather than as a guess.
TEST(ProgramModelConditions, ExpressionsAreBoundedAndNeverGuess) {
  ConditionScope scope;
  // A default-constructed Target; the first two rows show it counts as Linux and 64-bit.
  const Target linux;
  // The scope keeps a pointer to linux, which lives until the end of the test.
  scope.TargetSettings = &linux;
  struct Case {
    std::string text;
    Tri want;
  } cases[] = {
      {"#PB_Compiler_OS = #PB_OS_Linux", Tri::kTrue},
      {"#PB_Compiler_64Bit And Not #PB_Compiler_32Bit", Tri::kTrue},
      {"#PB_Compiler_Version >= 600", Tri::kUnknown},
      {"SizeOf(Integer) = 8", Tri::kUnknown},
      {"\"a\" = \"a\"", Tri::kUnknown},
      {"(1 + ", Tri::kUnknown},
      {"1 / 0", Tri::kUnknown},
      {"Bool(2 > 1) = 1", Tri::kTrue},
      {std::string(100000, '(') + "1" + std::string(100000, ')'), Tri::kUnknown},
      {"1" + std::string(1 << 20, ' ') + "= 1", Tri::kTrue},
  };
  // The last two rows probe size: 100,000 nested brackets must end as unknown, and a mebibyte of
  // blanks between operands must still evaluate to true.
  for (const Case& c : cases) {
    // Only the first 60 characters go into a failure message, which keeps the huge rows readable.
    EXPECT_EQ(Truth(EvaluateCondition(c.text, scope)), c.want) << c.text.substr(0, 60);
  }
}

// Two extreme inputs must still build into a model: 10,000 nested CompilerIfs around one
// procedure, and 100,000 definitions of one name.
TEST(ProgramModelConditions, HostileShapes) {
  ScratchFolder scratch;
  {
    std::string text;
    // Every level's condition is true for the default Linux target, so Deep comes out as "yes" at
    // the bottom.
    for (int k = 0; k < 10000; ++k) text += "CompilerIf #PB_Compiler_OS = #PB_OS_Linux\n";
    text += "Procedure Deep()\nEndProcedure\n";
    for (int k = 0; k < 10000; ++k) text += "CompilerEndIf\n";
    EXPECT_EQ(Procedures(ModelOf(scratch, {{"nested.pb", text}})),
              (std::vector<std::string>{"Deep yes"}));
  }
  {
    std::string text;
    // The Defined guard has to find Max among 100,000 copies, and the single call on the last line
    // has to stay bounded.
    for (int k = 0; k < 100000; ++k) text += "Procedure Max()\nEndProcedure\n";
    text +=
        "CompilerIf Defined(Max, #PB_Procedure)\nProcedure Seen()\nEndProcedure\nCompilerEndIf\n";
    text += "Max()\n";
    const ProgramModel model = ModelOf(scratch, {{"many.pb", text}});
    // back() is the last procedure in compile order, which is Seen, defined after every Max.
    EXPECT_EQ(Procedures(model).back(), "Seen yes");
    const CallGraph graph = CallGraphOf(model);
    // The call fans out to its first alternatives only.
    EXPECT_EQ(graph.EdgesFrom(kMainCodeNode).second - graph.EdgesFrom(kMainCodeNode).first, 64);
  }
}

}  // namespace
}  // namespace pbz
