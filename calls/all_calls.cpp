#include "calls/all_calls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "calls/all_calls_hits.h"
#include "calls/all_calls_order.h"
#include "core/printed_text.h"
#include "core/text.h"
#include "match/normalise.h"

namespace pbz {

namespace {

// Texts compared byte by byte as unsigned values: capitals before small
// letters, a text before any longer text it starts.
bool ByteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The procedure text of a definition line: what follows the keyword and its
// blank, leading blanks removed. A TAB after the keyword counts like a space,
// as it does for the procedure listing; a line without any blank is taken
// whole, which gives a call term that cannot match an ordinary call.
std::string_view ProcedureTextOfDefinition(std::string_view definitionLine) {
  const std::size_t blank = definitionLine.find_first_of(" \t");
  if (blank == std::string_view::npos) return definitionLine;
  return TrimLeadingBlanks(definitionLine.substr(blank + 1));
}

// Decides whether a procedure needs a declaration: its earliest call stands
// before its definition and no Declare line stands before that call.
class EarlyCallCheck {
 public:
  using Position = CompileOrder::Position;
  EarlyCallCheck(const CompileOrder& order, Position definition)
      : order_(order), definition_(definition) {}

  void NoteCall(Position position, bool isDeclaration, std::size_t entry, std::int64_t line) {
    std::optional<Position>& earliest = isDeclaration ? earliestDeclaration_ : earliestCall_;
    if (!earliest || order_.Before(position, *earliest)) {
      earliest = position;
      if (!isDeclaration) firstCall_ = {entry, line};
    }
  }
  // The entry and line of the earliest call.
  std::pair<std::size_t, std::int64_t> FirstCall() const { return firstCall_; }

  bool NeedsDeclaration() const {
    if (!earliestCall_ || !order_.Before(*earliestCall_, definition_)) return false;
    return !(earliestDeclaration_ && order_.Before(*earliestDeclaration_, *earliestCall_));
  }

 private:
  const CompileOrder& order_;
  Position definition_;
  std::optional<Position> earliestCall_;
  std::optional<Position> earliestDeclaration_;
  std::pair<std::size_t, std::int64_t> firstCall_{0, 0};
};

// One block of the page: header row, a row per line that calls the procedure,
// closing row, then the count and the marks on the header row. Returns false
// when the user stopped the scan; the block then stays as far as it got.
//
// The calls come from memory, but the user can stop the listing at any line
// of the pass over the whole set that this block stands for: the lines
// between two calls are counted as one run (AbortCheckLines), each call line
// on its own after its row is added, so a stop leaves exactly the rows that a
// line-by-line pass would have left.
bool ListCallsOfProcedure(const ProcedureEntry& procedure, const std::vector<EntryHits>& calls,
                          const CallHitIndex& hits, const CompileOrder& order, const SourceSet& set,
                          ResultSink& list, ScanControl& control, DeclareList& declares,
                          const DeclareDecision& decide) {
  Row header;
  header.Cells[kLine] = std::to_string(procedure.LineNumber);
  header.Cells[kCalls] = procedure.DefinitionLine;
  header.Cells[kFile] = procedure.FileName;
  header.Entry = procedure.Source;
  header.Background = kHeaderGrey;
  const std::size_t headerRow = list.RowCount();
  list.HoldRowsFrom(headerRow);
  list.AddRow(header);

  EarlyCallCheck early(order, order.At(procedure.Source, procedure.LineNumber));
  std::int64_t count = 0;
  std::int64_t linesDone = 0;
  // One row for every call line, its cells overwritten: their room is kept.
  Row call;
  for (const EntryHits& entry : calls) {
    call.Cells[kFile] = FileNamePart(set[entry.Entry].Path);
    call.Entry = entry.Entry;
    const std::int64_t before = hits.LinesBefore(entry.Entry);
    for (const CallHit& hit : entry) {
      const std::int64_t visit = before + hit.Line;
      if (control.AbortCheckLines(visit - 1 - linesDone)) return false;
      call.Cells[kLine] = std::to_string(hit.Line);
      call.Cells[kCalls] = entry.Prepared(hit);
      call.Cells[kFunction] = entry.Enclosing(hit);
      call.TextColour[kCalls] =
          hit.CaseDiffers ? std::optional<Rgb>(kCaseDiffersRed) : std::nullopt;
      list.AddRow(call);
      ++count;
      early.NoteCall(order.At(entry.Entry, hit.Line), hit.Declaration, entry.Entry, hit.Line);
      if (control.AbortCheck()) return false;
      linesDone = visit;
    }
  }
  if (control.AbortCheckLines(hits.TotalLines() - linesDone)) return false;

  list.AppendRow(Row{});
  header.Cells[kCount] = std::to_string(count);
  if (count == 0) header.Background = kNeverCalledOrange;
  if (decide) {
    if (std::optional<DeclareEntry> entry = decide(procedure)) {
      header.CellBackground[kLine] = kCalledBeforeRed;
      declares.push_back(std::move(*entry));
    }
  } else if (early.NeedsDeclaration()) {
    header.CellBackground[kLine] = kCalledBeforeRed;
    const auto [callEntry, callLine] = early.FirstCall();
    DeclareEntry entry;
    entry.DefinitionLine = procedure.DefinitionLine;
    entry.FileName = procedure.FileName;
    entry.Entry = procedure.Source;
    entry.Line = procedure.LineNumber;
    entry.FirstCallEntry = callEntry;
    entry.FirstCallLine = callLine;
    declares.push_back(std::move(entry));
  }
  list.UpdateRow(headerRow, header);
  return true;
}

}  // namespace

void ListAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, ResultSink& list,
                           ScanControl& control, DeclareList& declares,
                           const DeclareDecision& decide) {
  control.ScanStarted();
  declares.clear();

  if (!index.empty()) {
    // Procedures of the same name (a file included twice) share their calls.
    std::vector<std::string> terms;
    std::vector<std::size_t> termOf;
    termOf.reserve(index.size());
    std::unordered_map<std::string, std::size_t> termIds;
    for (const ProcedureEntry& procedure : index) {
      std::string term = CallTermOf(ProcedureTextOfDefinition(procedure.DefinitionLine));
      const auto found = termIds.emplace(term, terms.size());
      if (found.second) terms.push_back(std::move(term));
      termOf.push_back(found.first->second);
    }
    // The calls of a term are let go after its last procedure, so they give
    // way to the rows as the page fills.
    std::vector<std::size_t> lastUse(terms.size(), 0);
    for (std::size_t p = 0; p < index.size(); ++p) lastUse[termOf[p]] = p;
    CallHitIndex hits(set, terms, control);
    const CompileOrder order(set);
    for (std::size_t p = 0; p < index.size(); ++p) {
      if (!ListCallsOfProcedure(index[p], hits.EntriesWithHits(termOf[p]), hits, order, set, list,
                                control, declares, decide)) {
        break;
      }
      if (lastUse[termOf[p]] == p) hits.Release(termOf[p]);
    }
  }

  control.ScanEnded();
}

// The declaration of a definition line: only the leading keyword changes, so
// "ProcedureDLL.s Foo()" gives "DeclareDLL.s Foo()" and a procedure named
// ProcedureCount keeps its name.
std::string DeclarationOf(const std::string& definitionLine) {
  constexpr std::string_view kKeyword = "Procedure";
  if (!StartsWith(definitionLine, kKeyword)) return definitionLine;
  return "Declare" + definitionLine.substr(kKeyword.size());
}

namespace {

// The Declare line of an entry, or a comment in its place where pasting it
// could do harm: a definition in a file whose name holds a control character
// (a line end in the name would make lines of code of the heading that names
// it), or a definition line that holds one.
std::string DeclareLineOf(const DeclareEntry& entry) {
  if (HasControl(entry.FileName, true)) {
    return "; left out, in " + PrintedPath(entry.FileName) + ": its name holds a control character";
  }
  std::string declaration = DeclarationOf(entry.DefinitionLine);
  if (HasControl(declaration, false)) {
    return "; left out, it holds a control character: " + PrintedText(declaration);
  }
  return declaration;
}

}  // namespace

std::string CopyDeclareBlock(DeclareList& declares) {
  if (declares.empty()) return {};
  // Module groups after the file groups, in byte order of the module name.
  std::stable_sort(declares.begin(), declares.end(),
                   [](const DeclareEntry& a, const DeclareEntry& b) {
                     if (a.Module.empty() != b.Module.empty()) return a.Module.empty();
                     if (!a.Module.empty()) return ByteLess(a.Module, b.Module);
                     return ByteLess(a.FileName, b.FileName);
                   });

  DeclareList grouped;
  grouped.reserve(declares.size() * 2);
  std::string text;
  for (auto first = declares.begin(); first != declares.end();) {
    const std::string fileName = first->FileName;
    const std::string module = first->Module;
    const auto last = std::find_if(first, declares.end(), [&](const DeclareEntry& entry) {
      return module.empty() ? (!entry.Module.empty() || entry.FileName != fileName)
                            : entry.Module != module;
    });
    std::stable_sort(first, last, [](const DeclareEntry& a, const DeclareEntry& b) {
      return ByteLess(a.DefinitionLine, b.DefinitionLine);
    });
    // The comment lines name files quoted when their names hold a control
    // character: a pasted comment stays one comment.
    std::string heading;
    if (!module.empty()) {
      heading = "; Declares for module " + module + ": paste inside \"Module " + module + "\" (" +
                PrintedPath(first->ModuleFile) + " line " + std::to_string(first->ModuleLine) + ")";
    } else {
      heading = grouped.empty() ? ";" + PrintedPath(fileName)
                                : "; Declares from: " + PrintedPath(fileName);
    }
    text += heading + "\r\n";
    for (auto entry = first; entry != last; ++entry) text += DeclareLineOf(*entry) + "\r\n";
    DeclareEntry head;
    head.DefinitionLine = std::move(heading);
    grouped.push_back(std::move(head));
    grouped.insert(grouped.end(), std::make_move_iterator(first), std::make_move_iterator(last));
    first = last;
  }
  declares = std::move(grouped);
  return text;
}

}  // namespace pbz
