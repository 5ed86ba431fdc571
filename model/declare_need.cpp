#include "model/declare_need.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/text.h"

namespace pbz {

std::vector<DeclareNeed> DeclaresNeeded(const ProgramModel& model) {
  const std::vector<ModelSymbol>& symbols = model.Symbols();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  constexpr std::uint32_t kNever = static_cast<std::uint32_t>(-1);
  // Where in compile order each procedure is first declared: a Declare that
  // resolves to it.
  std::vector<std::uint32_t> declaredAt(symbols.size(), kNever);
  const std::vector<ModelReference>& references = model.References();
  for (const ModelReference& r : references) {
    if (r.Outcome != Resolution::kResolved || r.Kind != ReferenceKind::kDeclare) continue;
    const auto [begin, end] = model.Targets(r);
    for (const SymbolId* t = begin; t != end; ++t)
      declaredAt[*t] = std::min(declaredAt[*t], r.Order);
  }
  // A call needs a Declare only when none of the procedures it may mean (the
  // alternatives of a CompilerIf, the parts of a module declared twice) is
  // defined or declared before it: the compiler then knows the name.
  std::vector<std::size_t> firstCall(symbols.size(), kNone);
  for (std::size_t k = 0; k < references.size(); ++k) {
    const ModelReference& r = references[k];
    if (r.Outcome != Resolution::kResolved || r.Kind != ReferenceKind::kCall) continue;
    const auto [begin, end] = model.Targets(r);
    const bool known = std::any_of(begin, end, [&](SymbolId t) {
      return symbols[t].Order <= r.Order || declaredAt[t] < r.Order;
    });
    if (known) continue;
    for (const SymbolId* t = begin; t != end; ++t) {
      if (firstCall[*t] == kNone) firstCall[*t] = k;  // references come in compile order
    }
  }
  std::vector<DeclareNeed> needs;
  for (SymbolId id = 0; id < symbols.size(); ++id) {
    const ModelSymbol& s = symbols[id];
    if (s.Kind != SymbolKind::kProcedure || s.Scope == SymbolScope::kPublic) continue;
    if (firstCall[id] == kNone) continue;
    needs.push_back(DeclareNeed{id, firstCall[id]});
  }
  return needs;
}

DeclareDecision DeclareDecisionOf(const ProgramModel& model) {
  // What the decision keeps: the entries of the procedures that need a
  // Declare, found by where they are defined (a file, by its path: a file
  // included twice is one, and a line).
  struct Place {
    std::uint32_t File = 0;
    std::int64_t Line = 0;
    std::size_t Need = 0;  // into Entries
    bool operator<(const Place& other) const {
      return File != other.File ? File < other.File : Line < other.Line;
    }
  };
  struct Needs {
    std::vector<std::uint32_t> FileOfEntry;
    std::vector<Place> Places;  // sorted
    std::vector<DeclareEntry> Entries;
  };
  auto needs = std::make_shared<Needs>();
  const SourceSet& set = model.Set();
  {
    std::unordered_map<std::string_view, std::uint32_t> fileOfPath;
    needs->FileOfEntry.reserve(set.size());
    for (const SourceFileEntry& entry : set) {
      needs->FileOfEntry.push_back(
          fileOfPath.emplace(entry.Path, static_cast<std::uint32_t>(fileOfPath.size()))
              .first->second);
    }
  }
  // The first Module statement of each module, by its folded name.
  std::unordered_map<std::string, const ModelModule*> moduleOf;
  for (const ModelModule& m : model.Modules()) {
    if (m.Entry < set.size()) moduleOf.emplace(FoldedAscii(m.Name), &m);
  }
  for (const DeclareNeed& need : DeclaresNeeded(model)) {
    const ModelSymbol& s = model.Symbols()[need.Symbol];
    const ModelReference& call = model.References()[need.FirstCall];
    if (s.Entry >= set.size()) continue;
    DeclareEntry entry;
    entry.FirstCallEntry = call.Entry;
    entry.FirstCallLine = call.Line;
    if (s.Scope == SymbolScope::kPrivate) {
      entry.Module = s.Module;
      const auto found = moduleOf.find(FoldedAscii(s.Module));
      if (found != moduleOf.end()) {
        entry.ModuleFile = std::string(FileNamePart(set[found->second->Entry].Path));
        entry.ModuleLine = found->second->Line;
      }
    }
    needs->Places.push_back(Place{needs->FileOfEntry[s.Entry], s.Line, needs->Entries.size()});
    needs->Entries.push_back(std::move(entry));
  }
  // A procedure is defined once at a place: the first need found there is
  // the one, as a table keyed by the place kept it.
  std::stable_sort(needs->Places.begin(), needs->Places.end());
  return [needs](const ProcedureEntry& p) -> std::optional<DeclareEntry> {
    if (p.Source >= needs->FileOfEntry.size()) return std::nullopt;
    const Place wanted{needs->FileOfEntry[p.Source], p.LineNumber, 0};
    const auto found = std::lower_bound(needs->Places.begin(), needs->Places.end(), wanted);
    if (found == needs->Places.end() || found->File != wanted.File || found->Line != wanted.Line) {
      return std::nullopt;
    }
    DeclareEntry entry = needs->Entries[found->Need];
    entry.DefinitionLine = p.DefinitionLine;
    entry.FileName = p.FileName;
    entry.Entry = p.Source;
    entry.Line = p.LineNumber;
    return entry;
  };
}

}  // namespace pbz
