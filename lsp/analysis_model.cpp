// The snapshot from the program model: the source set read as the compiler
// reads it (modules, UseModule, macros, CompilerIf for the client's target),
// every symbol and reference resolved, and the findings of the check.
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <system_error>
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

// The lines of a text that the source collection reads: include statements
// (with their line numbers, which place the included files in compile
// order) and anything that may define a constant an include name is built
// from. An edit that leaves these as they were leaves the collection as it
// was; one that only moves the include statements up or down leaves it as it
// was but for their line numbers.
struct CollectedLine {
  bool Include = false;
  std::int64_t Number = 0;  // for an include line
  std::string_view Text;
};

std::vector<CollectedLine> CollectedLines(std::string_view text) {
  std::vector<CollectedLine> lines;
  // CR and NUL end lines too for the collection: such a text is taken whole.
  if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
    lines.push_back(CollectedLine{false, 0, text});
    return lines;
  }
  std::int64_t number = 1;
  for (std::size_t start = 0; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (FoldedAscii(line).find("include") != std::string::npos) {
      lines.push_back(CollectedLine{true, number, line});
    } else if (line.find('#') != std::string_view::npos) {
      lines.push_back(CollectedLine{false, 0, line});
    }
    start = end + 1;
  }
  return lines;
}

// Where each include line went, old number to new; nothing when the
// collected lines differ otherwise.
std::optional<std::map<std::int64_t, std::int64_t>> MovedIncludeLines(std::string_view before,
                                                                      std::string_view after) {
  const std::vector<CollectedLine> a = CollectedLines(before);
  const std::vector<CollectedLine> b = CollectedLines(after);
  if (a.size() != b.size()) return std::nullopt;
  std::map<std::int64_t, std::int64_t> moved;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].Include != b[k].Include || a[k].Text != b[k].Text) return std::nullopt;
    if (a[k].Include && a[k].Number != b[k].Number) moved[a[k].Number] = b[k].Number;
  }
  return moved;
}

// What the snapshot takes from the model's call graph and Declare decision.
struct ModelFindings {
  std::unique_ptr<CallGraph> Graph;  // on the heap: Reach refers to it
  std::unique_ptr<Reachability> Reach;
  std::vector<DeclareNeed> Needs;
};

ModelFindings FindOnModel(const ProgramModel& model) {
  ModelFindings found;
  found.Graph = std::make_unique<CallGraph>(CallGraphOf(model, GraphDetail::kReachability));
  found.Reach = std::make_unique<Reachability>(*found.Graph);
  found.Needs = DeclaresNeeded(model);
  return found;
}

}  // namespace

class AnalysisCache {
 public:
  FileModelCache Models;
  // The last collection, while it holds.
  bool Collected = false;
  std::string MainFile;
  std::string Home;
  SourceCollection Collection;         // the entries keep the texts they were read with
  std::vector<std::string> Canonical;  // per entry
  // The text each file was read with (the unsaved one when there was one).
  std::unordered_map<std::string, SharedText> Texts;
  std::set<std::string> Unsaved;  // the paths that had unsaved texts
};

std::shared_ptr<AnalysisCache> NewAnalysisCache() {
  return std::make_shared<AnalysisCache>();
}

void NoteDiskChanged(AnalysisCache& cache) {
  cache.Collected = false;
}

namespace {

class SnapshotBuilder {
 public:
  SnapshotBuilder(const AnalysisInput& input, ScanControl& control)
      : input_(input), control_(control), cache_(input.Cache ? *input.Cache : ownCache_) {}

  std::optional<ProgramSnapshot> Build() {
    std::string mainFile = input_.MainFile;
    Target target = TargetOf(input_.Target);
    if (const auto source = ProjectMainSource(mainFile)) {
      ApplyProjectTarget(mainFile, target);
      mainFile = *source;
    }
    snapshot_.MainFile = CanonicalPath(mainFile);
    if (!Reusable(mainFile)) Collect(mainFile);
    TakeEdits();
    set_ = cache_.Collection.Set;
    canonical_ = cache_.Canonical;
    LoadTexts();
    ModelOptions options;
    options.TargetSettings = target;
    options.Includes = &cache_.Collection.Includes;
    options.Cache = &cache_.Models;
    options.LineTexts = false;  // the answers quote no lines
    std::optional<ProgramModel> model;
    {
      SourceSet copy = set_;
      model = BuildProgramModel(copy, control_, options);
    }
    if (!model) return std::nullopt;
    // Room for every symbol at once: grown by doubling, the copies of a
    // large program's symbols took longer than making them.
    snapshot_.Symbols.reserve(snapshot_.Files.size() + model->Symbols().size());
    AddMainCodes();
    AddSymbols(*model);
    // Reachability and the missing Declares read the model alone: worked
    // out on a thread of their own while the snapshot copies the
    // references. Not beside the symbols: both make many small strings, and
    // the server's threads share one heap (see HugePageTunables).
    const auto find = [&model] { return FindOnModel(*model); };
    std::future<ModelFindings> pending;
    try {
      pending = std::async(std::launch::async, find);
    } catch (const std::system_error&) {
      pending = std::async(std::launch::deferred, find);
    }
    AddModules(*model);
    AddReferences(*model);
    AddMainCodeLines(*model);
    const ModelFindings found = pending.get();
    AddUnreachable(*found.Graph, *found.Reach);
    AddMissingDeclares(*model, found.Needs);
    AddUnreadIncludes(cache_.Collection, *model);
    AddDuplicateModules(*model);
    AddExpansionCuts(*model);
    return std::move(snapshot_);
  }

 private:
  // Whether the last collection still holds: nothing changed on disk, and
  // the unsaved texts leave every include statement and constant as it was.
  bool Reusable(const std::string& mainFile) {
    if (!cache_.Collected || cache_.MainFile != mainFile || cache_.Home != input_.PureBasicHome) {
      return false;
    }
    for (const std::string& path : cache_.Unsaved) {
      if (input_.Overrides.count(path) == 0) return false;  // back to the disk's text
    }
    moved_.clear();
    for (const auto& [path, text] : input_.Overrides) {
      const auto old = cache_.Texts.find(path);
      if (old == cache_.Texts.end()) continue;  // not a file of the program
      if (!old->second) return false;
      if (old->second->View() == text) continue;
      auto moved = MovedIncludeLines(old->second->View(), text);
      if (!moved) return false;
      if (moved->empty()) continue;
      if (!DroppedIncludesKnown(path, *moved)) return false;
      moved_.emplace(path, std::move(*moved));
    }
    return true;
  }

  // Statements dropped as already included are known by the name of the
  // including file alone: with two files of that name it is not clear whose
  // moved.
  bool DroppedIncludesKnown(const std::string& path,
                            const std::map<std::int64_t, std::int64_t>& moved) const {
    const std::string_view name = FileNamePart(path);
    const bool dropped = std::any_of(cache_.Collection.Includes.begin(),
                                     cache_.Collection.Includes.end(), [&](const IncludeRecord& r) {
                                       return r.Entry == kNoParent && r.IncludedBy == name &&
                                              moved.count(r.Line) != 0;
                                     });
    if (!dropped) return true;
    for (const std::string& other : cache_.Canonical) {
      if (other != path && FileNamePart(other) == name) return false;
    }
    return true;
  }

  // Collects the sources, unsaved texts standing for their files.
  void Collect(const std::string& mainFile) {
    std::vector<UnsavedText> unsaved;
    for (const auto& [path, text] : input_.Overrides) {
      struct stat info {};
      if (stat(path.c_str(), &info) != 0) continue;
      unsaved.push_back(UnsavedText{FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                 static_cast<std::uint64_t>(info.st_ino)},
                                    MakeText(text)});
    }
    cache_.Collection = CollectSources(mainFile, input_.PureBasicHome, unsaved);
    cache_.Canonical.clear();
    cache_.Texts.clear();
    CanonicalPaths canonical;
    for (const SourceFileEntry& entry : cache_.Collection.Set) {
      cache_.Canonical.push_back(canonical.Of(entry.Path));
      cache_.Texts.emplace(cache_.Canonical.back(), entry.Text);
    }
    cache_.Unsaved.clear();
    for (const auto& entry : input_.Overrides) cache_.Unsaved.insert(entry.first);
    cache_.MainFile = mainFile;
    cache_.Home = input_.PureBasicHome;
    cache_.Collected = true;
  }

  // The unsaved texts go into the kept collection in place of what it read.
  void TakeEdits() {
    for (const auto& [path, text] : input_.Overrides) {
      const auto old = cache_.Texts.find(path);
      if (old == cache_.Texts.end() || (old->second && old->second->View() == text)) continue;
      old->second = MakeText(text);
      for (std::size_t k = 0; k < cache_.Collection.Set.size(); ++k) {
        if (cache_.Canonical[k] == path) cache_.Collection.Set[k].Text = old->second;
      }
    }
    SourceSet& set = cache_.Collection.Set;
    // Named, not bound: lambdas cannot capture structured bindings in C++17.
    for (const auto& movedInFile : moved_) {
      const std::string& path = movedInFile.first;
      const auto& moved = movedInFile.second;
      const auto renumber = [&moved](std::int64_t& line) {
        const auto found = moved.find(line);
        if (found != moved.end()) line = found->second;
      };
      const auto includedFromHere = [&](std::size_t entry) {
        return entry < set.size() && set[entry].Parent < set.size() &&
               cache_.Canonical[set[entry].Parent] == path;
      };
      for (std::size_t k = 0; k < set.size(); ++k) {
        if (includedFromHere(k)) renumber(set[k].IncludeLine);
      }
      const std::string_view name = FileNamePart(path);
      for (IncludeRecord& record : cache_.Collection.Includes) {
        if (record.Line <= 0) continue;
        if (record.Entry == kNoParent ? record.IncludedBy == name
                                      : includedFromHere(record.Entry)) {
          renumber(record.Line);
        }
      }
    }
    moved_.clear();
  }

  // Every entry gets its text: the kept one, or the disk's for a file the
  // collection could not read.
  void LoadTexts() {
    std::unordered_map<std::string_view, std::uint32_t> fileOfPath;
    fileOfEntry_.resize(set_.size());
    for (std::size_t k = 0; k < set_.size(); ++k) {
      SourceFileEntry& entry = set_[k];
      const std::string& path = canonical_[k];
      const auto file = fileOfPath.emplace(path, static_cast<std::uint32_t>(fileOfPath.size()));
      fileOfEntry_[k] = file.first->second;
      if (!file.second) {
        entry.Text = snapshot_.Texts.find(path)->second;
        continue;
      }
      const auto kept = cache_.Texts.find(path);
      entry.Text = kept != cache_.Texts.end() ? kept->second : nullptr;
      if (!entry.Text) entry.Text = ReadFileText(entry.Path);
      snapshot_.Texts.emplace(path, entry.Text);
      snapshot_.Files.push_back(path);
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

  // The main code of each file, its end line filled in by AddMainCodeLines.
  void AddMainCodes() {
    for (const std::string& path : snapshot_.Files) {
      AnalysisSymbol main;
      main.Name = "main code";
      main.DisplayName = "main code";
      main.Kind = SymbolKind::kMainCode;
      main.Path = path;
      main.Line = 1;
      main.EndLine = 1;
      main.DefinitionText = "main code of " + std::string(FileNamePart(path));
      mainCodeOf_[path] = Add(std::move(main));
    }
  }

  // Each main code ends at its file's last line: the model counted the
  // lines of every source it read; a file it did not read as source (binary
  // data, UTF-16) is counted here.
  void AddMainCodeLines(const ProgramModel& model) {
    for (std::size_t k = 0; k < set_.size(); ++k) {
      std::int64_t lines = model.Lines(k);
      if (lines == 0) {
        const std::string_view text = snapshot_.TextOf(canonical_[k]);
        if (text.empty()) continue;
        lines = static_cast<std::int64_t>(LineIndex(text, true).LineCount());
      }
      snapshot_.Symbols[mainCodeOf_[canonical_[k]]].EndLine = std::max<std::int64_t>(1, lines);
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
    snapshot_.References.reserve(model.References().size());
    // References come file by file: the main code is looked up once per run.
    std::size_t runEntry = kNoParent;
    SymbolId runMainCode = 0;
    for (const ModelReference& m : model.References()) {
      AnalysisReference r;
      r.File = fileOfEntry_[m.Entry];
      if (m.From == kNoSymbol && m.Entry != runEntry) {
        runEntry = m.Entry;
        runMainCode = mainCodeOf_[PathOfEntry(m.Entry)];
      }
      r.From = m.From == kNoSymbol ? runMainCode : symbolOf_[m.From];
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
      if (r.Kind != ReferenceKind::kDeclare && r.Result != Outcome::kResolved) {
        AddReferenceFinding(r, m.Written());
      }
      snapshot_.References.push_back(std::move(r));
    }
  }

  // An unresolved or ambiguous site, quoting the name as written
  // ("M::Name" or "Name").
  void AddReferenceFinding(const AnalysisReference& r, const std::string& written) {
    AnalysisFinding f;
    f.Path = snapshot_.PathOf(r);
    f.Line = r.Line;
    f.Where = r.Where;
    if (r.Result == Outcome::kAmbiguous) {
      f.Kind = FindingKind::kAmbiguous;
      f.Message = ToDisplay(written) + " is ambiguous:";
      for (std::size_t k = 0; k < r.Targets.size(); ++k) {
        const AnalysisSymbol& t = snapshot_.Symbols[r.Targets[k]];
        f.Message += (k == 0 ? " " : ", ") + ToDisplay(t.DisplayName) + " (" +
                     ToDisplay(std::string(FileNamePart(t.Path))) + ":" + std::to_string(t.Line) +
                     ")";
      }
    } else {
      f.Kind = FindingKind::kUnresolved;
      f.Message = ToDisplay(written) + " is not resolved: no such procedure in module " +
                  ToDisplay(written.substr(0, written.find("::")));
    }
    snapshot_.Findings.push_back(std::move(f));
  }

  void AddUnreachable(const CallGraph& graph, const Reachability& reach) {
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

  // Worded when its file's findings are asked for (LspAnalysis::Findings):
  // a large program has thousands, an editor shows those of a few files.
  void AddMissingDeclares(const ProgramModel& model, const std::vector<DeclareNeed>& needs) {
    snapshot_.Findings.reserve(snapshot_.Findings.size() + needs.size());
    for (const DeclareNeed& need : needs) {
      const ModelReference& call = model.References()[need.FirstCall];
      AnalysisFinding f;
      f.Kind = FindingKind::kMissingDeclare;
      f.Path = PathOfEntry(call.Entry);
      f.Line = call.Line;
      f.Where = SpanOf(call.Column, call.Length);
      f.Subject = symbolOf_[need.Symbol];
      f.Within = call.From == kNoSymbol ? mainCodeOf_[f.Path] : symbolOf_[call.From];
      f.Worded = false;
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddExpansionCuts(const ProgramModel& model) {
    for (const ExpansionCut& cut : model.ExpansionCuts()) {
      AnalysisFinding f;
      f.Kind = FindingKind::kExpansionCut;
      f.Path = PathOfEntry(cut.Entry);
      f.Line = cut.Line;
      f.Where = Span{0, LineOf(f.Path, f.Line).size()};
      f.Message = "macro expansion cut: " + ToDisplay(cut.Words);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddDuplicateModules(const ProgramModel& model) {
    for (const DuplicateModule& twice : model.DuplicateModules()) {
      AnalysisFinding f;
      f.Kind = FindingKind::kDuplicateModule;
      f.Path = PathOfEntry(twice.Entry);
      f.Line = twice.Line;
      f.Where = SpanOf(twice.Column, twice.Length);
      f.Message = "module " + ToDisplay(twice.Name) + " is declared twice (first at " +
                  ToDisplay(std::string(FileNamePart(PathOfEntry(twice.FirstEntry)))) + ":" +
                  std::to_string(twice.FirstLine) + ")";
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddUnreadIncludes(const SourceCollection& collection, const ProgramModel& model) {
    for (const IncludeRecord& record : collection.Includes) {
      if (record.Missing && !record.Path.empty()) snapshot_.Absent.push_back(record.Path);
    }
    // Nothing comes from code that is not compiled for the target.
    std::set<std::pair<std::size_t, std::int64_t>> skippedAt;
    for (const SkippedInclude& s : model.SkippedIncludes()) {
      skippedAt.emplace(s.IncludingEntry, s.Line);
    }
    for (const IncludeRecord& record : collection.Includes) {
      if (!record.Missing || record.Line <= 0 || record.Entry >= set_.size()) continue;
      const std::size_t including = set_[record.Entry].Parent;
      if (including >= set_.size()) continue;
      const bool skipped = skippedAt.count({including, record.Line}) != 0;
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
  AnalysisCache ownCache_;  // when the caller keeps none
  // Per edited file, where its include statements went (old line, new line).
  std::map<std::string, std::map<std::int64_t, std::int64_t>> moved_;
  AnalysisCache& cache_;
  ProgramSnapshot snapshot_;
  SourceSet set_;
  std::vector<std::string> canonical_;      // per entry
  std::vector<std::uint32_t> fileOfEntry_;  // index into snapshot_.Files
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
