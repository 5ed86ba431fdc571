// The snapshot from the program model: the source set read as the compiler
// reads it (modules, UseModule, macros, CompilerIf for the client's target),
// every symbol and reference resolved, and the findings of the check.
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

#include "calls/all_calls.h"
#include "core/row.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "lsp/analysis.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
#include "model/declare_need.h"
#include "model/program_model.h"
#include "model/target.h"
#include "scan/project_file.h"
#include "scan/source_file.h"
#include "scan/source_set.h"

namespace pbz::lsp {

namespace {

// A text the core can read as a file's: unsaved text goes through an
// anonymous in-memory file (never the user's folder), since texts reach
// the listings only as files read.
SharedText TextOfString(const std::string& text) {
  int fd = memfd_create("pbzetrolin-unsaved", MFD_CLOEXEC);
  FILE* fallback = nullptr;
  if (fd < 0) {
    fallback = tmpfile();
    if (fallback == nullptr) return nullptr;
    fd = fileno(fallback);
  }
  std::size_t written = 0;
  bool ok = true;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  SharedText read = ok ? ReadFileText("/proc/self/fd/" + std::to_string(fd)) : nullptr;
  if (fallback != nullptr) {
    fclose(fallback);
  } else {
    close(fd);
  }
  return read;
}

std::string Folded(std::string_view s) {
  return FoldedAscii(s);
}

// The code of a line: string literals blanked, the comment cut, so that
// names in them are not taken for uses.
std::string CodeOf(std::string_view line) {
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

Target TargetOf(const TargetOptions& options) {
  Target target;
  if (const auto os = ParseOs(options.Os)) target.Os = *os;
  if (const auto cpu = ParseCpu(options.Cpu)) target.Cpu = *cpu;
  if (options.CompilerVersion > 0) target.CompilerVersion = options.CompilerVersion;
  return target;
}

Span SpanOf(std::uint32_t column, std::uint32_t length) {
  return Span{column, static_cast<std::size_t>(column) + std::max<std::uint32_t>(length, 1)};
}

class SnapshotBuilder {
 public:
  SnapshotBuilder(const AnalysisInput& input, ScanControl& control)
      : input_(input), control_(control) {}

  std::optional<ProgramSnapshot> Build() {
    std::string mainFile = input_.MainFile;
    Target target = TargetOf(input_.Target);
    if (const auto source = ProjectMainSource(mainFile)) {
      ApplyProjectTarget(mainFile, target);
      mainFile = *source;
    }
    snapshot_.MainFile = CanonicalPath(mainFile);
    SourceCollection collection = CollectSources(mainFile, input_.PureBasicHome, true);
    set_ = std::move(collection.Set);
    LoadTexts();
    ModelOptions options;
    options.TargetSettings = target;
    options.Includes = &collection.Includes;
    options.Cache = input_.Cache.get();
    std::optional<ProgramModel> model;
    {
      SourceSet copy = set_;
      model = BuildProgramModel(copy, control_, options);
    }
    if (!model) return std::nullopt;
    AddMainCodes();
    AddSymbols(*model);
    AddModules(*model);
    AddReferences(*model);
    AddReferenceFindings();
    AddUnreachable(*model);
    AddMissingDeclares(*model);
    AddUnreadIncludes(collection, *model);
    return std::move(snapshot_);
  }

 private:
  // Every entry gets its text: the unsaved one when there is one.
  void LoadTexts() {
    std::unordered_map<std::string, SharedText> byPath;
    canonical_.resize(set_.size());
    for (std::size_t k = 0; k < set_.size(); ++k) {
      SourceFileEntry& entry = set_[k];
      canonical_[k] = CanonicalPath(entry.Path);
      const std::string& path = canonical_[k];
      auto known = byPath.find(path);
      if (known == byPath.end()) {
        SharedText text;
        const auto unsaved = input_.Overrides.find(path);
        if (unsaved != input_.Overrides.end()) {
          text = TextOfString(unsaved->second);
        } else {
          text = entry.Text ? entry.Text : ReadFileText(entry.Path);
        }
        known = byPath.emplace(path, text).first;
        snapshot_.Files.push_back(path);
        snapshot_.Texts[path] = text;
      }
      entry.Text = known->second;
    }
  }

  const std::string& PathOfEntry(std::size_t entry) const { return canonical_[entry]; }

  std::string_view LineOf(const std::string& path, std::int64_t line) {
    auto index = lineIndexes_.find(path);
    if (index == lineIndexes_.end()) {
      index = lineIndexes_.emplace(path, LineIndex(snapshot_.TextOf(path), true)).first;
    }
    if (line < 1) return {};
    return index->second.Line(static_cast<std::size_t>(line - 1));
  }

  std::int64_t LineCountOf(const std::string& path) {
    LineOf(path, 1);
    return static_cast<std::int64_t>(lineIndexes_.at(path).LineCount());
  }

  void AddMainCodes() {
    for (const std::string& path : snapshot_.Files) {
      AnalysisSymbol main;
      main.Name = "main code";
      main.DisplayName = "main code";
      main.Kind = SymbolKind::kMainCode;
      main.Path = path;
      main.Line = 1;
      main.EndLine = std::max<std::int64_t>(1, LineCountOf(path));
      main.DefinitionText = "main code of " + std::string(FileNamePart(path));
      mainCodeOf_[path] = Add(std::move(main));
    }
  }

  SymbolId Add(AnalysisSymbol symbol) {
    snapshot_.Symbols.push_back(std::move(symbol));
    return static_cast<SymbolId>(snapshot_.Symbols.size() - 1);
  }

  void AddSymbols(const ProgramModel& model) {
    symbolOf_.assign(model.Symbols().size(), 0);
    for (SymbolId id = 0; id < model.Symbols().size(); ++id) {
      const ModelSymbol& m = model.Symbols()[id];
      AnalysisSymbol s;
      s.Name = m.Name;
      s.Module = m.Module;
      s.DisplayName = m.DisplayName();
      s.Kind = m.Kind == pbz::SymbolKind::kMacro ? SymbolKind::kMacro : SymbolKind::kProcedure;
      s.Scope = m.Scope == pbz::SymbolScope::kPublic    ? SymbolScope::kPublic
                : m.Scope == pbz::SymbolScope::kPrivate ? SymbolScope::kPrivate
                                                        : SymbolScope::kMain;
      s.Path = PathOfEntry(m.Entry);
      s.Line = m.Line;
      s.EndLine = std::max(m.EndLine, m.Line);
      s.NameSpan = SpanOf(m.Column, m.Length);
      s.DefinitionText = m.DefinitionLine;
      if (m.DeclareLine > 0 && m.DeclareEntry < set_.size()) {
        s.DeclareLine = m.DeclareLine;
        s.DeclarePath = PathOfEntry(m.DeclareEntry);
        s.DeclareSpan = SpanOf(m.DeclareColumn, m.Length);
      }
      symbolOf_[id] = Add(std::move(s));
    }
  }

  void AddModules(const ProgramModel& model) {
    for (const ModelBlock& b : model.Blocks()) {
      ModuleBlock block;
      block.Name = b.Name;
      block.Path = PathOfEntry(b.Entry);
      block.Line = b.Line;
      block.EndLine = std::max(b.EndLine, b.Line);
      block.NameSpan = SpanOf(b.Column, b.Length);
      block.Public = b.Public;
      snapshot_.Modules.push_back(std::move(block));
    }
  }

  void AddReferences(const ProgramModel& model) {
    for (const ModelReference& m : model.References()) {
      AnalysisReference r;
      r.Path = PathOfEntry(m.Entry);
      r.From = m.From == kNoSymbol ? mainCodeOf_[r.Path] : symbolOf_[m.From];
      r.Line = m.Line;
      r.Where = SpanOf(m.Column, m.Length);
      r.Kind = m.Kind == pbz::ReferenceKind::kCall      ? ReferenceKind::kCall
               : m.Kind == pbz::ReferenceKind::kAddress ? ReferenceKind::kAddress
                                                        : ReferenceKind::kDeclare;
      r.Result = m.Outcome == Resolution::kResolved    ? Outcome::kResolved
                 : m.Outcome == Resolution::kAmbiguous ? Outcome::kAmbiguous
                                                       : Outcome::kUnresolved;
      const auto [first, last] = model.Targets(m);
      for (const pbz::SymbolId* t = first; t != last; ++t) r.Targets.push_back(symbolOf_[*t]);
      r.ViaMacro = m.ViaMacro;
      r.Written = m.Written;
      snapshot_.References.push_back(std::move(r));
    }
  }

  void AddReferenceFindings() {
    for (const AnalysisReference& r : snapshot_.References) {
      if (r.Kind == ReferenceKind::kDeclare || r.Result == Outcome::kResolved) continue;
      AnalysisFinding f;
      f.Path = r.Path;
      f.Line = r.Line;
      f.Where = r.Where;
      if (r.Result == Outcome::kAmbiguous) {
        f.Kind = FindingKind::kAmbiguous;
        f.Message = ToDisplay(r.Written) + " is ambiguous:";
        for (std::size_t k = 0; k < r.Targets.size(); ++k) {
          const AnalysisSymbol& t = snapshot_.Symbols[r.Targets[k]];
          f.Message += (k == 0 ? " " : ", ") + ToDisplay(t.DisplayName) + " (" +
                       ToDisplay(std::string(FileNamePart(t.Path))) + ":" + std::to_string(t.Line) +
                       ")";
        }
      } else {
        f.Kind = FindingKind::kUnresolved;
        f.Message = ToDisplay(r.Written) + " is not resolved: no such procedure in module " +
                    ToDisplay(r.Written.substr(0, r.Written.find("::")));
      }
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddUnreachable(const ProgramModel& model) {
    const CallGraph graph = CallGraphOf(model);
    const Reachability reach(graph);
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      if (reach.Reachable(n)) continue;
      AnalysisSymbol& s = snapshot_.Symbols[symbolOf_[graph.Nodes()[n].Symbol]];
      s.Unreachable = true;
      AnalysisFinding f;
      f.Kind = FindingKind::kUnreachable;
      f.Path = s.Path;
      f.Line = s.Line;
      f.Where = s.NameSpan;
      f.Message =
          ToDisplay(s.DisplayName) + " is unreachable: " + UnreachableReason(graph, reach, n);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  SymbolId FromOf(const std::string& path, std::int64_t line) {
    for (const AnalysisSymbol& s : snapshot_.Symbols) {
      if (s.Kind == SymbolKind::kProcedure && s.Path == path && line >= s.Line &&
          line <= s.EndLine) {
        return static_cast<SymbolId>(&s - snapshot_.Symbols.data());
      }
    }
    return mainCodeOf_[path];
  }

  // The line a declaration goes above: the top-level statement that holds
  // the call (the definition of the procedure it stands in, or the first
  // line of a statement continued over several lines).
  std::int64_t StatementStart(const std::string& path, std::int64_t line) {
    const SymbolId from = FromOf(path, line);
    const AnalysisSymbol& item = snapshot_.Symbols[from];
    if (item.Kind == SymbolKind::kProcedure) return item.Line;
    while (line > 1) {
      const std::string previous(TrimTrailingBlanks(CodeOf(LineOf(path, line - 1))));
      const bool continued =
          !previous.empty() &&
          (previous.back() == ',' || previous.back() == '+' || previous.back() == '|' || [&] {
            const std::string folded = Folded(previous);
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

  void AddMissingDeclares(const ProgramModel& model) {
    for (const DeclareNeed& need : DeclaresNeeded(model)) {
      const ModelSymbol& m = model.Symbols()[need.Symbol];
      const ModelReference& call = model.References()[need.FirstCall];
      const AnalysisSymbol& s = snapshot_.Symbols[symbolOf_[need.Symbol]];
      const std::string callPath = PathOfEntry(call.Entry);
      AnalysisFinding f;
      f.Kind = FindingKind::kMissingDeclare;
      f.Path = callPath;
      f.Line = call.Line;
      f.Where = SpanOf(call.Column, call.Length);
      const std::string declaration = DeclarationOf(m.DefinitionLine);
      f.Message = ToDisplay(s.DisplayName) + "() is called before its definition (" +
                  ToDisplay(std::string(FileNamePart(s.Path))) + ":" + std::to_string(s.Line) +
                  ") without a Declare: add \"" + ToDisplay(declaration) + "\"";
      TextInsertion fix;
      const ModuleBlock* block = nullptr;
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
        fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) +
                   "  " + declaration + "\n";
      } else {
        fix.Path = callPath;
        fix.BeforeLine = StatementStart(callPath, f.Line);
        const std::string_view line = LineOf(fix.Path, fix.BeforeLine);
        fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) +
                   declaration + "\n";
      }
      f.Fix = std::move(fix);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddUnreadIncludes(const SourceCollection& collection, const ProgramModel& model) {
    for (const IncludeRecord& record : collection.Includes) {
      if (!record.Missing || record.Line <= 0 || record.Entry >= set_.size()) continue;
      const std::size_t including = set_[record.Entry].Parent;
      if (including >= set_.size()) continue;
      // Nothing comes from code that is not compiled for the target.
      const bool skipped =
          std::any_of(model.SkippedIncludes().begin(), model.SkippedIncludes().end(),
                      [&](const SkippedInclude& s) {
                        return s.IncludingEntry == including && s.Line == record.Line;
                      });
      if (skipped || !model.Walked(including)) continue;
      AnalysisFinding f;
      f.Kind = FindingKind::kIncludeNotRead;
      f.Path = PathOfEntry(including);
      f.Line = record.Line;
      const std::string_view line = LineOf(f.Path, f.Line);
      const std::size_t at = line.find(record.Statement);
      f.Where = at == std::string_view::npos ? Span{0, line.size()}
                                             : Span{at, at + record.Statement.size()};
      f.Message =
          "include not read: " + ToDisplay(record.Statement) + ": " + ToDisplay(record.NotRead);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  const AnalysisInput& input_;
  ScanControl& control_;
  ProgramSnapshot snapshot_;
  SourceSet set_;
  std::vector<std::string> canonical_;  // per entry
  std::unordered_map<std::string, LineIndex> lineIndexes_;
  std::unordered_map<std::string, SymbolId> mainCodeOf_;
  std::vector<SymbolId> symbolOf_;  // per model symbol
};

}  // namespace

std::optional<ProgramSnapshot> BuildProgramSnapshot(const AnalysisInput& input,
                                                    ScanControl& control) {
  return SnapshotBuilder(input, control).Build();
}

}  // namespace pbz::lsp
