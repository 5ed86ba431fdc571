// The program model on constructs of real programs that misled it: guards
// around definitions, a macro standing in for a procedure in one branch,
// imports in modules, imports made in a DeclareModule block, a module
// declared twice, and when a call needs a Declare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "model/conditions.h"
#include "model/declare_need.h"
#include "model/program_model.h"
#include "model_fixture.h"

namespace pbz {
namespace {

// "NAME FILE:LINE" of each procedure that needs a Declare.
std::vector<std::string> NeedsOf(const ProgramModel& model) {
  // Each DeclareNeed names a symbol by its index into model.Symbols(). That procedure is shown
  // with the file part of its entry's path and its own line.
  std::vector<std::string> out;
  for (const DeclareNeed& need : DeclaresNeeded(model)) {
    const ModelSymbol& s = model.Symbols()[need.Symbol];
    out.push_back(s.DisplayName() + " " + std::string(FileNamePart(model.Set()[s.Entry].Path)) +
                  ":" + std::to_string(s.Line));
  }
  return out;
}

// "NAME FILE:LINE" of each procedure.
std::vector<std::string> ProceduresOf(const ProgramModel& model) {
  // Only procedure symbols are listed, so a macro of the same name, as in the compilerWrite cases,
  // never appears. The order is that of model.Symbols().
  std::vector<std::string> out;
  for (const ModelSymbol& s : model.Symbols()) {
    if (s.Kind != SymbolKind::kProcedure) continue;
    out.push_back(s.DisplayName() + " " + std::string(FileNamePart(model.Set()[s.Entry].Path)) +
                  ":" + std::to_string(s.Line));
  }
  return out;
}

// Builds the call graph, computes reachability and names every node from id 1 up that is not
// reachable; node 0 is never listed.
std::vector<std::string> UnreachableOf(const ProgramModel& model) {
  const CallGraph graph = CallGraphOf(model);
  const Reachability reach(graph);
  std::vector<std::string> dead;
  for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
    if (!reach.Reachable(n)) dead.push_back(graph.Nodes()[n].DisplayName());
  }
  return dead;
}

// "NAME FILE:LINE first FILE:LINE" of each second DeclareModule block.
std::vector<std::string> DuplicatesOf(const ProgramModel& model) {
  // Each DuplicateModule gives where the second block stands and where the first one was, both
  // shown with file parts only.
  std::vector<std::string> out;
  for (const DuplicateModule& d : model.DuplicateModules()) {
    out.push_back(d.Name + " " + std::string(FileNamePart(model.Set()[d.Entry].Path)) + ":" +
                  std::to_string(d.Line) + " first " +
                  std::string(FileNamePart(model.Set()[d.FirstEntry].Path)) + ":" +
                  std::to_string(d.FirstLine));
  }
  return out;
}

// A guarded helper, as the PureBasic IDE's own source defines Max three
// times after including a file its build generates.
const char* const kGuardedMax =
    "CompilerIf Defined(Max, #PB_Procedure) = 0\n"  // 1
    "  Procedure Max(a, b)\n"                       // 2
    "  EndProcedure\n"                              // 3
    "CompilerEndIf\n";                              // 4

// What one program must yield: its Describe lines, its procedures, the procedures that need a
// Declare and the unreachable ones, all under the given target.
struct Case {
  const char* name;
  Files files;
  std::vector<std::string> references;
  std::vector<std::string> procedures;
  std::vector<std::string> needs;
  std::vector<std::string> unreachable;
  // Cases that name no target use a default-constructed Target; windows, debugger and release each
  // set one field of it.
  Target target = {};
};

TEST(ProgramModelRealPrograms, ConstructsOfRealPrograms) {
  Target windows;
  windows.Os = TargetOs::kWindows;
  Target debugger;
  debugger.Debugger = true;
  Target release;
  release.Debugger = false;
  const std::string compilerWrite =
      "CompilerIf #PB_Compiler_Debugger\n"     // 1
      "  Procedure CompilerWrite(t.s)\n"       // 2
      "  EndProcedure\n"                       // 3
      "CompilerElse\n"                         // 4
      "  Macro CompilerWrite(t) : EndMacro\n"  // 5
      "CompilerEndIf\n"                        // 6
      "Procedure Run()\n"                      // 7
      "  CompilerWrite(\"x\")\n"               // 8
      "EndProcedure\n"                         // 9
      "Run()\n";                               // 10
  // Module STR with one public procedure, Trim2. Its chain Trim2 -> Use -> Helper binds only
  // through the module's private names. The duplicate cases include this text under two file
  // names.
  const std::string strFile =
      "DeclareModule STR\n"       // 1
      "  Declare Trim2(s.s)\n"    // 2
      "EndDeclareModule\n"        // 3
      "Module STR\n"              // 4
      "  Procedure Helper()\n"    // 5
      "  EndProcedure\n"          // 6
      "  Procedure Use()\n"       // 7
      "    Helper()\n"            // 8
      "  EndProcedure\n"          // 9
      "  Procedure Trim2(s.s)\n"  // 10
      "    Use()\n"               // 11
      "  EndProcedure\n"          // 12
      "EndModule\n";              // 13
  Case cases[] = {
      // --- When a call needs a Declare.
      {"a call after the first of two alternative definitions needs none",
       {{"main.pb",
         "CompilerIf #PB_Compiler_Thread\n"  // 1: not known for a .pb file
         "  Procedure Pick()\n  EndProcedure\n"
         "CompilerEndIf\n"
         "Pick()\n"  // 5
         "CompilerIf #PB_Compiler_Thread = 0\n"
         "  Procedure Pick()\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       {"5 main call Pick -> Pick, Pick"},
       {"Pick main.pb:2", "Pick main.pb:7"},
       {},
       {}},
      {"a call before every alternative needs a Declare of each",
       {{"main.pb",
         "Pick()\n"
         "CompilerIf #PB_Compiler_Thread\n"
         "  Procedure Pick()\n  EndProcedure\n"
         "CompilerElse\n"
         "  Procedure Pick()\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       {"1 main call Pick -> Pick, Pick"},
       {"Pick main.pb:3", "Pick main.pb:6"},
       {"Pick main.pb:3", "Pick main.pb:6"},
       {}},
      {"a Declare of one alternative before the call is enough",
       {{"main.pb",
         "Declare Pick()\n"
         "Pick()\n"
         "CompilerIf #PB_Compiler_Thread\n"
         "  Procedure Pick()\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       {"2 main call Pick -> Pick"},
       {"Pick main.pb:4"},
       {},
       {}},
      // --- Guards.
      {"a guard after an unread include defines its item once",
       {{"main.pb",
         "XIncludeFile \"generated.pbi\"\n"  // 1: absent, as a build's output may be
         "XIncludeFile \"a.pbi\"\n"
         "x = Max(1, 2)\n"  // 3
         "XIncludeFile \"b.pbi\"\n"
         "XIncludeFile \"c.pbi\"\n"},
        {"a.pbi", kGuardedMax},
        {"b.pbi", std::string(kGuardedMax) + "y = Max(3, 4)\n"},
        {"c.pbi", std::string("CompilerIf Not Defined(Max, #PB_Procedure)\n") +
                      "  Procedure Max(a, b)\n  EndProcedure\nCompilerEndIf\n"}},
       {"3 main call Max -> Max", "5 main call Max -> Max"},
       {"Max a.pbi:2"},
       {},
       {}},
      {"a guard whose block defines the item only under a further condition proves nothing",
       {{"main.pb",
         "XIncludeFile \"generated.pbi\"\n"
         "CompilerIf Defined(Max, #PB_Procedure) = 0\n"
         "  CompilerIf #PB_Compiler_Thread\n"
         "    Procedure Max(a, b)\n    EndProcedure\n"
         "  CompilerEndIf\n"
         "CompilerEndIf\n"
         "Max(1, 2)\n"  // 8
         "CompilerIf Not Defined(Max, #PB_Procedure)\n"
         "  Procedure Max(a, b)\n  EndProcedure\n"
         "CompilerEndIf\n"}},
       {"8 main call Max -> Max, Max"},
       {"Max main.pb:4", "Max main.pb:10"},
       {},
       {}},
      {"a guard that tests another kind or name proves nothing of this one",
       {{"main.pb",
         "XIncludeFile \"generated.pbi\"\n"
         "CompilerIf Not Defined(Max, #PB_Structure)\n"
         "  Procedure Max(a, b)\n  EndProcedure\n"
         "CompilerEndIf\n"
         "CompilerIf Not Defined(Max, #PB_Procedure)\n"
         "  Procedure Max(a, b)\n  EndProcedure\n"
         "CompilerEndIf\n"
         "Max(1, 2)\n"}},
       {"10 main call Max -> Max, Max"},
       {"Max main.pb:3", "Max main.pb:7"},
       {},
       {}},
      // --- A macro in one branch, a procedure in the other.
      {"with the debugger unknown a use is a macro use and a call",
       {{"main.pb", compilerWrite}},
       {"8 Run call CompilerWrite -> CompilerWrite", "10 main call Run -> Run"},
       {"CompilerWrite main.pb:2", "Run main.pb:7"},
       {},
       {}},
      {"with the debugger off only the macro is compiled",
       {{"main.pb", compilerWrite}},
       {"10 main call Run -> Run"},
       {"Run main.pb:7"},
       {},
       {},
       release},
      {"with the debugger on only the procedure is compiled",
       {{"main.pb", compilerWrite}},
       {"8 Run call CompilerWrite -> CompilerWrite", "10 main call Run -> Run"},
       {"CompilerWrite main.pb:2", "Run main.pb:7"},
       {},
       {},
       debugger},
      {"the macro first, the procedure in the other branch",
       {{"main.pb",
         "CompilerIf #PB_Compiler_Debugger = 0\n"
         "  Macro Trace(t) : EndMacro\n"
         "CompilerElse\n"
         "  Procedure Trace(t.s)\n  EndProcedure\n"
         "CompilerEndIf\n"
         "Trace(\"x\")\n"}},
       {"7 main call Trace -> Trace"},
       {"Trace main.pb:4"},
       {},
       {}},
      {"a macro that may not be compiled and a module naming no such procedure",
       {{"main.pb",
         "DeclareModule M\n"
         "  CompilerIf #PB_Compiler_Debugger\n"
         "    Macro Trace(t) : EndMacro\n"
         "  CompilerEndIf\n"
         "EndDeclareModule\n"
         "Module M\nEndModule\n"
         "Procedure Trace(t.s)\nEndProcedure\n"
         "M::Trace(\"x\")\n"
         "Trace(\"y\")\n"}},
       {"11 main call Trace -> Trace"},
       {"Trace main.pb:8"},
       {},
       {}},
      // --- Imports in a DeclareModule block.
      {"the functions and variables a module imports are its public items",
       {{"main.pb",
         "DeclareModule ZLIB\n"
         "  ImportC \"zlib.lib\"\n"
         "    inflateInit2_(strm, windowBits, version, size) As \"inflateInit2_\"\n"
         "    zlibVersion.l()\n"
         "    z_errmsg.l\n"
         "  EndImport\n"
         "EndDeclareModule\n"
         "Module ZLIB\nEndModule\n"
         "Procedure inflateInit2_(x)\nEndProcedure\n"  // 10: elsewhere, same name
         "ZLIB::inflateInit2_(1, 2, 3, 4)\n"
         "ZLIB::zlibVersion()\n"
         "ZLIB::Missing()\n"}},
       {"14 main call ZLIB::Missing -> unresolved"},
       {"inflateInit2_ main.pb:10"},
       {},
       {"inflateInit2_"}},
      // --- UseModule in a DeclareModule block.
      {"an import of a DeclareModule block holds in its Module block",
       {{"main.pb",
         "DeclareModule Julia\n  Declare Eval(s.s)\nEndDeclareModule\n"
         "Module Julia\n  Procedure Eval(s.s)\n  EndProcedure\nEndModule\n"
         "DeclareModule Julia_API\n  UseModule Julia\n  Declare Run()\nEndDeclareModule\n"
         "Module Julia_API\n  Procedure Run()\n    Eval(\"1\")\n  EndProcedure\nEndModule\n"
         "DeclareModule Other\n  Declare Go()\nEndDeclareModule\n"
         "Module Other\n  Procedure Go()\n    Eval(\"2\")\n  EndProcedure\nEndModule\n"
         "Eval(\"3\")\n"
         "Julia_API::Run() : Other::Go()\n"}},
       {"14 Julia_API::Run call Eval -> Julia::Eval", "22 Other::Go call Eval -> unresolved",
        "25 main call Eval -> unresolved", "26 main call Julia_API::Run -> Julia_API::Run",
        "26 main call Other::Go -> Other::Go"},
       {"Julia::Eval main.pb:5", "Julia_API::Run main.pb:13", "Other::Go main.pb:21"},
       {},
       {}},
      {"an import ended in the DeclareModule block does not hold in the Module block",
       {{"main.pb",
         "DeclareModule Julia\n  Declare Eval(s.s)\nEndDeclareModule\n"
         "Module Julia\n  Procedure Eval(s.s)\n  EndProcedure\nEndModule\n"
         "DeclareModule API\n  UseModule Julia\n  Declare Run()\n  UnuseModule Julia\n"
         "EndDeclareModule\n"
         "Module API\n  Procedure Run()\n    Eval(\"1\")\n  EndProcedure\nEndModule\n"
         "API::Run()\n"}},
       {"15 API::Run call Eval -> unresolved", "18 main call API::Run -> API::Run"},
       {"Julia::Eval main.pb:5", "API::Run main.pb:14"},
       {},
       {"Julia::Eval"}},
      // --- A module declared twice by two files whose names differ in case.
      {"on Linux both files count and each call binds in its own file",
       {{"main.pb", "XIncludeFile \"str.pbi\"\nXIncludeFile \"STR.pbi\"\nSTR::Trim2(\"x\")\n"},
        {"str.pbi", strFile},
        {"STR.pbi", strFile}},
       {"8 STR::Use call Helper -> STR::Helper", "11 STR::Trim2 call Use -> STR::Use",
        "8 STR::Use call Helper -> STR::Helper", "11 STR::Trim2 call Use -> STR::Use",
        "3 main call STR::Trim2 -> STR::Trim2, STR::Trim2"},
       {"STR::Helper str.pbi:5", "STR::Use str.pbi:7", "STR::Trim2 str.pbi:10",
        "STR::Helper STR.pbi:5", "STR::Use STR.pbi:7", "STR::Trim2 STR.pbi:10"},
       {},
       {}},
      {"for Windows the two names are one file, read once",
       {{"main.pb", "XIncludeFile \"str.pbi\"\nXIncludeFile \"STR.pbi\"\nSTR::Trim2(\"x\")\n"},
        {"str.pbi", strFile},
        {"STR.pbi", strFile}},
       {"8 STR::Use call Helper -> STR::Helper", "11 STR::Trim2 call Use -> STR::Use",
        "3 main call STR::Trim2 -> STR::Trim2"},
       {"STR::Helper str.pbi:5", "STR::Use str.pbi:7", "STR::Trim2 str.pbi:10"},
       {},
       {},
       windows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    ModelOptions options;
    options.TargetSettings = c.target;
    // Each case's target goes in through the options. In the two STR cases, the default target
    // reads str.pbi and STR.pbi as two files, so every STR site and procedure appears twice and
    // STR::Trim2 has two targets. The windows target reads one file and gives each once.
    const ProgramModel model = ModelOf(scratch, c.files, options);
    EXPECT_EQ(Describe(model), c.references);
    EXPECT_EQ(ProceduresOf(model), c.procedures);
    EXPECT_EQ(NeedsOf(model), c.needs);
    EXPECT_EQ(UnreachableOf(model), c.unreachable);
  }
}

// Only a second, distinct declaration is reported, placed against the first. Two files declaring
// STR report STR.pbi against str.pbi. One file included twice, or the two branches of an undecided
// CompilerIf, report nothing.
TEST(ProgramModelRealPrograms, AModuleDeclaredTwiceIsReportedOnce) {
  const std::string decl = "DeclareModule STR\nEndDeclareModule\nModule STR\nEndModule\n";
  struct Twice {
    const char* name;
    Files files;
    std::vector<std::string> want;
  } cases[] = {
      {"two files on Linux",
       {{"main.pb", "XIncludeFile \"str.pbi\"\nXIncludeFile \"STR.pbi\"\n"},
        {"str.pbi", decl},
        {"STR.pbi", decl}},
       {"STR STR.pbi:1 first str.pbi:1"}},
      {"one file included twice declares nothing new",
       {{"main.pb", "IncludeFile \"str.pbi\"\nIncludeFile \"str.pbi\"\n"}, {"str.pbi", decl}},
       {}},
      {"alternatives of an undecided CompilerIf are no duplicate",
       {{"main.pb",
         "CompilerIf #PB_Compiler_Thread\n  XIncludeFile \"a.pbi\"\nCompilerElse\n"
         "  XIncludeFile \"b.pbi\"\nCompilerEndIf\n"},
        {"a.pbi", decl},
        {"b.pbi", decl}},
       {}},
      {"twice in the main file", {{"main.pb", decl + decl}}, {"STR main.pb:5 first main.pb:1"}},
  };
  for (const Twice& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    EXPECT_EQ(DuplicatesOf(ModelOf(scratch, c.files)), c.want);
  }
}

// NotDefinedGuard accepts a condition only when it tests that an item is not defined: "= 0", "Not"
// or "= #False", parenthesized or not, in any letter case. The name comes back without # and $, so
// "#Size$" gives Size. A positive test, "= 1", a conjunction, the macro kind, a missing kind, a
// cut-off call and an empty text give no guard.
TEST(ProgramModelRealPrograms, NotDefinedGuards) {
  // A condition, whether a guard is expected, and the name and kind it must give. Rejected rows
  // hold an empty name and kUnknown, which are never compared.
  struct Guard {
    const char* condition;
    bool guard;
    const char* name;
    ItemKind kind;
  } cases[] = {
      {"Defined(Max, #PB_Procedure) = 0", true, "Max", ItemKind::kProcedure},
      {"Not Defined(Max, #PB_Procedure)", true, "Max", ItemKind::kProcedure},
      {"defined(#Size$, #pb_constant) = #False", true, "Size", ItemKind::kConstant},
      {"(Not Defined(Point, #PB_Structure))", true, "Point", ItemKind::kStructure},
      {"Defined(Max, #PB_Procedure)", false, "", ItemKind::kUnknown},
      {"Defined(Max, #PB_Procedure) = 1", false, "", ItemKind::kUnknown},
      {"Not Defined(Max, #PB_Procedure) And #PB_Compiler_Thread", false, "", ItemKind::kUnknown},
      {"Not Defined(Max, #PB_Macro)", false, "", ItemKind::kUnknown},
      {"Not Defined(Max)", false, "", ItemKind::kUnknown},
      {"Not Defined(", false, "", ItemKind::kUnknown},
      {"", false, "", ItemKind::kUnknown},
  };
  for (const Guard& c : cases) {
    SCOPED_TRACE(c.condition);
    const std::optional<DefinedGuard> guard = NotDefinedGuard(c.condition);
    // ASSERT ends the test on a wrong answer, and the continue skips the field checks for rejected
    // rows. So Name and Kind are only read from a guard that exists.
    ASSERT_EQ(guard.has_value(), c.guard);
    if (!guard) continue;
    EXPECT_EQ(guard->Name, c.name);
    EXPECT_EQ(guard->Kind, c.kind);
  }
}

}  // namespace
}  // namespace pbz
