#include "model/declare_need.h"

#include <memory>
#include <unordered_map>

#include "core/text.h"

namespace pbz {

namespace {

std::string PlaceKey(std::string_view path, std::int64_t line) {
  std::string key(path);
  key += '\0';
  key += std::to_string(line);
  return key;
}

}  // namespace

std::vector<DeclareNeed> DeclaresNeeded(const ProgramModel& model) {
  const std::vector<ModelSymbol>& symbols = model.Symbols();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> firstCall(symbols.size(), kNone);  // index of the reference
  std::vector<std::size_t> firstDeclare(symbols.size(), kNone);
  const std::vector<ModelReference>& references = model.References();
  for (std::size_t k = 0; k < references.size(); ++k) {
    const ModelReference& r = references[k];
    if (r.Outcome != Resolution::kResolved || r.Kind == ReferenceKind::kAddress) continue;
    std::vector<std::size_t>& first = r.Kind == ReferenceKind::kCall ? firstCall : firstDeclare;
    const auto [begin, end] = model.Targets(r);
    for (const SymbolId* t = begin; t != end; ++t) {
      if (first[*t] == kNone) first[*t] = k;  // references come in compile order
    }
  }
  std::vector<DeclareNeed> needs;
  for (SymbolId id = 0; id < symbols.size(); ++id) {
    const ModelSymbol& s = symbols[id];
    if (s.Kind != SymbolKind::kProcedure || s.Scope == SymbolScope::kPublic) continue;
    if (firstCall[id] == kNone) continue;
    const ModelReference& call = references[firstCall[id]];
    if (call.Order >= s.Order) continue;
    if (firstDeclare[id] != kNone && references[firstDeclare[id]].Order < call.Order) continue;
    needs.push_back(DeclareNeed{id, firstCall[id]});
  }
  return needs;
}

DeclareDecision DeclareDecisionOf(const ProgramModel& model) {
  auto needs = std::make_shared<std::unordered_map<std::string, DeclareEntry>>();
  for (const DeclareNeed& need : DeclaresNeeded(model)) {
    const ModelSymbol& s = model.Symbols()[need.Symbol];
    const ModelReference& call = model.References()[need.FirstCall];
    DeclareEntry entry;
    entry.FirstCallEntry = call.Entry;
    entry.FirstCallLine = call.Line;
    if (s.Scope == SymbolScope::kPrivate) {
      entry.Module = s.Module;
      for (const ModelModule& m : model.Modules()) {
        if (!EqualsIgnoreAsciiCase(m.Name, s.Module) || m.Entry >= model.Set().size()) continue;
        entry.ModuleFile = std::string(FileNamePart(model.Set()[m.Entry].Path));
        entry.ModuleLine = m.Line;
        break;
      }
    }
    needs->emplace(PlaceKey(model.Set()[s.Entry].Path, s.Line), std::move(entry));
  }
  std::vector<std::string> paths;
  paths.reserve(model.Set().size());
  for (const SourceFileEntry& e : model.Set()) paths.push_back(e.Path);
  return [needs, paths = std::move(paths)](const ProcedureEntry& p) -> std::optional<DeclareEntry> {
    if (p.Source >= paths.size()) return std::nullopt;
    const auto found = needs->find(PlaceKey(paths[p.Source], p.LineNumber));
    if (found == needs->end()) return std::nullopt;
    DeclareEntry entry = found->second;
    entry.DefinitionLine = p.DefinitionLine;
    entry.FileName = p.FileName;
    entry.Entry = p.Source;
    entry.Line = p.LineNumber;
    return entry;
  };
}

}  // namespace pbz
