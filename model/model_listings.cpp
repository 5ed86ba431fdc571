/*
 * Builds listings from a finished program model alone. ListReferences makes two passes over the
 * model's references. The first lists the resolved calls and addresses that land on the asked-for
 * symbols. The second, after one empty row, lists the sites written with that name that stayed
 * unresolved or ambiguous. In both passes, references that follow each other on one file line fold
 * into one row. NotCompiledNotes matches each include record to the skipped include statement, or
 * to that of the nearest unwalked ancestor, that kept it out of compiled code. SymbolsText writes
 * every symbol as tab-separated lines, JSON lines, or a sorted tags file.
 */
#include "model/model_listings.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/json_text.h"
#include "core/text.h"
#include "model/target.h"

namespace pbz {

namespace {

std::string EnclosingCell(const ProgramModel& model, SymbolId from) {
  // The main code stands in no procedure, so the cell is empty.
  if (from == kNoSymbol) return {};
  const ModelSymbol& s = model.Symbols()[from];
  return PadLineNumber(s.Line) + " " + s.DefinitionLine;
}

// The item part of a written name ("Count" of "Bit::Count").
std::string_view ItemOf(std::string_view written) {
  const std::size_t colons = written.rfind("::");
  // The last "::" counts: "A::B::C" gives "C".
  return colons == std::string_view::npos ? written : written.substr(colons + 2);
}

// A tags file field may hold no TAB or line end.
std::string TagText(std::string_view text) {
  std::string out;
  for (const char c : text) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

void ListReferences(const ProgramModel& model, const std::string& name,
                    const std::vector<SymbolId>& symbols, ResultSink& list) {
  const auto wanted = [&](SymbolId id) {
    return std::find(symbols.begin(), symbols.end(), id) != symbols.end();
  };
  std::size_t lastEntry = static_cast<std::size_t>(-1);
  std::int64_t lastLine = -1;
  for (const ModelReference& r : model.References()) {
    // Declares are no sites of use, and unresolved or ambiguous references wait for the second
    // pass.
    if (r.Kind == ReferenceKind::kDeclare || r.Outcome != Resolution::kResolved) continue;
    const auto [first, last] = model.Targets(r);
    // The first wanted target names the row's symbol.
    const SymbolId* hit = std::find_if(first, last, wanted);
    if (hit == last) continue;
    // Only references that follow one another in the model's order fold into one row.
    if (r.Entry == lastEntry && r.Line == lastLine) continue;  // one row per line
    lastEntry = r.Entry;
    lastLine = r.Line;
    Row row;
    row.Cells[kLine] = std::to_string(r.Line);
    row.Cells[kCalls] = std::string(model.LineText(r));
    row.Cells[kFunction] = EnclosingCell(model, r.From);
    row.Cells[kFile] = std::string(FileNamePart(model.Set()[r.Entry].Path));
    if (r.ViaMacro || r.ViaImport) row.Background = kIndirectReferenceShade;
    if (r.CaseDiffers) row.TextColour[kCalls] = kCaseDiffersRed;
    row.Symbol = model.Symbols()[*hit].DisplayName();
    list.AddRow(row);
  }
  // The sites that name it but could not be pinned down.
  const std::string_view item = ItemOf(name);
  // The module runs up to the first "::", while the item follows the last.
  const std::size_t colons = name.find("::");
  const std::string_view module =
      colons == std::string::npos ? std::string_view() : std::string_view(name).substr(0, colons);
  bool separated = false;
  lastEntry = static_cast<std::size_t>(-1);
  lastLine = -1;
  for (const ModelReference& r : model.References()) {
    if (r.Kind == ReferenceKind::kDeclare || r.Outcome == Resolution::kResolved) continue;
    if (!EqualsIgnoreAsciiCase(r.Name, item)) continue;
    // When either side names no module, the site matches whatever module the other names.
    if (!module.empty() && !r.Module.empty() && !EqualsIgnoreAsciiCase(r.Module, module)) {
      continue;
    }
    if (r.Entry == lastEntry && r.Line == lastLine) continue;
    lastEntry = r.Entry;
    lastLine = r.Line;
    // The empty separating row comes only before the first such site.
    if (!separated) {
      list.AddRow(Row{});
      separated = true;
    }
    Row row;
    row.Cells[kLine] = std::to_string(r.Line);
    row.Cells[kCalls] = std::string(model.LineText(r));
    if (r.Outcome == Resolution::kUnresolved) {
      row.Cells[kCount] = "unresolved";
    } else {
      std::string candidates;
      const auto [first, last] = model.Targets(r);
      for (const SymbolId* t = first; t != last; ++t) {
        const std::string display = model.Symbols()[*t].DisplayName();
        // A name already in the list is not added again, so "A::X, B::X" appears instead of "A::X,
        // A::X, B::X". The test is a substring search.
        if (candidates.find(display) != std::string::npos) continue;
        candidates += (candidates.empty() ? "" : ", ") + display;
      }
      row.Cells[kCount] = "ambiguous: " + candidates;
    }
    row.Cells[kFunction] = EnclosingCell(model, r.From);
    row.Cells[kFile] = std::string(FileNamePart(model.Set()[r.Entry].Path));
    row.Symbol = r.Written();
    list.AddRow(row);
  }
}

std::vector<std::string> NotCompiledNotes(const ProgramModel& model,
                                          const std::vector<IncludeRecord>& includes) {
  const SourceSet& set = model.Set();
  const std::vector<SkippedInclude>& skipped = model.SkippedIncludes();
  const auto noteOf = [&](const SkippedInclude& s) {
    return "not compiled for " + TargetDescription(model.TargetSettings()) + " (CompilerIf at " +
           std::string(FileNamePart(set[s.ConditionEntry].Path)) + " line " +
           std::to_string(s.ConditionLine) + ")";
  };
  // The statement that kept an entry out, for entries the walk never reached.
  std::map<std::pair<std::size_t, std::int64_t>, const SkippedInclude*> skippedAt;
  for (const SkippedInclude& s : skipped)
    skippedAt.emplace(std::make_pair(s.IncludingEntry, s.Line), &s);
  const auto skippedStatement = [&](std::size_t including, std::int64_t line) {
    const auto found = skippedAt.find(std::make_pair(including, line));
    return found == skippedAt.end() ? static_cast<const SkippedInclude*>(nullptr) : found->second;
  };
  // The first walked entry of each file name, for statements the collection
  // dropped (they name only the including file).
  std::unordered_map<std::string, std::size_t> walkedByName;
  for (std::size_t e = 0; e < set.size(); ++e) {
    // emplace keeps the first walked entry of each folded file name.
    if (model.Walked(e)) walkedByName.emplace(FoldedAscii(FileNamePart(set[e].Path)), e);
  }
  std::vector<std::string> notes(includes.size());
  for (std::size_t k = 0; k < includes.size(); ++k) {
    const IncludeRecord& record = includes[k];
    // Records without a positive line get an empty note.
    if (record.Line <= 0) continue;
    std::size_t including = kNoParent;
    // A record with an entry has its parent as the including entry. For a record the collection
    // dropped, the including entry is the walked entry of the file named by IncludedBy.
    if (record.Entry < set.size()) {
      including = set[record.Entry].Parent;
    } else {
      const auto found = walkedByName.find(FoldedAscii(record.IncludedBy));
      if (found != walkedByName.end()) including = found->second;
    }
    if (including >= set.size()) continue;
    if (const SkippedInclude* s = skippedStatement(including, record.Line)) {
      notes[k] = noteOf(*s);
      continue;
    }
    // Inside a file that only code not compiled includes: the statement
    // that kept its nearest ancestor out.
    for (std::size_t e = including; e < set.size() && !model.Walked(e); e = set[e].Parent) {
      if (const SkippedInclude* s = skippedStatement(set[e].Parent, set[e].IncludeLine)) {
        notes[k] = noteOf(*s);
        break;
      }
    }
  }
  return notes;
}

std::string SymbolsText(const ProgramModel& model, SymbolFormat format) {
  const std::vector<ModelSymbol>& symbols = model.Symbols();
  const auto declareLine = [](const ModelSymbol& s) {
    return s.DeclareLine > 0 ? std::to_string(s.DeclareLine) : std::string();
  };
  std::string out;
  if (format == SymbolFormat::kCtags) {
    std::vector<std::string> lines;
    for (const ModelSymbol& s : symbols) {
      std::string line = TagText(s.Name) + '\t' + TagText(model.Set()[s.Entry].Path) + '\t' +
                         std::to_string(s.Line) + ";\"\tkind:" + std::string(KindName(s.Kind));
      if (!s.Module.empty()) line += "\tmodule:" + TagText(s.Module);
      // ToDisplay comes before the sort, so the order and the duplicates are those of the written
      // lines.
      lines.push_back(ToDisplay(line));
    }
    std::sort(lines.begin(), lines.end());
    // Identical lines (same name, file, line, kind and module) are written once.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    out += "!_TAG_FILE_FORMAT\t2\t/extended format/\n";
    out += "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n";
    out += "!_TAG_PROGRAM_NAME\tpbzetrolin\t//\n";
    for (const std::string& line : lines) out += line + '\n';
    return out;
  }
  for (const ModelSymbol& s : symbols) {
    const std::string& path = model.Set()[s.Entry].Path;
    if (format == SymbolFormat::kTsv) {
      // Only the path has its tabs and line ends replaced; the display name goes as it is.
      std::string line = s.DisplayName() + '\t' + std::string(KindName(s.Kind)) + '\t' +
                         std::string(ScopeName(s.Scope)) + '\t' + TagText(path) + '\t' +
                         std::to_string(s.Line) + '\t' + declareLine(s) + '\n';
      out += ToDisplay(line);
    } else {
      out += "{\"name\":";
      AppendJsonString(out, s.DisplayName(), kSymbolTableJson);
      out += ",\"kind\":\"";
      out += KindName(s.Kind);
      out += "\",\"scope\":\"";
      out += ScopeName(s.Scope);
      out += "\",\"file\":";
      AppendJsonString(out, path, kSymbolTableJson);
      out += ",\"line\":" + std::to_string(s.Line) + ",\"declare_line\":";
      // A symbol without a public Declare gives null, not 0.
      out += s.DeclareLine > 0 ? std::to_string(s.DeclareLine) : std::string("null");
      out += "}\n";
    }
  }
  return out;
}

}  // namespace pbz
