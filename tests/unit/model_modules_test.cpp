// The program model on modules: which procedure each call and address
// resolves to, and which sites it cannot pin down.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/scan_control.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "model/program_model.h"
#include "model_fixture.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

const char* const kTwoModules =
    "DeclareModule Bit\n"     // 1
    "  Declare Count(x)\n"    // 2
    "EndDeclareModule\n"      // 3
    "Module Bit\n"            // 4
    "  Procedure Count(x)\n"  // 5
    "  EndProcedure\n"        // 6
    "EndModule\n"             // 7
    "DeclareModule Other\n"   // 8
    "  Declare Count(x)\n"    // 9
    "EndDeclareModule\n"      // 10
    "Module Other\n"          // 11
    "  Procedure Count(x)\n"  // 12
    "  EndProcedure\n"        // 13
    "EndModule\n";            // 14

// Each case writes its files, builds the model with default options and compares Describe's lines.
// The expectations show each line as "LINE CALLER kind NAME -> TARGET". TARGET is the bound
// procedure, "unresolved", or "ambiguous:" followed by every candidate.
TEST(ProgramModelModules, ResolvesEachSiteInItsScope) {
  // One scenario: a label for the trace, the files to write by name, and the expected sites in
  // order. An empty want means the program must yield no site at all.
  struct Case {
    const char* name;
    Files files;
    // Line numbers count within the file that holds the site. In the private-and-qualified case,
    // kTwoModules takes 14 lines and seven more reach "Inner() : Bit::Count(1)", so both sites
    // read 22. In the included-body case, Step's call reads 2, its line in body.pbi.
    // "@Bit::Count()" gives an address and a call on one line, while "@Other::Count" gives only an
    // address.
    std::vector<std::string> want;
  } cases[] = {
      {"qualified calls into two modules with the same name",
       {{"main.pb", std::string(kTwoModules) + "Bit::Count(1)\nOther::Count(2)\n"}},
       {"15 main call Bit::Count -> Bit::Count", "16 main call Other::Count -> Other::Count"}},
      {"unqualified without an import resolves nowhere",
       {{"main.pb", std::string(kTwoModules) + "Count(1)\n"}},
       {"15 main call Count -> unresolved"}},
      {"UseModule makes the public item visible from its line on",
       {{"main.pb", std::string(kTwoModules) + "Count(0)\nUseModule Bit\nCount(1)\n"}},
       {"15 main call Count -> unresolved", "17 main call Count -> Bit::Count"}},
      {"UnuseModule ends the import",
       {{"main.pb",
         std::string(kTwoModules) + "UseModule Bit\nCount(1)\nUnuseModule Bit\nCount(2)\n"}},
       {"16 main call Count -> Bit::Count", "18 main call Count -> unresolved"}},
      {"two imports offering one name are ambiguous",
       {{"main.pb", std::string(kTwoModules) + "UseModule Bit\nUseModule Other\nCount(1)\n"}},
       {"17 main call Count -> ambiguous: Bit::Count, Other::Count"}},
      {"an import against a main-code item is ambiguous",
       {{"main.pb",
         std::string(kTwoModules) + "Procedure Count(x)\nEndProcedure\nUseModule Bit\nCount(1)\n"}},
       {"18 main call Count -> ambiguous: Bit::Count, Count"}},
      {"a main-code procedure is invisible inside a module",
       {{"main.pb",
         "Procedure Helper()\nEndProcedure\n"
         "DeclareModule M\n  Declare Run()\nEndDeclareModule\n"
         "Module M\n  Procedure Run()\n    Helper()\n  EndProcedure\nEndModule\nM::Run()\n"}},
       {"8 M::Run call Helper -> unresolved", "11 main call M::Run -> M::Run"}},
      {"a private and a qualified call in one procedure",
       {{"main.pb", std::string(kTwoModules) +
                        "DeclareModule M\n  Declare Run()\nEndDeclareModule\n"
                        "Module M\n  Procedure Inner()\n  EndProcedure\n"
                        "  Procedure Run()\n    Inner() : Bit::Count(1)\n  EndProcedure\n"
                        "EndModule\n"}},
       {"22 M::Run call Inner -> M::Inner", "22 M::Run call Bit::Count -> Bit::Count"}},
      {"a Common module imported by another module",
       {{"main.pb",
         "DeclareModule Common\n  Declare Log(t.s)\nEndDeclareModule\n"
         "Module Common\n  Procedure Log(t.s)\n  EndProcedure\nEndModule\n"
         "DeclareModule App\n  Declare Start()\nEndDeclareModule\n"
         "Module App\n  UseModule Common\n  Procedure Start()\n    Log(\"go\")\n"
         "  EndProcedure\nEndModule\n"
         "Log(\"main\")\n"}},
       {"14 App::Start call Log -> Common::Log", "17 main call Log -> unresolved"}},
      {"a file included inside a Module block belongs to that module",
       {{"main.pb",
         "DeclareModule M\n  Declare Run()\nEndDeclareModule\n"
         "Module M\n  XIncludeFile \"body.pbi\"\nEndModule\nM::Run()\n"},
        {"body.pbi", "Procedure Run()\n  Step()\nEndProcedure\nProcedure Step()\nEndProcedure\n"}},
       {"2 M::Run call Step -> M::Step", "7 main call M::Run -> M::Run"}},
      {"an import inside a procedure lasts to the end of the Module block",
       {{"main.pb", std::string(kTwoModules) +
                        "DeclareModule M\n  Declare A()\n  Declare B()\nEndDeclareModule\n"
                        "Module M\n"
                        "  Procedure A()\n    UseModule Bit\n    Count(1)\n  EndProcedure\n"
                        "  Procedure B()\n    Count(2)\n  EndProcedure\n"
                        "EndModule\n"
                        "Count(3)\n"}},
       {"22 M::A call Count -> Bit::Count", "25 M::B call Count -> Bit::Count",
        "28 main call Count -> unresolved"}},
      {"the address of a module procedure",
       {{"main.pb", std::string(kTwoModules) + "p = @Bit::Count()\nq = @Other::Count\n"}},
       {"15 main address Bit::Count -> Bit::Count", "15 main call Bit::Count -> Bit::Count",
        "16 main address Other::Count -> Other::Count"}},
      {"module and item names in another letter case",
       {{"main.pb", std::string(kTwoModules) + "bit::COUNT(1)\nUseModule OTHER\ncount(2)\n"}},
       {"15 main call bit::COUNT -> Bit::Count", "17 main call count -> Other::Count"}},
      {"main and module procedures of the same name",
       {{"main.pb",
         std::string(kTwoModules) + "Procedure Count(x)\nEndProcedure\nCount(1)\nBit::Count(2)\n"}},
       {"17 main call Count -> Count", "18 main call Bit::Count -> Bit::Count"}},
      {"lines that declare are no calls",
       {{"main.pb",
         "Procedure Run()\nEndProcedure\n"
         "Prototype Run()\n"
         "Interface IRun\n  Run()\nEndInterface\n"
         "ImportC \"lib\"\n  Run() As \"run\"\nEndImport\n"
         "Structure S\n  *Run.Proto\n  Array Run.i(2)\nEndStructure\n"
         "Declare Run()\n"
         "Macro Run() : EndMacro\n"}},
       {}},
      {"a module that no longer exists",
       {{"main.pb", std::string(kTwoModules) + "Gone::Count(1)\nBit::Missing(2)\n"}},
       {"15 main call Gone::Count -> unresolved", "16 main call Bit::Missing -> unresolved"}},
      {"fields, methods and types are no calls",
       {{"main.pb",
         "Procedure Run()\nEndProcedure\n"
         "obj\\Run()\n*p\\Run(1)\n"
         "NewList items.M::Run()\nDefine x.Run\n"}},
       {}},
  };
  // The ScratchFolder is made inside the loop, so each case writes into a folder of its own, and
  // SCOPED_TRACE tags any failure with the case's label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    EXPECT_EQ(Describe(ModelOf(scratch, c.files)), c.want);
  }
}

// Checks the symbol table and the call graph of one program whose Quiet module is declared in
// main.pb but defined in quiet.pbi, which main.pb includes after the declaration.
TEST(ProgramModelModules, ScopesDeclaresAndTheGraph) {
  ScratchFolder scratch;
  const ProgramModel model = ModelOf(
      scratch, {{"main.pb", std::string(kTwoModules) +
                                "DeclareModule Quiet\n  Declare Unused()\nEndDeclareModule\n"
                                "XIncludeFile \"quiet.pbi\"\n"
                                "Bit::Count(1)\n"},
                {"quiet.pbi",
                 "Module Quiet\n  Procedure Unused()\n    Helper()\n  EndProcedure\n"
                 "  Procedure Helper()\n  EndProcedure\nEndModule\n"}});
  // Each symbol becomes "NAME SCOPE FILE:LINE declare N", using only the file part of its entry's
  // path so the scratch folder's location never shows in the strings.
  std::vector<std::string> symbols;
  for (const ModelSymbol& s : model.Symbols()) {
    symbols.push_back(s.DisplayName() + " " + std::string(ScopeName(s.Scope)) + " " +
                      std::string(FileNamePart(model.Set()[s.Entry].Path)) + ":" +
                      std::to_string(s.Line) + " declare " + std::to_string(s.DeclareLine));
  }
  EXPECT_EQ(symbols, (std::vector<std::string>{
                         "Bit::Count public main.pb:5 declare 2",
                         "Other::Count public main.pb:12 declare 9",
                         "Quiet::Unused public quiet.pbi:2 declare 16",
                         "Quiet::Helper private quiet.pbi:5 declare 0",
                     }));
  // The module nobody calls is dead, its private helper with it; the ids
  // of module nodes name their module.
  const CallGraph graph = CallGraphOf(model);
  // ASSERT stops the test here if the graph records no modules, before the checks of module nodes
  // run.
  ASSERT_TRUE(graph.HasModules());
  const Reachability reach(graph);
  std::vector<std::string> dead;
  // Ids start at 1, so node 0 never enters the dead list; every other node that is not reachable
  // is named.
  for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
    if (!reach.Reachable(n)) dead.push_back(graph.Nodes()[n].DisplayName());
  }
  // Only Bit::Count is called from the main code, so Other::Count is dead. Quiet::Helper is called
  // only from Quiet::Unused, which nothing calls, so it is dead as well.
  EXPECT_EQ(dead, (std::vector<std::string>{"Other::Count", "Quiet::Unused", "Quiet::Helper"}));
  // A bare name finds both Count nodes. A qualified name is matched whatever its letter case, and
  // a module with no node finds none.
  EXPECT_EQ(graph.NodesNamed("Count").size(), 2u);
  ASSERT_EQ(graph.NodesNamed("other::count").size(), 1u);
  EXPECT_EQ(graph.Nodes()[graph.NodesNamed("Other::Count").front()].Line, 12);
  EXPECT_EQ(graph.NodesNamed("Nowhere::Count").size(), 0u);
}

// Inputs that would make a careless resolver slow or crash: each ends, and
// resolves as it should.
TEST(ProgramModelModules, HostileShapes) {
  // One ScratchFolder serves all three blocks; each block writes a file of its own name.
  ScratchFolder scratch;
  {
    // A Module without EndModule: the rest of the program is in it.
    const ProgramModel model =
        ModelOf(scratch, {{"open.pb", "Module M\nProcedure A()\nEndProcedure\nA()\n"}});
    EXPECT_EQ(Describe(model), (std::vector<std::string>{"4 main call A -> M::A"}));
  }
  {
    std::string text = std::string(kTwoModules);
    for (int k = 0; k < 100000; ++k) text += "UseModule Bit\n";
    text += "Count(1)\n";
    const ProgramModel model = ModelOf(scratch, {{"uses.pb", text}});
    EXPECT_EQ(Describe(model).back(), "100015 main call Count -> Bit::Count");
  }
  {
    // 10,000 modules, each defining the same public name; the main code
    // imports the last one only.
    std::string text;
    for (int k = 0; k < 10000; ++k) {
      const std::string m = "M" + std::to_string(k);
      text += "DeclareModule " + m + " : Declare Same() : EndDeclareModule\n";
      text += "Module " + m + " : Procedure Same() : EndProcedure : EndModule\n";
    }
    // Only M9999 is imported, so the bare Same has one candidate among 10,000 public ones, and
    // M5::Same binds by its qualification alone.
    text += "UseModule M9999\nSame()\nM5::Same()\n";
    const ProgramModel model = ModelOf(scratch, {{"many.pb", text}});
    // The shared item name merges no modules; every DeclareModule and Module pair is still one
    // module of its own.
    EXPECT_EQ(model.Modules().size(), 10000u);
    EXPECT_EQ(Describe(model), (std::vector<std::string>{"20002 main call Same -> M9999::Same",
                                                         "20003 main call M5::Same -> M5::Same"}));
  }
}

// A name used in a DeclareModule block is public, whatever the statement,
// so "M::Name()" of it is no site; calls of names that are no procedure are
// dropped early everywhere else, but not in a file included inside the block.
TEST(ProgramModelModules, NamesUsedInADeclareModuleBlockStayPublic) {
  // Same layout as the first table. Each program ends with M::Gone, which must stay unresolved,
  // next to calls that must give no site at all.
  struct Case {
    const char* name;
    Files files;
    std::vector<std::string> want;
  } cases[] = {
      {"in the block itself",
       {{"main.pb",
         "DeclareModule M\n  Buffer(0) = 1\nEndDeclareModule\n"
         "Module M\nEndModule\nM::Buffer(1)\nOther(2)\nM::Gone(3)\n"}},
       {"8 main call M::Gone -> unresolved"}},
      {"in a file included inside the block, and one that file includes",
       {{"main.pb",
         "DeclareModule M\n  XIncludeFile \"decl.pbi\"\nEndDeclareModule\n"
         "Module M\nEndModule\nM::Buffer(1)\nM::Table(2)\nM::Gone(3)\n"},
        {"decl.pbi", "Buffer(0) = 1\nXIncludeFile \"more.pbi\"\n"},
        {"more.pbi", "Table(0) = 1\n"}},
       {"8 main call M::Gone -> unresolved"}},
      {"outside any block a name is no public one",
       {{"main.pb",
         "XIncludeFile \"use.pbi\"\nDeclareModule M\nEndDeclareModule\n"
         "Module M\nEndModule\nM::Buffer(1)\n"},
        {"use.pbi", "Buffer(0) = 1\n"}},
       {"6 main call M::Buffer -> unresolved"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    EXPECT_EQ(Describe(ModelOf(scratch, c.files)), c.want);
  }
}

// A batch run leaves calls of names that no procedure may have out of the
// files' models; an editor's build (with a cache) keeps every call. Both
// must resolve alike, however a procedure's definition is written, and
// whether the collection kept the texts or the model reads each file twice.
TEST(ProgramModelModules, CallsLeftOutOfABatchModelChangeNoReference) {
  // Each case is resolved three ways and must match each time. Calls of OpenWindow, Len and Delay,
  // which no case defines as a procedure, give no site in any build.
  struct Case {
    const char* name;
    Files files;
    // The non-ASCII name is split into adjacent literals because a hex escape swallows every hex
    // digit after it; in one literal the trailing e would join the escape. twice.pbi, included
    // twice, reports its line-1 call twice. data.bin gets an explicit length of 10 so its NUL and
    // the byte after it stay in the text, and it gives no site.
    std::vector<std::string> want;
  } cases[] = {
      {"keyword and name in other letter case, blanks, a type",
       {{"main.pb", "procedure.I   MyProc (x)\nEndProcedure\nMYPROC(1)\nOpenWindow(0)\n"}},
       {"3 main call MYPROC -> MyProc"}},
      {"a macro that defines procedures",
       {{"main.pb",
         "Macro Def(n)\n  Procedure n()\n  EndProcedure\nEndMacro\nDef(Foo)\nFoo()\nBar()\n"}},
       {"6 main call Foo -> Foo"}},
      {"bytes beyond ASCII",
       {{"main.pb", "Procedure Gr\xC3\xB6\xC3\x9F" "e()\nEndProcedure\nGr\xC3\xB6\xC3\x9F" "e()\n"}},
       {"3 main call Gr\xC3\xB6\xC3\x9F" "e -> Gr\xC3\xB6\xC3\x9F" "e"}},
      {"exported, typed with a module's type, Runtime, after a colon",
       {{"main.pb",
         "ProcedureCDLL.s Exported()\nEndProcedure\nProcedure.M::T Typed()\nEndProcedure\n"
         "Runtime Procedure Late()\nEndProcedure\na = 1 : Procedure Colon() : EndProcedure\n"
         "Exported() : Typed() : Late() : Colon() : Len(\"x\")\n"}},
       {"8 main call Exported -> Exported", "8 main call Typed -> Typed",
        "8 main call Late -> Late", "8 main call Colon -> Colon"}},
      {"called before the file that defines it is included",
       {{"main.pb", "Callee()\nXIncludeFile \"lib.pbi\"\n"},
        {"lib.pbi", "Procedure Callee()\n  Delay(1)\nEndProcedure\n"}},
       {"1 main call Callee -> Callee"}},
      {"a file included twice, a binary file included",
       {{"main.pb",
         "IncludeFile \"twice.pbi\"\nIncludeFile \"data.bin\"\nIncludeFile \"twice.pbi\"\n"
         "Procedure Helper()\nEndProcedure\n"},
        {"twice.pbi", "Helper()\n"},
        {"data.bin", std::string("Helper()\0\x01", 10)}},
       {"1 main call Helper -> Helper", "1 main call Helper -> Helper"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    // Batch build: default options, no cache.
    EXPECT_EQ(Describe(ModelOf(scratch, c.files)), c.want);
    // Editor build: a FileModelCache made per case and pointed to by the options, so kept models
    // never cross from one case into the next.
    FileModelCache cache;
    ModelOptions editor;
    editor.Cache = &cache;
    EXPECT_EQ(Describe(ModelOf(scratch, c.files, editor)), c.want);
    // A third build with default options and false as the last argument must give the same lines.
    EXPECT_EQ(Describe(ModelOf(scratch, c.files, {}, false)), c.want);
  }
}

// An editor's builds share the files' models: each build resolves as a
// build without kept models does, whatever changed in between (a
// definition, a macro that may define any procedure, a file coming inside a
// DeclareModule block, where every name tells what the module makes public).
TEST(ProgramModelModules, KeptModelsResolveAsAFreshBuildAfterEachEdit) {
  // main.pb only includes lib.pbi. Each step rewrites lib.pbi, while main.pb and use.pbi keep the
  // same text.
  const std::string main = "XIncludeFile \"lib.pbi\"\n";
  // use.pbi's first line calls Helper, reported as "1 main call Helper -> Helper" whenever some
  // procedure Helper exists; Len never gives a site.
  const std::string use = "Helper()\nLen(\"x\")\n";
  const std::string include = "XIncludeFile \"use.pbi\"\n";
  const std::string defines = include + "Procedure Helper()\nEndProcedure\n";
  // One edit: the text lib.pbi gets in this step and the sites both builds must report.
  const struct Step {
    const char* name;
    std::string lib;
    std::vector<std::string> want;
  } steps[] = {
      {"no procedure Helper", include, {}},
      {"use.pbi inside a DeclareModule block: Helper is public, M::Helper no site",
       "DeclareModule M\n" + include + "EndDeclareModule\nModule M\nEndModule\nM::Helper()\n",
       {}},
      {"and out of it", include, {}},
      {"lib.pbi defines Helper", defines, {"1 main call Helper -> Helper"}},
      {"Helper gone again", include, {}},
      {"a macro that may define any procedure",
       include + "Macro Def(n)\n  Procedure n()\n  EndProcedure\nEndMacro\nDef(Helper)\n",
       {"1 main call Helper -> Helper"}},
      {"the macro gone, Helper defined", defines, {"1 main call Helper -> Helper"}},
      {"Helper gone once more", include, {}},
  };
  // One folder and one cache serve every step, so each editor build may reuse models kept from the
  // steps before it.
  ScratchFolder scratch;
  FileModelCache cache;
  ModelOptions editor;
  editor.Cache = &cache;
  // Steps run in table order and the cache carries what earlier steps left behind, so the order of
  // the table is part of what is tested.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Files files = {{"main.pb", main}, {"lib.pbi", step.lib}, {"use.pbi", use}};
    // The cached editor build runs first, then a build without a cache on the same files. Both
    // must give the step's lines.
    EXPECT_EQ(Describe(ModelOf(scratch, files, editor)), step.want);
    EXPECT_EQ(Describe(ModelOf(scratch, files)), step.want);
  }
}

}  // namespace
}  // namespace pbz
