// The language server's queries over a snapshot made by hand, so that they
// hold whatever fills the snapshot: positions on names, references with and
// without the declaration, call hierarchy grouping, outline, callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/analysis.h"

namespace pbz::lsp {
namespace {

// a.pb: main code calls M::Count twice on line 9 and P on line 10; P (lines
// 5-7) calls M::Count on line 6. m.pbi: DeclareModule M (1-3) with the
// Declare and a macro on line 2, Module M (4-8) with Count on line 5; an
// ambiguous call on line 11 of a.pb names Count and P.
ProgramSnapshot Fixture() {
  ProgramSnapshot s;
  s.Files = {"/w/a.pb", "/w/m.pbi"};
  const auto symbol = [&](std::string name, std::string module, SymbolKind kind, std::string path,
                          std::int64_t line, std::int64_t end, Span span) {
    AnalysisSymbol x;
    x.Name = name;
    x.Module = module;
    x.DisplayName = kind == SymbolKind::kMainCode ? "main code"
                    : module.empty()              ? name
                                                  : module + "::" + name;
    x.Kind = kind;
    x.Scope = module.empty() ? SymbolScope::kMain : SymbolScope::kPublic;
    x.Path = path;
    x.Line = line;
    x.EndLine = end;
    x.NameSpan = span;
    x.DefinitionText = "Procedure " + name + "()";
    s.Symbols.push_back(x);
    return static_cast<SymbolId>(s.Symbols.size() - 1);
  };
  const SymbolId mainA = symbol("main code", "", SymbolKind::kMainCode, "/w/a.pb", 1, 12, {});
  const SymbolId mainM = symbol("main code", "", SymbolKind::kMainCode, "/w/m.pbi", 1, 8, {});
  const SymbolId p = symbol("P", "", SymbolKind::kProcedure, "/w/a.pb", 5, 7, {10, 11});
  const SymbolId count = symbol("Count", "M", SymbolKind::kProcedure, "/w/m.pbi", 5, 6, {12, 17});
  s.Symbols[count].DeclareLine = 2;
  s.Symbols[count].DeclarePath = "/w/m.pbi";
  s.Symbols[count].DeclareSpan = {10, 15};
  symbol("Twice", "M", SymbolKind::kMacro, "/w/m.pbi", 2, 2, {30, 35});
  const auto reference = [&](SymbolId from, std::string path, std::int64_t line, Span where,
                             ReferenceKind kind, std::vector<SymbolId> targets) {
    AnalysisReference r;
    r.From = from;
    const auto file = std::find(s.Files.begin(), s.Files.end(), path);
    r.File = static_cast<std::uint32_t>(file - s.Files.begin());
    if (file == s.Files.end()) s.Files.push_back(path);
    r.Line = line;
    r.Where = where;
    r.Kind = kind;
    r.Targets = targets;
    r.Result = targets.size() == 1 ? Outcome::kResolved
               : targets.empty()   ? Outcome::kUnresolved
                                   : Outcome::kAmbiguous;
    s.References.push_back(r);
  };
  reference(mainA, "/w/a.pb", 9, {0, 8}, ReferenceKind::kCall, {count});
  reference(mainA, "/w/a.pb", 9, {12, 20}, ReferenceKind::kCall, {count});
  reference(mainA, "/w/a.pb", 10, {0, 1}, ReferenceKind::kCall, {p});
  reference(p, "/w/a.pb", 6, {2, 10}, ReferenceKind::kCall, {count});
  reference(mainM, "/w/m.pbi", 2, {10, 15}, ReferenceKind::kDeclare, {count});
  reference(mainA, "/w/a.pb", 11, {0, 5}, ReferenceKind::kCall, {count, p});
  reference(mainA, "/w/a.pb", 12, {1, 2}, ReferenceKind::kAddress, {p});
  ModuleBlock publicPart{"M", "/w/m.pbi", 1, 3, {14, 15}, true};
  ModuleBlock privatePart{"M", "/w/m.pbi", 4, 8, {7, 8}, false};
  s.Modules = {publicPart, privatePart};
  return s;
}

constexpr SymbolId kP = 2;
constexpr SymbolId kCount = 3;

std::vector<std::string> Places(const std::vector<LspAnalysis::Place>& places) {
  std::vector<std::string> out;
  for (const auto& p : places) {
    out.push_back(std::string(p.Path) + ":" + std::to_string(p.Line) + ":" +
                  std::to_string(p.Where.Begin));
  }
  return out;
}

TEST(LspAnalysis, WhatAPositionNames) {
  const LspAnalysis a(Fixture());
  const struct {
    const char* Path;
    std::int64_t Line;
    std::size_t Column;
    std::vector<SymbolId> Expected;
  } kCases[] = {
      {"/w/m.pbi", 5, 12, {kCount}},     // the definition's name
      {"/w/m.pbi", 5, 17, {kCount}},     // right after it
      {"/w/m.pbi", 5, 18, {}},           // past it
      {"/w/m.pbi", 2, 11, {kCount}},     // the Declare
      {"/w/a.pb", 9, 14, {kCount}},      // a call
      {"/w/a.pb", 11, 2, {kCount, kP}},  // an ambiguous call: every candidate
      {"/w/a.pb", 1, 0, {}},             // nothing
      {"/w/other.pb", 9, 14, {}},        // a file outside the program
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(a.SymbolsAt(c.Path, c.Line, c.Column), c.Expected) << c.Path << ":" << c.Line;
  }
  EXPECT_TRUE(a.OnDeclaration("/w/m.pbi", 2, 12));
  EXPECT_FALSE(a.OnDeclaration("/w/a.pb", 9, 2));
}

TEST(LspAnalysis, ReferencesWithAndWithoutTheDeclaration) {
  const LspAnalysis a(Fixture());
  // Resolved calls only: the ambiguous one on line 11 is left out.
  EXPECT_EQ(Places(a.References(kCount, false)),
            (std::vector<std::string>{"/w/a.pb:9:0", "/w/a.pb:9:12", "/w/a.pb:6:2"}));
  EXPECT_EQ(Places(a.References(kCount, true)),
            (std::vector<std::string>{"/w/m.pbi:5:12", "/w/a.pb:9:0", "/w/a.pb:9:12", "/w/a.pb:6:2",
                                      "/w/m.pbi:2:10"}));
  // An address counts as a reference, not as a call.
  EXPECT_EQ(Places(a.References(kP, false)),
            (std::vector<std::string>{"/w/a.pb:10:0", "/w/a.pb:12:1"}));
  EXPECT_EQ(a.CallerCount(kP), 1);
  EXPECT_EQ(a.CallerCount(kCount), 2);  // the main code (twice) and P
}

TEST(LspAnalysis, CallHierarchyGroupsSitesByCaller) {
  const LspAnalysis a(Fixture());
  const auto incoming = a.IncomingCalls(kCount);
  ASSERT_EQ(incoming.size(), 2u);
  EXPECT_EQ(a.Symbol(incoming[0].Other).DisplayName, "main code");
  EXPECT_EQ(incoming[0].Sites.size(), 2u);
  EXPECT_EQ(incoming[1].Other, kP);
  const auto outgoing = a.OutgoingCalls(*a.MainCodeOf("/w/a.pb"));
  ASSERT_EQ(outgoing.size(), 2u);
  EXPECT_EQ(outgoing[0].Other, kCount);
  EXPECT_EQ(outgoing[0].Sites.size(), 2u);
  EXPECT_EQ(outgoing[1].Other, kP);
  EXPECT_EQ(a.EnclosingItem("/w/a.pb", 6), kP);
  EXPECT_EQ(a.EnclosingItem("/w/a.pb", 9), a.MainCodeOf("/w/a.pb"));
  EXPECT_EQ(a.ProcedureAt("/w/m.pbi", 5), kCount);
  EXPECT_FALSE(a.ProcedureAt("/w/m.pbi", 6));
}

TEST(LspAnalysis, OutlineAndWorkspaceSymbols) {
  const LspAnalysis a(Fixture());
  const DocumentOutline outline = a.Outline("/w/m.pbi");
  ASSERT_EQ(outline.Modules.size(), 2u);
  EXPECT_EQ(outline.Modules[0].Members, std::vector<SymbolId>{4});  // the macro, public part
  EXPECT_EQ(outline.Modules[1].Members, std::vector<SymbolId>{kCount});
  EXPECT_TRUE(outline.TopLevel.empty());
  EXPECT_EQ(a.Outline("/w/a.pb").TopLevel, std::vector<SymbolId>{kP});
  EXPECT_EQ(a.WorkspaceSymbols("m::c", 10), std::vector<SymbolId>{kCount});
  EXPECT_EQ(a.WorkspaceSymbols("", 10).size(), 3u);  // main codes are not symbols
  EXPECT_EQ(a.WorkspaceSymbols("", 1).size(), 1u);
  const std::string hover = a.Hover(kCount);
  EXPECT_NE(hover.find("module `M`"), std::string::npos) << hover;
  EXPECT_NE(hover.find("2 callers"), std::string::npos) << hover;
}

}  // namespace
}  // namespace pbz::lsp
