/*
 * Answers the language server's queries from one ProgramSnapshot. The constructor indexes the
 * snapshot once: symbol ids by path, reference indices by path, and reference indices by target
 * and by the symbol they stand in, so later queries scan only short lists. Position queries match
 * a line and a byte column against spans. The hierarchy queries group resolved calls by the other
 * symbol and the site's file. Findings words missing-Declare findings on the first request,
 * reading file lines through a per-path LineIndex cache and building the insertion that adds the
 * Declare, which is why it and its helpers are not const.
 */
#include "lsp/analysis.h"

#include <algorithm>

#include "calls/all_calls.h"
#include "core/text.h"

namespace pbz::lsp {

namespace {

// End is inclusive, so for a span [4, 7) columns 4 through 7 match.
bool Covers(const Span& span, std::size_t column) {
  // The cursor right after a name still names it.
  return column >= span.Begin && column <= span.End;
}

// The code of a line: string literals blanked, the comment cut, so that
// names in them are not taken for uses.
std::string CodeOf(std::string_view line) {
  // A '"' toggles the string state, and characters inside a string become spaces so columns keep
  // their places. The first ';' outside a string cuts the line. For example `Foo("a;b") ; c,`
  // becomes `Foo("   ") `.
  std::string code(line);
  bool inString = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') {
      inString = !inString;
    } else if (inString) {
      code[i] = ' ';
    } else if (code[i] == ';') {
      code.resize(i);
      break;
    }
  }
  return code;
}

}  // namespace

std::string_view ProgramSnapshot::TextOf(const std::string& path) const {
  const auto found = Texts.find(path);
  // Gives an empty view both for an unknown path and for one whose text is null.
  if (found == Texts.end() || !found->second) return {};
  return found->second->View();
}

LspAnalysis::LspAnalysis(ProgramSnapshot snapshot) : snapshot_(std::move(snapshot)) {
  // Symbols and references come file by file: one lookup per run of a path.
  std::vector<SymbolId>* symbols = nullptr;
  const std::string* symbolsPath = nullptr;
  for (SymbolId s = 0; s < snapshot_.Symbols.size(); ++s) {
    const std::string& path = snapshot_.Symbols[s].Path;
    if (symbolsPath == nullptr || *symbolsPath != path) {
      symbols = &symbolsIn_[path];
      symbolsPath = &path;
    }
    symbols->push_back(s);
  }
  // These are sized to the symbol count so From and Targets can index them directly. Out-of-range
  // ids are skipped below.
  referencesTo_.resize(snapshot_.Symbols.size());
  referencesFrom_.resize(snapshot_.Symbols.size());
  std::vector<std::size_t>* references = nullptr;
  std::uint32_t referencesFile = 0;
  for (std::size_t k = 0; k < snapshot_.References.size(); ++k) {
    const AnalysisReference& r = snapshot_.References[k];
    // Runs are detected by file index, and the path is fetched once per run through PathOf.
    if (references == nullptr || referencesFile != r.File) {
      references = &referencesIn_[snapshot_.PathOf(r)];
      referencesFile = r.File;
    }
    references->push_back(k);
    if (r.From < referencesFrom_.size()) referencesFrom_[r.From].push_back(k);
    for (const SymbolId t : r.Targets) {
      if (t < referencesTo_.size()) referencesTo_[t].push_back(k);
    }
  }
}

bool LspAnalysis::HasFile(const std::string& path) const {
  return std::find(snapshot_.Files.begin(), snapshot_.Files.end(), path) != snapshot_.Files.end();
}

DocumentOutline LspAnalysis::Outline(const std::string& path) const {
  DocumentOutline outline;
  std::vector<std::size_t> blocks;
  for (std::size_t b = 0; b < snapshot_.Modules.size(); ++b) {
    if (snapshot_.Modules[b].Path == path) {
      blocks.push_back(b);
      outline.Modules.push_back({b, {}});
    }
  }
  for (const SymbolId s : SymbolsIn(path)) {
    const AnalysisSymbol& symbol = snapshot_.Symbols[s];
    if (symbol.Kind == SymbolKind::kMainCode) continue;
    bool placed = false;
    for (std::size_t k = 0; k < blocks.size() && !placed; ++k) {
      const ModuleBlock& block = snapshot_.Modules[blocks[k]];
      if (symbol.Line > block.Line && symbol.Line < block.EndLine) {
        outline.Modules[k].Members.push_back(s);
        placed = true;
      }
    }
    if (!placed) outline.TopLevel.push_back(s);
  }
  return outline;
}

std::vector<SymbolId> LspAnalysis::WorkspaceSymbols(const std::string& query,
                                                    std::size_t limit) const {
  const std::string folded = FoldedAscii(query);
  std::vector<SymbolId> found;
  // Matches are returned in symbol id order and the scan stops at limit, so a limit of 0 returns
  // nothing.
  for (SymbolId s = 0; s < snapshot_.Symbols.size() && found.size() < limit; ++s) {
    const AnalysisSymbol& symbol = snapshot_.Symbols[s];
    if (symbol.Kind == SymbolKind::kMainCode) continue;
    if (FoldedAscii(symbol.DisplayName).find(folded) != std::string::npos) found.push_back(s);
  }
  return found;
}

const AnalysisReference* LspAnalysis::ReferenceAt(const std::string& path, std::int64_t line,
                                                  std::size_t column) const {
  const auto in = referencesIn_.find(path);
  if (in == referencesIn_.end()) return nullptr;
  // Returns the first reference, in the file's reference order, that lies on the line and covers
  // the column.
  for (const std::size_t k : in->second) {
    const AnalysisReference& r = snapshot_.References[k];
    if (r.Line == line && Covers(r.Where, column)) return &r;
  }
  return nullptr;
}

bool LspAnalysis::OnDeclaration(const std::string& path, std::int64_t line,
                                std::size_t column) const {
  const AnalysisReference* r = ReferenceAt(path, line, column);
  return r != nullptr && r->Kind == ReferenceKind::kDeclare;
}

std::vector<SymbolId> LspAnalysis::SymbolsAt(const std::string& path, std::int64_t line,
                                             std::size_t column) const {
  // A definition's name wins over a reference at the same spot and is returned alone. Otherwise
  // the reference's targets convert to a vector through TargetList's conversion.
  for (const SymbolId s : SymbolsIn(path)) {
    const AnalysisSymbol& symbol = snapshot_.Symbols[s];
    if (symbol.Kind == SymbolKind::kMainCode) continue;
    if (symbol.Line == line && Covers(symbol.NameSpan, column)) return {s};
  }
  if (const AnalysisReference* r = ReferenceAt(path, line, column)) return r->Targets;
  return {};
}

std::vector<LspAnalysis::Place> LspAnalysis::References(SymbolId symbol,
                                                        bool includeDeclaration) const {
  std::vector<Place> places;
  if (symbol >= snapshot_.Symbols.size()) return places;
  const AnalysisSymbol& s = snapshot_.Symbols[symbol];
  // The definition's name comes first, then resolved references in reference order. Ambiguous and
  // unresolved ones never appear, and Declare references appear only with includeDeclaration. The
  // Path views point at strings the snapshot holds.
  if (includeDeclaration && s.Kind != SymbolKind::kMainCode) {
    places.push_back({s.Path, s.Line, s.NameSpan});
  }
  for (const std::size_t k : referencesTo_[symbol]) {
    const AnalysisReference& r = snapshot_.References[k];
    if (r.Result != Outcome::kResolved) continue;
    if (r.Kind == ReferenceKind::kDeclare && !includeDeclaration) continue;
    places.push_back({snapshot_.PathOf(r), r.Line, r.Where});
  }
  return places;
}

std::optional<SymbolId> LspAnalysis::MainCodeOf(const std::string& path) const {
  for (const SymbolId s : SymbolsIn(path)) {
    if (snapshot_.Symbols[s].Kind == SymbolKind::kMainCode) return s;
  }
  return std::nullopt;
}

// Only a procedure whose definition is on exactly that line counts; macros do not.
std::optional<SymbolId> LspAnalysis::ProcedureAt(const std::string& path, std::int64_t line) const {
  for (const SymbolId s : SymbolsIn(path)) {
    const AnalysisSymbol& symbol = snapshot_.Symbols[s];
    if (symbol.Kind == SymbolKind::kProcedure && symbol.Line == line) return s;
  }
  return std::nullopt;
}

const std::vector<SymbolId>& LspAnalysis::SymbolsIn(const std::string& path) const {
  // A static empty list lets an unknown path still return a reference.
  static const std::vector<SymbolId> kNone;
  const auto found = symbolsIn_.find(path);
  return found == symbolsIn_.end() ? kNone : found->second;
}

std::optional<SymbolId> LspAnalysis::EnclosingItem(const std::string& path,
                                                   std::int64_t line) const {
  // Picks the first procedure whose lines from Line to EndLine, both inclusive, hold the line.
  // Otherwise it falls back to the file's main code, which may also be absent.
  for (const SymbolId s : SymbolsIn(path)) {
    const AnalysisSymbol& symbol = snapshot_.Symbols[s];
    if (symbol.Kind == SymbolKind::kProcedure && line >= symbol.Line && line <= symbol.EndLine) {
      return s;
    }
  }
  return MainCodeOf(path);
}

std::vector<HierarchyCall> LspAnalysis::IncomingCalls(SymbolId symbol) const {
  std::vector<HierarchyCall> calls;
  if (symbol >= referencesTo_.size()) return calls;
  for (const std::size_t k : referencesTo_[symbol]) {
    const AnalysisReference& r = snapshot_.References[k];
    if (r.Kind != ReferenceKind::kCall || r.Result != Outcome::kResolved) continue;
    const std::string& path = snapshot_.PathOf(r);
    auto group = std::find_if(calls.begin(), calls.end(), [&](const HierarchyCall& c) {
      return c.Other == r.From && c.SitesPath == path;
    });
    if (group == calls.end()) group = calls.insert(calls.end(), HierarchyCall{r.From, path, {}});
    group->Sites.emplace_back(r.Line, r.Where);
  }
  return calls;
}

std::vector<HierarchyCall> LspAnalysis::OutgoingCalls(SymbolId symbol) const {
  std::vector<HierarchyCall> calls;
  if (symbol >= referencesFrom_.size()) return calls;
  for (const std::size_t k : referencesFrom_[symbol]) {
    const AnalysisReference& r = snapshot_.References[k];
    if (r.Kind != ReferenceKind::kCall || r.Result != Outcome::kResolved) continue;
    const std::string& path = snapshot_.PathOf(r);
    // Each target of a resolved call gets this site under its own group.
    for (const SymbolId target : r.Targets) {
      auto group = std::find_if(calls.begin(), calls.end(), [&](const HierarchyCall& c) {
        return c.Other == target && c.SitesPath == path;
      });
      if (group == calls.end()) {
        group = calls.insert(calls.end(), HierarchyCall{target, path, {}});
      }
      group->Sites.emplace_back(r.Line, r.Where);
    }
  }
  return calls;
}

std::int64_t LspAnalysis::CallerCount(SymbolId symbol) const {
  std::vector<SymbolId> callers;
  if (symbol >= referencesTo_.size()) return 0;
  for (const std::size_t k : referencesTo_[symbol]) {
    const AnalysisReference& r = snapshot_.References[k];
    // Counts distinct callers among resolved calls only; address and Declare references are left
    // out.
    if (r.Kind != ReferenceKind::kCall || r.Result != Outcome::kResolved) continue;
    if (std::find(callers.begin(), callers.end(), r.From) == callers.end()) {
      callers.push_back(r.From);
    }
  }
  return static_cast<std::int64_t>(callers.size());
}

std::string LspAnalysis::Hover(SymbolId symbol) const {
  const AnalysisSymbol& s = snapshot_.Symbols[symbol];
  std::string text = "```purebasic\n" + ToDisplay(s.DefinitionText) + "\n```\n";
  std::string facts;
  // A public procedure in module M with one caller gives the facts line "module `M`, public, 1
  // caller".
  facts += s.Module.empty() ? std::string("main code") : "module `" + ToDisplay(s.Module) + "`";
  if (s.Kind == SymbolKind::kMacro) facts += ", macro";
  if (s.Scope == SymbolScope::kPublic) facts += ", public";
  if (s.Scope == SymbolScope::kPrivate) facts += ", private";
  if (s.Kind == SymbolKind::kProcedure) {
    const std::int64_t callers = CallerCount(symbol);
    facts += ", " + std::to_string(callers) + (callers == 1 ? " caller" : " callers");
    if (s.Unreachable) facts += ", unreachable";
  }
  return text + facts;
}

std::vector<const AnalysisFinding*> LspAnalysis::Findings(const std::string& path) {
  std::vector<const AnalysisFinding*> found;
  // Findings are worded lazily, the first time their file is asked for. The returned pointers
  // point into snapshot_.Findings, which nothing here resizes.
  for (AnalysisFinding& f : snapshot_.Findings) {
    if (f.Path != path) continue;
    if (!f.Worded) Word(f);
    found.push_back(&f);
  }
  return found;
}

std::string_view LspAnalysis::LineOf(const std::string& path, std::int64_t line) {
  auto index = lines_.find(path);
  if (index == lines_.end())
    index = lines_.emplace(path, LineIndex(snapshot_.TextOf(path), true)).first;
  if (line < 1) return {};
  return index->second.Line(static_cast<std::size_t>(line - 1));
}

// The line a declaration goes above: the top-level statement that holds the
// call (the definition of the procedure it stands in, or the first line of
// a statement continued over several lines).
std::int64_t LspAnalysis::StatementStart(const std::string& path, std::int64_t line,
                                         SymbolId within) {
  const AnalysisSymbol& item = snapshot_.Symbols[within];
  // Inside a procedure, the declaration goes above the procedure's definition line.
  if (item.Kind == SymbolKind::kProcedure) return item.Line;
  while (line > 1) {
    const std::string previous(TrimTrailingBlanks(CodeOf(LineOf(path, line - 1))));
    const bool continued =
        !previous.empty() &&
        (previous.back() == ',' || previous.back() == '+' || previous.back() == '|' || [&] {
          const std::string folded = FoldedAscii(previous);
          for (const char* op : {" and", " or", " xor"}) {
            const std::string o = op;
            if (folded.size() >= o.size() &&
                folded.compare(folded.size() - o.size(), o.size(), o) == 0)
              return true;
          }
          return false;
        }());
    if (!continued) break;
    --line;
  }
  return line;
}

void LspAnalysis::Word(AnalysisFinding& f) {
  // Marked first, so Findings never words the same finding twice.
  f.Worded = true;
  const AnalysisSymbol& s = snapshot_.Symbols[f.Subject];
  const std::string declaration = DeclarationOf(s.DefinitionText);
  f.Message = ToDisplay(s.DisplayName) + "() is called before its definition (" +
              ToDisplay(std::string(FileNamePart(s.Path))) + ":" + std::to_string(s.Line) +
              ") without a Declare: add \"" + ToDisplay(declaration) + "\"";
  TextInsertion fix;
  const ModuleBlock* block = nullptr;
  // A private procedure's Declare goes into the first non-public Module block of the same name,
  // ASCII case ignored, just after that block's opening line.
  if (s.Scope == SymbolScope::kPrivate) {
    for (const ModuleBlock& b : snapshot_.Modules) {
      if (!b.Public && EqualsIgnoreAsciiCase(b.Name, s.Module)) {
        block = &b;
        break;
      }
    }
  }
  if (block != nullptr) {
    fix.Path = block->Path;
    fix.BeforeLine = block->Line + 1;
    const std::string_view line = LineOf(fix.Path, block->Line);
    // The indent is the opening line's leading blanks plus two spaces, so "  Module M" yields four
    // spaces before the declaration.
    fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) + "  " +
               declaration + "\n";
  } else {
    // Otherwise the Declare goes above the statement holding the first call, with that line's own
    // indentation.
    fix.Path = f.Path;
    fix.BeforeLine = StatementStart(f.Path, f.Line, f.Within);
    const std::string_view line = LineOf(fix.Path, fix.BeforeLine);
    fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) +
               declaration + "\n";
  }
  f.Fix = std::move(fix);
}

}  // namespace pbz::lsp
