// The program model on macros: uses expanded where they stand, their calls
// made by whoever uses them; the Declare decision, references and symbols.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/all_calls.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "model/declare_need.h"
#include "model/macro_expansion.h"
#include "model/model_listings.h"
#include "model_fixture.h"
#include "scan/procedures.h"

namespace pbz {
namespace {

// The source's trailing numbers are its line numbers, and a reference made by an expansion carries
// the line of the macro use, not of the macro body. "via macro" marks such references, lowercase
// "helper" still resolves to Helper, a built-in such as Str gives no reference, and a Macro header
// is not a call of a procedure with the same name.
TEST(ProgramModelMacros, UsesAreExpandedWhereTheyStand) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"a public macro calls its own module qualified, used from another module",
       "DeclareModule DBG\n"                                     // 1
       "  Declare Exception(t.s)\n"                              // 2
       "  Macro Fail(t) : DBG::Exception(t) : EndMacro\n"        // 3
       "EndDeclareModule\n"                                      // 4
       "Module DBG\n"                                            // 5
       "  Procedure Exception(t.s)\n"                            // 6
       "  EndProcedure\n"                                        // 7
       "EndModule\n"                                             // 8
       "DeclareModule App\n  Declare Run()\nEndDeclareModule\n"  // 9-11
       "Module App\n"                                            // 12
       "  Procedure Run()\n"                                     // 13
       "    DBG::Fail(\"x\")\n"                                  // 14
       "  EndProcedure\n"                                        // 15
       "EndModule\n"                                             // 16
       "App::Run()\n",                                           // 17
       {"14 App::Run call DBG::Exception -> DBG::Exception via macro",
        "17 main call App::Run -> App::Run"}},
      {"a redirect: a bare-name body and the use's brackets make a call",
       "Procedure MessageRequesterSafe(a.s, b.s)\nEndProcedure\n"
       "Macro MessageRequester : MessageRequesterSafe : EndMacro\n"
       "MessageRequester(\"a\", \"b\")\n",
       {"4 main call MessageRequesterSafe -> MessageRequesterSafe via macro"}},
      {"nested macros",
       "Procedure Target(v)\nEndProcedure\n"
       "Macro Inner(x) : Target(x) : EndMacro\n"
       "Macro Outer(y) : Inner(y + 1) : EndMacro\n"
       "Outer(1)\n",
       {"5 main call Target -> Target via macro"}},
      {"tokens joined with #",
       "Procedure GetName()\nEndProcedure\n"
       "Macro Getter(n) : Get#n() : EndMacro\n"
       "Getter(Name)\n",
       {"4 main call GetName -> GetName via macro"}},
      {"default parameters",
       "Procedure WriteWarn(t.s)\nEndProcedure\nProcedure WriteError(t.s)\nEndProcedure\n"
       "Macro Log(t, level = Warn) : Write#level(t) : EndMacro\n"
       "Log(\"x\")\nLog(\"y\", Error)\n",
       {"6 main call WriteWarn -> WriteWarn via macro",
        "7 main call WriteError -> WriteError via macro"}},
      {"UndefineMacro ends a macro, a new one takes its name",
       "Procedure First()\nEndProcedure\nProcedure Second()\nEndProcedure\n"
       "Macro Hook : First() : EndMacro\nHook\nUndefineMacro Hook\n"
       "Macro Hook : Second() : EndMacro\nHook\n",
       {"6 main call First -> First via macro", "9 main call Second -> Second via macro"}},
      {"a macro defines a procedure where it is used",
       "Macro Handler(n)\n  Procedure n#Handler()\n    Log()\n  EndProcedure\nEndMacro\n"
       "Procedure Log()\nEndProcedure\n"
       "Handler(Click)\n"
       "ClickHandler()\n",
       {"8 ClickHandler call Log -> Log via macro", "9 main call ClickHandler -> ClickHandler"}},
      {"a call before the use of the macro that defines its procedure; a built-in is no site",
       "Macro MakeHelper\n  Procedure Helper()\n  EndProcedure\nEndMacro\n"
       "helper() : Str(1)\n"
       "MakeHelper\n",
       {"5 main call helper -> Helper"}},
      {"a macro header is no call of a procedure of its name",
       "Macro Beep(x) : Tone(x) : EndMacro\nProcedure Beep(x)\nEndProcedure\n"
       "Procedure Tone(x)\nEndProcedure\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    // A new scratch folder per row keeps the files of different rows apart.
    EXPECT_EQ(Describe(ModelOf(scratch, {{"main.pb", c.text}})), c.want);
  }
}

// Dead uses UseHelper, whose body calls Helper, and nothing calls Dead.
TEST(ProgramModelMacros, AProcedureReachedOnlyThroughDeadCodeIsDead) {
  ScratchFolder scratch;
  const ProgramModel model = ModelOf(scratch, {{"main.pb",
                                                "Macro UseHelper : Helper() : EndMacro\n"
                                                "Procedure Dead()\n  UseHelper\nEndProcedure\n"
                                                "Procedure Helper()\nEndProcedure\n"}});
  const CallGraph graph = CallGraphOf(model);
  const Reachability reach(graph);
  const NodeId helper = graph.NodesNamed("Helper").front();
  EXPECT_FALSE(reach.Reachable(helper));
  // The expanded call is counted as Dead's, so the reason given for Helper names Dead as its only
  // caller.
  EXPECT_EQ(UnreachableReason(graph, reach, helper), "called only from unreachable code: Dead");
}

// Three runaway shapes: two macros that use each other, a chain in which each level uses the one
// below twice, and one line with 100,000 uses.
TEST(ProgramModelMacros, CyclesDeepNestingAndGrowthStopWithANote) {
  ScratchFolder scratch;
  std::vector<std::string> notes;
  ModelOptions options;
  // notes is shared by all three blocks and cleared only before the growth block, the one that
  // checks for no note.
  options.Notes = &notes;
  {
    const ProgramModel model = ModelOf(
        scratch, {{"cycle.pb", "Macro A : B : EndMacro\nMacro B : A : EndMacro\nA\n"}}, options);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.front().find("uses itself"), std::string::npos) << notes.front();
  }
  {
    // Each level doubles: 2^30 copies if nothing stopped it.
    std::string text = "Procedure Leaf()\nEndProcedure\nMacro M0 : Leaf() : EndMacro\n";
    // Macro Mk uses M(k-1) twice, so Mk expands to 2^k calls of Leaf: M14 gives 2^14 = 16384
    // references.
    for (int k = 1; k <= 30; ++k) {
      text += "Macro M" + std::to_string(k) + " : M" + std::to_string(k - 1) + " : M" +
              std::to_string(k - 1) + " : EndMacro\n";
    }
    notes.clear();
    // Fourteen levels expand whole; thirty stop at sixteen.
    EXPECT_EQ(Describe(ModelOf(scratch, {{"grow14.pb", text + "M14\n"}}, options)).size(), 16384u);
    EXPECT_TRUE(notes.empty());
    // M30 is cut where the nesting passes sixteen and gives no references at all, not part of an
    // expansion.
    EXPECT_TRUE(Describe(ModelOf(scratch, {{"grow30.pb", text + "M30\n"}}, options)).empty());
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.front().find("nested more than 16"), std::string::npos) << notes.front();
  }
  {
    // One statement line with 100,000 uses of a small macro is not cut: each use gives one
    // reference.
    std::string text = "Procedure Leaf()\nEndProcedure\nMacro Use : Leaf() : EndMacro\nx = 0";
    for (int k = 0; k < 100000; ++k) text += " : Use";
    text += "\n";
    const ProgramModel model = ModelOf(scratch, {{"wide.pb", text}}, options);
    EXPECT_EQ(Describe(model).size(), 100000u);
  }
}

// Nested macros multiply a few lines without end: what their expansions
// make is held to the program's size, and the cut is a finding.
TEST(ProgramModelMacros, ExpansionsAreHeldToTheProgramsSize) {
  ScratchFolder scratch;
  std::vector<std::string> notes;
  ModelOptions options;
  options.Notes = &notes;
  // Each level uses the one below ten times: 10^15 calls of Foo if nothing
  // stopped it, from a program of about 1,500 bytes.
  std::string text = "Procedure Foo()\nEndProcedure\nMacro M0() : Foo() : EndMacro\n";
  for (int k = 1; k < 16; ++k) {
    text += "Macro M" + std::to_string(k) + "() :";
    for (int use = 0; use < 10; ++use) text += " M" + std::to_string(k - 1) + "() :";
    text += " EndMacro\n";
  }
  text += "M15()\n";
  const ProgramModel model = ModelOf(scratch, {{"grow.pb", text}}, options);
  // 1 MiB and four times the program of expansions, a few bytes each.
  EXPECT_GT(model.References().size(), 10000u);
  EXPECT_LT(model.References().size(), 400000u);
  // Many expansions stop, but exactly one cut is recorded, and its words say the remaining uses
  // are left unexpanded.
  ASSERT_EQ(model.ExpansionCuts().size(), 1u);
  EXPECT_EQ(model.ExpansionCuts()[0].Line, 19);
  EXPECT_NE(model.ExpansionCuts()[0].Words.find("the rest are not expanded"), std::string::npos);
  ASSERT_FALSE(notes.empty());
  // A macro used a million times over gives the same references as its
  // body written out.
  std::string wide = "Procedure Foo()\nEndProcedure\nMacro Mac() : Foo() : EndMacro\n";
  std::string plain = "Procedure Foo()\nEndProcedure\n";
  // The wide file has one more header line (the Macro) than the plain one, so its last reference
  // is one line later: 200,003 against 200,002.
  for (int k = 0; k < 200000; ++k) {
    wide += "Mac()\n";
    plain += "Foo()\n";
  }
  const ProgramModel a = ModelOf(scratch, {{"wide.pb", wide}});
  const ProgramModel b = ModelOf(scratch, {{"plain.pb", plain}});
  // Many uses of one small macro stay under the limit, unlike the nested growth above.
  EXPECT_TRUE(a.ExpansionCuts().empty());
  ASSERT_EQ(a.References().size(), b.References().size());
  EXPECT_EQ(a.References().back().Line, b.References().back().Line + 1);
}

// A name defined in thousands of CompilerIf branches: each reference keeps
// at most 64 of the definitions, the first ones.
TEST(ProgramModelMacros, ManyAlternativesOfOneName) {
  ScratchFolder scratch;
  std::string text;
  // #OptionK is never defined, so every branch may be compiled and Foo has 3,000 candidate
  // definitions.
  for (int k = 0; k < 3000; ++k) {
    text += "CompilerIf #Option" + std::to_string(k) + "\n  Procedure Foo()\n  EndProcedure\n";
    text += "CompilerEndIf\n";
  }
  text += "Foo() : Foo()\n";
  const ProgramModel model = ModelOf(scratch, {{"many.pb", text}});
  // The two calls on the last line give exactly two references.
  ASSERT_EQ(model.References().size(), 2u);
  const auto [first, last] = model.Targets(model.References()[0]);
  // Targets keeps only the first kMaxReferenceTargets definitions; a Line of 2 on the first target
  // is the Procedure line inside the first branch.
  ASSERT_EQ(static_cast<std::size_t>(last - first), kMaxReferenceTargets);
  EXPECT_EQ(model.Symbols()[*first].Line, 2);
  // Definitions of one name in separate branches make the call resolved, not ambiguous.
  EXPECT_EQ(model.References()[0].Outcome, Resolution::kResolved);
  // Both calls come after every definition, so no Declare is needed.
  EXPECT_TRUE(DeclaresNeeded(model).empty());
}

// ExpandMacroUse takes the parameters, the body, the use and a size limit, and writes the
// expansion into out. Rows cover a default parameter, a bracketed argument kept whole, # joining
// tokens, "#n" and "y\n" left alone, names inside strings and comments left alone, and a bare body
// taking the use's brackets.
TEST(ProgramModelMacros, ExpansionText) {
  struct Case {
    const char* parameters;
    const char* body;
    const char* use;
    const char* want;
  } cases[] = {
      {"a, b = 2", "Add(a, b)", "Sum(1)", "Add(1, 2)"},
      {"a, b = 2", "Add(a, b)", "Sum(1, (3 + 4))", "Add(1, (3 + 4))"},
      {"n", "Get#n()", "Getter(Name)", "GetName()"},
      {"n", "x = #n : y\\n = n", "Use(7)", "x = #n : y\\n = 7"},
      {"t", "Debug \"t\" + t ; t stays in comments", "Show(v)",
       "Debug \"t\" + v ; t stays in comments"},
      {"", "Target", "Redirect(1, 2)", "Target(1, 2)"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(ExpandMacroUse(c.parameters, c.body, c.use, 1 << 20, out)) << c.use;
    EXPECT_EQ(out, c.want) << c.use;
  }
  std::string out;
  // The body repeats a 1,000-character argument four times, about 4,000 bytes against a limit of
  // 2,000, so expansion fails.
  EXPECT_FALSE(ExpandMacroUse("a", "a a a a", std::string("Big(") + std::string(1000, 'x') + ")",
                              2000, out));
}

// The "All Proc-Calls" decision: which procedures need a Declare.
std::string DeclareBlockOf(const ProgramModel& model) {
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows rows;
  // Listing procedures fills the index that ListAllProcedureCalls reads; CopyDeclareBlock then
  // renders the chosen Declares as text with CR LF line ends.
  ListProcedures(model.Set(), rows, control, index);
  DeclareList declares;
  ListAllProcedureCalls(index, model.Set(), rows, control, declares, DeclareDecisionOf(model));
  return CopyDeclareBlock(declares);
}

// Nothing needed gives an empty string. Otherwise there is a ";file" header, or for private
// procedures one group per module with a header saying where to paste it; module A is listed
// before B even though B comes first in the source.
TEST(ProgramModelMacros, TheDeclareBlockCompiles) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"a Macro header named like a procedure asks for nothing",
       "Macro Beep(x) : Tone(x) : EndMacro\nProcedure Beep(x)\nEndProcedure\n"
       "Procedure Tone(x)\nEndProcedure\nBeep(1)\n",
       ""},
      {"a call through a macro before the definition asks for a Declare",
       "Macro Ask : Later() : EndMacro\nAsk\nProcedure Later()\nEndProcedure\n",
       ";main.pb\r\nDeclare Later()\r\n"},
      {"a Prototype line named like a procedure is no call",
       "Prototype Later()\nProcedure Later()\nEndProcedure\nLater()\n", ""},
      {"private procedures of two modules, each in its module's group",
       "DeclareModule B : Declare Pub() : EndDeclareModule\n"
       "DeclareModule A : Declare Pub() : EndDeclareModule\n"
       "Module B\n  Procedure Pub()\n    Later()\n  EndProcedure\n"
       "  Procedure Later()\n  EndProcedure\nEndModule\n"
       "Module A\n  Procedure Pub()\n    Later()\n  EndProcedure\n"
       "  Procedure Later()\n  EndProcedure\nEndModule\n",
       "; Declares for module A: paste inside \"Module A\" (main.pb line 10)\r\n"
       "Declare Later()\r\n"
       "; Declares for module B: paste inside \"Module B\" (main.pb line 3)\r\n"
       "Declare Later()\r\n"},
      {"a public procedure called before its definition needs none",
       "DeclareModule A : Declare Pub() : Declare Run() : EndDeclareModule\n"
       "Module A\n  Procedure Run()\n    Pub()\n  EndProcedure\n"
       "  Procedure Pub()\n  EndProcedure\nEndModule\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    EXPECT_EQ(DeclareBlockOf(ModelOf(scratch, {{"main.pb", c.text}})), c.want);
  }
}

// Both modules define Count. CountBits expands to Bit::Count, using both modules makes the bare
// Count ambiguous, and Gone names no module, so its call stays unresolved.
TEST(ProgramModelMacros, ReferencesOfANameInTwoModules) {
  ScratchFolder scratch;
  const ProgramModel model =
      ModelOf(scratch, {{"main.pb",
                         "DeclareModule Bit : Declare Count() : EndDeclareModule\n"       // 1
                         "Module Bit : Procedure Count() : EndProcedure : EndModule\n"    // 2
                         "DeclareModule Other : Declare Count() : EndDeclareModule\n"     // 3
                         "Module Other : Procedure Count() : EndProcedure : EndModule\n"  // 4
                         "Macro CountBits : Bit::Count() : EndMacro\n"                    // 5
                         "Bit::Count()\n"                                                 // 6
                         "Other::Count()\n"                                               // 7
                         "CountBits\n"                                                    // 8
                         "UseModule Bit : UseModule Other\n"                              // 9
                         "Count()\n"                                                      // 10
                         "Gone::Count()\n"}});                                            // 11
  // Each row is flattened to line|calls|count|shaded|symbol; the all-blank row in the expected
  // output is a separator, and the macro use is the shaded row.
  const auto rows = [&](const std::string& name) {
    MemoryList list;
    ListReferences(model, name, model.SymbolsNamed(name), list);
    std::vector<std::string> lines;
    for (const Row& row : list.Rows()) {
      lines.push_back(row.Cells[kLine] + "|" + row.Cells[kCalls] + "|" + row.Cells[kCount] + "|" +
                      (row.Background ? "shaded|" : "|") + row.Symbol);
    }
    return lines;
  };
  // A qualified name leaves out the sites written with another module.
  EXPECT_EQ(rows("bit::count"), (std::vector<std::string>{
                                    "6|Bit::Count()|||Bit::Count",
                                    "8|CountBits||shaded|Bit::Count",
                                    "||||",
                                    "10|Count()|ambiguous: Bit::Count, Other::Count||Count",
                                }));
  // The bare name gathers every site, including Other::Count and the unresolved Gone::Count;
  // "bit::count" above matched Bit::Count, so the lookup ignores case.
  EXPECT_EQ(rows("Count"), (std::vector<std::string>{
                               "6|Bit::Count()|||Bit::Count",
                               "7|Other::Count()|||Other::Count",
                               "8|CountBits||shaded|Bit::Count",
                               "||||",
                               "10|Count()|ambiguous: Bit::Count, Other::Count||Count",
                               "11|Gone::Count()|unresolved||Gone::Count",
                           }));
}

// One model in three output formats. Each symbol carries its kind, its scope (public, private or
// main), its file and line, and for a declared procedure the line of its Declare.
TEST(ProgramModelMacros, SymbolsInEachFormat) {
  ScratchFolder scratch;
  const ProgramModel model =
      ModelOf(scratch, {{"main.pb",
                         "DeclareModule M\n  Declare Pub()\n  Macro Twice(x) : x : x : EndMacro\n"
                         "EndDeclareModule\n"
                         "Module M\n  Procedure Pub()\n  EndProcedure\n"
                         "  Procedure Own()\n  EndProcedure\nEndModule\n"
                         "Procedure Main()\nEndProcedure\n"}});
  const std::string path = model.Set()[0].Path;
  // TSV keeps source order, lists the public macro as well, and leaves the declare column empty
  // when there is no Declare.
  EXPECT_EQ(SymbolsText(model, SymbolFormat::kTsv),
            "M::Twice\tmacro\tpublic\t" + path + "\t3\t\n" + "M::Pub\tprocedure\tpublic\t" + path +
                "\t6\t2\n" + "M::Own\tprocedure\tprivate\t" + path + "\t8\t\n" +
                "Main\tprocedure\tmain\t" + path + "\t11\t\n");
  const std::string jsonl = SymbolsText(model, SymbolFormat::kJsonl);
  EXPECT_NE(
      jsonl.find("{\"name\":\"M::Pub\",\"kind\":\"procedure\",\"scope\":\"public\",\"file\":\"" +
                 path + "\",\"line\":6,\"declare_line\":2}\n"),
      std::string::npos)
      << jsonl;
  // A symbol without a Declare writes declare_line as a JSON null.
  EXPECT_NE(jsonl.find("\"declare_line\":null"), std::string::npos);
  // ctags starts with three header lines, then lists the entries sorted by bare name (Main, Own,
  // Pub, Twice) with the module as an extra field.
  EXPECT_EQ(SymbolsText(model, SymbolFormat::kCtags),
            "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
            "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
            "!_TAG_PROGRAM_NAME\tpbzetrolin\t//\n"
            "Main\t" +
                path + "\t11;\"\tkind:procedure\n" + "Own\t" + path +
                "\t8;\"\tkind:procedure\tmodule:M\n" + "Pub\t" + path +
                "\t6;\"\tkind:procedure\tmodule:M\n" + "Twice\t" + path +
                "\t3;\"\tkind:macro\tmodule:M\n");
}

}  // namespace
}  // namespace pbz
