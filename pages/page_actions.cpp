/*
 * Opens and fills the window's result pages about procedures and the program, and draws a
 * procedure's call neighbourhood as Graphviz dot text. Most Show functions take the procedure from
 * a word, or from the selected row when the word is empty, then open a page, refresh the selector,
 * fill the page's list and show it. The callees, why, references and unreachable pages build a
 * call graph or a program model through ScanControl on each call. RelistModelPage rebuilds such a
 * page in place from the Kind and Title it was opened with, so those two fields must keep naming
 * what the page lists.
 */
#include "pages/page_actions.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "calls/calls.h"
#include "core/text.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "match/term_search.h"
#include "model/declare_need.h"
#include "model/model_listings.h"
#include "scan/source_files.h"

namespace pbz {

namespace {

// How far the window's call trees and pictures reach from their procedure.
constexpr int kCallersTreeDepth = 3;
// Picture depth used while the two-call neighbourhood holds at most kPictureDepthTwoNodes
// procedures; DrawNeighbourhood drops to depth 1 above that.
constexpr int kPictureDepth = 2;

// The source files page has an empty Kind and its fixed title. Its rows name files, not
// procedures, so the row-procedure lookups return nothing there.
bool OnSourceFilesPage(PageHost& pages) {
  const PageState* page = pages.CurrentState();
  return page && page->Kind.empty() && page->Title == kSourceFilesTitle;
}

// A cell that starts with a definition line, blanks aside.
std::optional<std::string> DefinitionCell(const std::string& cell) {
  // A cell that is empty or all blanks gives npos and so no definition. For "  Procedure Foo()",
  // start is 2 and the nine characters compared there are "Procedure".
  const std::size_t start = cell.find_first_not_of(" \t");
  if (start == std::string::npos || cell.compare(start, 9, "Procedure") != 0) return std::nullopt;
  return ProcedureTextInRow(cell.substr(start));
}

}  // namespace

// The Line and Function cells, joined by a space, are searched first. If that finds nothing and
// the Function cell has text, the row names no procedure. Only a row with an empty Function cell
// falls back to a definition line in its Calls cell.
std::optional<std::string> SelectedRowProcedure(PageHost& pages) {
  if (OnSourceFilesPage(pages)) return std::nullopt;
  const Row* row = pages.SelectedRowCells();
  if (!row) return std::nullopt;
  if (auto text = ProcedureTextInRow(row->Cells[kLine] + " " + row->Cells[kFunction])) return text;
  if (!row->Cells[kFunction].empty()) return std::nullopt;
  return DefinitionCell(row->Cells[kCalls]);
}

namespace {

// The rows of a page of the call graph about one procedure.
using GraphRows = std::function<void(const CallGraph&, const std::vector<NodeId>&, ResultSink&)>;

// Lists the current page's rows from a graph built for model; its header
// names the target, and says why when nothing was listed (empty, the words
// for a procedure that was found). The rows listed.
std::int64_t FillGraphPage(const std::string& procedureText, const SourceSet& set, PageHost& pages,
                           ScanControl& control, const ModelOptions& model, const GraphRows& list,
                           const std::string& empty) {
  // The target goes into the header before the graph is built, so the header names it even when
  // the build stops and lists nothing.
  pages.SetCurrentPageTarget(TargetDescription(model.TargetSettings));
  std::int64_t rows = 0;
  if (const std::optional<CallGraph> graph = BuildCallGraph(set, control, model)) {
    ResultSink& sink = pages.CurrentList();
    // The count is taken as the growth of the sink, so any rows already in the list are not
    // reported as new.
    const std::size_t before = sink.RowCount();
    const std::vector<NodeId> nodes = graph->NodesNamed(procedureText);
    list(*graph, nodes, sink);
    rows = static_cast<std::int64_t>(sink.RowCount() - before);
    // An unknown procedure takes precedence: the page says it is not defined for this target,
    // whatever the caller's empty text.
    if (nodes.empty()) {
      pages.SetCurrentPageEmptyReason(ProcedureName(procedureText) +
                                      " is not defined for this target");
    } else if (rows == 0) {
      pages.SetCurrentPageEmptyReason(empty);
    }
  }
  return rows;
}

// What a callees page that lists nothing says.
std::string CallsNothing(const std::string& procedureText) {
  return ProcedureName(procedureText) + " calls no procedure";
}

// A page of the call graph about one procedure, opened as the calls page
// opens: the page first, then the scan, the rows from list.
std::int64_t ShowGraphPage(const char* kind, const std::string& word, const SourceSet& set,
                           PageHost& pages, ScanControl& control, const ModelOptions& model,
                           const GraphRows& list) {
  // An empty word means the procedure comes from the selected row.
  const std::optional<std::string> procedureText =
      word.empty() ? SelectedRowProcedure(pages) : ProcedureTextOfWord(word);
  // No procedure: nothing is hidden or opened, and 0 rows are reported.
  if (!procedureText) return 0;
  pages.HideCurrentPage();
  pages.OpenResultPage(kind, *procedureText);
  pages.RefreshPageSelector();
  // Only a callees page gets its own words for an empty listing; a why page passes an empty text.
  const std::string empty = kind == kKindCallees ? CallsNothing(*procedureText) : std::string();
  const std::int64_t rows = FillGraphPage(*procedureText, set, pages, control, model, list, empty);
  pages.ShowCurrentPage();
  return rows;
}

GraphRows CalleeRows(const SourceSet& set) {
  // The lambda keeps a reference to set, so it must be called while that SourceSet lives; here it
  // is always used within the same action.
  return [&set](const CallGraph& graph, const std::vector<NodeId>& nodes, ResultSink& list) {
    ListCallees(graph, set, nodes, list);
  };
}

GraphRows WhyRows(const SourceSet& set) {
  return [&set](const CallGraph& graph, const std::vector<NodeId>& nodes, ResultSink& list) {
    ListWhy(graph, set, nodes, list);
  };
}

void FillUnreachable(const SourceSet& set, PageHost& pages, ScanControl& control,
                     const ModelOptions& model) {
  pages.SetCurrentPageTarget(TargetDescription(model.TargetSettings));
  if (const std::optional<CallGraph> graph = BuildCallGraph(set, control, model)) {
    ResultSink& sink = pages.CurrentList();
    ListUnreachable(*graph, sink);
    if (sink.RowCount() == 0) pages.SetCurrentPageEmptyReason("nothing is unreachable");
  }
}

// The leading number of a cell ("  12 Procedure Foo()" gives 12); 0 for none.
std::int64_t LeadingNumber(const std::string& cell) {
  // The loop stops at the first non-digit and stops adding digits once the value reaches 2^40, so
  // it cannot overflow. "  12 Procedure Foo()" gives 12, while "abc" and "" give 0.
  std::int64_t number = 0;
  std::size_t k = cell.find_first_not_of(' ');
  if (k == std::string::npos) return 0;
  for (; k < cell.size() && cell[k] >= '0' && cell[k] <= '9' && number < (1LL << 40); ++k) {
    number = number * 10 + (cell[k] - '0');
  }
  return number;
}

// What the references page of the procedures named by word is titled: the
// display name they share, else the name alone (every scope defining it).
// When the selected row lies in (or names) one of them, that one.
std::string ReferencesName(const ProgramModel& model, const std::vector<SymbolId>& symbols,
                           const std::string& procedureText, const Row* row) {
  // The row's file name is matched with the leading number of its Function cell, then that of its
  // Line cell. A symbol matches when the number falls in [Line, max(Line, EndLine)] and its
  // entry's file name equals the row's. The max keeps an EndLine below Line to the one line.
  if (row) {
    const std::string file(FileNamePart(row->Cells[kFile]));
    const std::int64_t lines[] = {LeadingNumber(row->Cells[kFunction]),
                                  LeadingNumber(row->Cells[kLine])};
    for (const std::int64_t line : lines) {
      if (line <= 0 || file.empty()) continue;
      for (const SymbolId id : symbols) {
        const ModelSymbol& symbol = model.Symbols()[id];
        if (symbol.Line <= line && line <= std::max(symbol.Line, symbol.EndLine) &&
            FileNamePart(model.Set()[symbol.Entry].Path) == file) {
          return symbol.DisplayName();
        }
      }
    }
  }
  // symbols is never empty here, since ShowReferences returns kNoSuchProcedure before calling.
  // Display names are compared ignoring ASCII case. If any differs, the bare name before "(" is
  // used.
  const std::string first = model.Symbols()[symbols.front()].DisplayName();
  const bool shared = std::all_of(symbols.begin(), symbols.end(), [&](SymbolId id) {
    return EqualsIgnoreAsciiCase(model.Symbols()[id].DisplayName(), first);
  });
  return shared ? first : ProcedureName(procedureText);
}

// Gives the rows of the references listing the entry of their file: the
// listing names a file by its name, and two files of a program may share
// one. A name that one file has is that file; a shared name is told apart
// by the line the reference stands on.
class RowsWithEntries : public ResultSink {
 public:
  // A path that the set holds more than once is kept once under its name. A name with exactly one
  // distinct path therefore resolves without looking at lines.
  RowsWithEntries(const ProgramModel& model, ResultSink& rows) : model_(model), rows_(rows) {
    const SourceSet& set = model.Set();
    for (std::size_t k = 0; k < set.size(); ++k) {
      std::vector<std::size_t>& entries = byName_[Folded(FileNamePart(set[k].Path))];
      const bool known = std::any_of(entries.begin(), entries.end(),
                                     [&](std::size_t e) { return set[e].Path == set[k].Path; });
      if (!known) entries.push_back(k);
    }
  }
  void AddRow(const Row& row) override { rows_.AddRow(WithEntry(row)); }
  void AppendRow(const Row& row) override { rows_.AppendRow(WithEntry(row)); }
  void HoldRowsFrom(std::size_t index) override { rows_.HoldRowsFrom(index); }
  void UpdateRow(std::size_t index, const Row& row) override {
    rows_.UpdateRow(index, WithEntry(row));
  }
  std::size_t RowCount() const override { return rows_.RowCount(); }

 private:
  static std::string Folded(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
  }

  Row WithEntry(const Row& row) {
    // Rows that already carry an entry, have no file cell or name a file the set doesn't know pass
    // through unchanged.
    if (row.Entry != kNoEntry || row.Cells[kFile].empty()) return row;
    const std::string name = Folded(row.Cells[kFile]);
    const auto found = byName_.find(name);
    if (found == byName_.end()) return row;
    Row named = row;
    if (found->second.size() == 1) {
      named.Entry = found->second.front();
      return named;
    }
    // places_ is built once, on the first row whose file name is shared. try_emplace keeps the
    // first reference for each name and line, so the earlier entry in References() wins.
    if (!placesKnown_) {
      // Only the references in files whose name another file shares.
      const SourceSet& set = model_.Set();
      for (const ModelReference& r : model_.References()) {
        const std::string file = Folded(FileNamePart(set[r.Entry].Path));
        if (byName_[file].size() > 1)
          places_.try_emplace(file + '\n' + std::to_string(r.Line), r.Entry);
      }
      placesKnown_ = true;
    }
    // Keys look like "misc.pb\n173", with the Line cell parsed by TextToInteger. Without a match
    // the row keeps kNoEntry.
    const auto place = places_.find(name + '\n' + std::to_string(TextToInteger(row.Cells[kLine])));
    if (place != places_.end()) named.Entry = place->second;
    return named;
  }

  const ProgramModel& model_;
  ResultSink& rows_;
  // Entries of distinct paths, by file name (letters A-Z folded).
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;
  // "name\nline" of a reference in a file of a shared name: its entry.
  std::unordered_map<std::string, std::size_t> places_;
  bool placesKnown_ = false;
};

void FillReferences(const ProgramModel& model, const std::string& name, PageHost& pages) {
  pages.SetCurrentPageTarget(TargetDescription(model.TargetSettings()));
  ResultSink& sink = pages.CurrentList();
  // The rows pass through the wrapper to gain entries. Counting on sink itself gives the same
  // number, since the wrapper's RowCount forwards to it.
  RowsWithEntries rows(model, sink);
  ListReferences(model, name, model.SymbolsNamed(name), rows);
  if (sink.RowCount() == 0) {
    pages.SetCurrentPageEmptyReason("nothing calls " + name + " or takes its address");
  }
}

}  // namespace

std::int64_t ShowProcedureCallees(const std::string& word, const SourceSet& set, PageHost& pages,
                                  ScanControl& control, const ModelOptions& model) {
  return ShowGraphPage(kKindCallees, word, set, pages, control, model, CalleeRows(set));
}

std::int64_t ShowWhyUsed(const std::string& word, const SourceSet& set, PageHost& pages,
                         ScanControl& control, const ModelOptions& model) {
  return ShowGraphPage(kKindWhy, word, set, pages, control, model, WhyRows(set));
}

void ShowUnreachable(const SourceSet& set, PageHost& pages, ScanControl& control,
                     const ModelOptions& model) {
  // The page opens under an empty Kind with this fixed title, which is how OnModelPage and
  // RelistModelPage recognise it later.
  pages.OpenResultPage("", kUnreachableTitle);
  pages.RefreshPageSelector();
  FillUnreachable(set, pages, control, model);
}

std::int64_t ShowReferences(const std::string& word, const SourceSet& set, PageHost& pages,
                            ScanControl& control, const ModelOptions& model) {
  const std::optional<std::string> procedureText =
      word.empty() ? SelectedRowProcedure(pages) : ProcedureTextOfWord(word);
  if (!procedureText) return 0;
  // The row, read before the scan lets the user change the selection.
  std::optional<Row> row;
  // The row matters only when the procedure came from the selection, where it picks which
  // same-named procedure titles the page.
  if (word.empty()) {
    if (const Row* selected = pages.SelectedRowCells()) row = *selected;
  }
  // The model is built before any page opens. A stopped build returns 0 and an unknown procedure
  // returns kNoSuchProcedure, and both leave the pages as they were.
  const std::optional<ProgramModel> built = BuildModelWithStop(set, control, model);
  if (!built) return 0;
  const std::vector<SymbolId> symbols = built->SymbolsNamed(*procedureText);
  if (symbols.empty()) return kNoSuchProcedure;
  const std::string name = ReferencesName(*built, symbols, *procedureText, row ? &*row : nullptr);
  pages.HideCurrentPage();
  pages.OpenResultPage(kKindRefs, name);
  pages.RefreshPageSelector();
  ResultSink& sink = pages.CurrentList();
  const std::size_t before = sink.RowCount();
  FillReferences(*built, name, pages);
  pages.ShowCurrentPage();
  // Only the rows this listing added are reported.
  return static_cast<std::int64_t>(sink.RowCount() - before);
}

std::optional<ProgramModel> BuildModelWithStop(const SourceSet& set, ScanControl& control,
                                               const ModelOptions& model) {
  control.ScanStarted();
  std::optional<ProgramModel> built = BuildProgramModel(set, control, model);
  // ScanEnded is called only when the build returned a model.
  if (built) control.ScanEnded();
  return built;
}

bool OnModelPage(PageHost& pages) {
  const PageState* page = pages.CurrentState();
  if (!page) return false;
  // Among pages with an empty Kind, only the unreachable page is built from the model.
  if (page->Kind.empty()) return page->Title == kUnreachableTitle;
  return page->Kind == kKindCallees || page->Kind == kKindWhy || page->Kind == kKindRefs;
}

bool RelistModelPage(const SourceSet& set, PageHost& pages, ScanControl& control,
                     const ModelOptions& model) {
  if (!OnModelPage(pages)) return false;
  // Copies: the page's state may change while the list is rebuilt.
  const std::string kind = pages.CurrentState()->Kind;
  const std::string title = pages.CurrentState()->Title;
  // The list is cleared and refilled while hidden, in the same order a new page is opened, then
  // shown again.
  pages.HideCurrentPage();
  pages.ClearCurrentList();
  if (kind == kKindCallees) {
    FillGraphPage(title, set, pages, control, model, CalleeRows(set), CallsNothing(title));
  } else if (kind == kKindWhy) {
    FillGraphPage(title, set, pages, control, model, WhyRows(set), std::string());
  } else if (kind == kKindRefs) {
    // The references branch sets the target itself because FillReferences runs only when the model
    // was built. The header names the target even after a stop.
    pages.SetCurrentPageTarget(TargetDescription(model.TargetSettings));
    if (const std::optional<ProgramModel> built = BuildModelWithStop(set, control, model)) {
      FillReferences(*built, title, pages);
    }
  } else {
    // Given OnModelPage, this branch is reached only for the unreachable page.
    FillUnreachable(set, pages, control, model);
  }
  pages.ShowCurrentPage();
  return true;
}

void FollowSelectedRow(const SourceSet& set, PageHost& pages, ScanControl& control,
                       const ModelOptions& model) {
  // On a callees page, following a row opens that procedure's callees; everywhere else it opens
  // its calls. The empty word makes both read the selected row.
  if (OnSourceFilesPage(pages)) return;
  const PageState* page = pages.CurrentState();
  if (page && page->Kind == kKindCallees) {
    ShowProcedureCallees("", set, pages, control, model);
  } else {
    ShowProcedureCalls("", set, pages, control);
  }
}

std::optional<std::string> SelectedRowCallersTree(const SourceSet& set, PageHost& pages,
                                                  ScanControl& control, const ModelOptions& model) {
  const std::optional<std::string> procedureText = SelectedRowProcedure(pages);
  if (!procedureText) return std::nullopt;
  return CallersTree(*procedureText, set, control, model);
}

std::optional<std::string> PageProcedure(PageHost& pages) {
  const PageState* page = pages.CurrentState();
  if (!page || page->Title.empty()) return std::nullopt;
  // Only calls, callees and why pages are titled with the procedure text itself. A references
  // page's title comes from ReferencesName, so it is not taken.
  if (page->Kind != kKindProc && page->Kind != kKindCallees && page->Kind != kKindWhy) {
    return std::nullopt;
  }
  return page->Title;
}

std::string ProcedureName(const std::string& procedureText) {
  // Text before the first "(", or all of it when there is none: "Foo(a, b)" gives "Foo".
  return procedureText.substr(0, procedureText.find('('));
}

std::optional<std::string> CallersTree(const std::string& procedureText, const SourceSet& set,
                                       ScanControl& control, const ModelOptions& model) {
  const std::optional<CallGraph> graph = BuildCallGraph(set, control, model);
  if (!graph) return std::nullopt;
  // Callers up to three calls away. A stopped build or an empty tree both give nullopt.
  const std::vector<TreeLine> lines = CallTree(*graph, graph->NodesNamed(procedureText),
                                               TreeDirection::kCallers, kCallersTreeDepth);
  if (lines.empty()) return std::nullopt;
  return CallTreeText(*graph, lines);
}

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  // Counted(1, "caller", "callers") gives "1 caller"; 0 and 2 take the plural.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

constexpr Rgb kCentreBlue{170, 210, 255};

}  // namespace

NeighbourhoodPicture DrawNeighbourhood(const CallGraph& graph, NodeId centre, std::size_t maxNodes,
                                       const FileLabel& fileLabel) {
  NeighbourhoodPicture picture;
  constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  bool cut = false;
  // This first pass is uncapped and only counts the procedures within two calls, to choose the
  // depth. The cut flag it sets is overwritten below.
  const std::vector<NodeId> withinTwo = Neighbourhood(graph, centre, 2, kAll, cut);
  picture.WithinTwo = withinTwo.size();
  picture.Depth = withinTwo.size() > kPictureDepthTwoNodes ? 1 : kPictureDepth;
  picture.Nodes = Neighbourhood(graph, centre, picture.Depth, kAll, cut);
  picture.Total = picture.Nodes.size();
  cut = picture.Nodes.size() > maxNodes;
  // Only the first maxNodes nodes in Neighbourhood's order are drawn.
  if (cut) picture.Nodes.resize(maxNodes);

  // Per graph node, whether it is drawn. The flags drive both the +N counts and which edges are
  // written.
  std::vector<bool> drawn(graph.Nodes().size(), false);
  for (const NodeId n : picture.Nodes) drawn[n] = true;
  const std::string& name = graph.Nodes()[centre].ProcedureText;
  std::string note;
  // Three notes are possible. For example, at depth 2 with Total 30 and maxNodes 20, the second
  // reads "The nearest 20 of the 30 procedures ... 10 are left out."
  if (picture.Depth == 1) {
    note = Counted(picture.WithinTwo, "procedure lies", "procedures lie") +
           " within two calls of " + name + ", more than " + std::to_string(kPictureDepthTwoNodes) +
           ": only those within one call are drawn";
    note += cut ? ", the nearest " + std::to_string(picture.Nodes.size()) + " of " +
                      std::to_string(picture.Total) + "; " +
                      std::to_string(picture.Total - picture.Nodes.size()) + " are left out."
                : " (" + std::to_string(picture.Total) + ").";
  } else if (cut) {
    note = "The nearest " + std::to_string(picture.Nodes.size()) + " of the " +
           std::to_string(picture.Total) + " procedures within two calls of " + name +
           " are drawn; " + std::to_string(picture.Total - picture.Nodes.size()) + " are left out.";
  } else {
    note = picture.Total == 1 ? name + " has no callers and no callees."
                              : "All " + std::to_string(picture.Total) +
                                    " procedures within two calls of " + name + " are drawn.";
  }

  std::string dot = "digraph \"calls\" {\n  graph [rankdir=LR";
  // The legend appears only when fewer nodes are drawn than lie within two calls, that is after a
  // drop to depth 1 or a cut.
  if (picture.Nodes.size() < picture.WithinTwo) {
    dot += ", labelloc=b, label=" +
           DotQuoted(ToDisplay("Drawn: " + std::to_string(picture.Nodes.size()) + " of " +
                               std::to_string(picture.WithinTwo) +
                               " procedures within two calls; +N: callers or callees not drawn"));
  }
  dot += "];\n";
  // 12 points: 12 pixels at 100%, the size of the window's own lists.
  dot +=
      "  node [shape=box, style=filled, fillcolor=\"#ffffff\", fontname=\"Sans\", fontsize=12];\n";
  dot += "  edge [fontname=\"Sans\", fontsize=10];\n";
  bool counts = false;
  // In a program with modules each module's procedures are drawn in a box
  // of their own, in the order the modules are first drawn; the main code's
  // stand outside any.
  const bool clusters = graph.HasModules();
  std::vector<std::string> moduleNames;
  std::map<std::string, std::string> moduleNodes;  // by module name: its node lines
  std::string mainNodes;
  for (const NodeId n : picture.Nodes) {
    const GraphNode& node = graph.Nodes()[n];
    std::size_t callers = 0;
    // Edges into n from undrawn procedures count as hidden callers; edges from n to undrawn ones
    // count as hidden callees.
    for (const std::size_t e : graph.EdgesInto(n)) callers += drawn[graph.Edges()[e].From] ? 0 : 1;
    std::size_t callees = 0;
    const auto [first, last] = graph.EdgesFrom(n);
    for (const GraphEdge* e = first; e != last; ++e) callees += drawn[e->To] ? 0 : 1;
    std::string label = node.ProcedureText;
    // The main code node carries no file and line, and is drawn as an ellipse.
    if (n != kMainCodeNode) {
      const std::string file =
          fileLabel ? fileLabel(node.Path) : std::string(FileNamePart(node.Path));
      label += "\n" + file + ":" + std::to_string(node.Line);
    }
    if (callers + callees > 0) {
      counts = true;
      std::string more;
      if (callers > 0) more = "+" + Counted(callers, "caller", "callers");
      // Two hidden callers and one hidden callee give "+2 callers, +1 callee"; with callees alone
      // the text starts with "+".
      if (callees > 0) more += (more.empty() ? "+" : ", +") + Counted(callees, "callee", "callees");
      label += "\n" + more;
    }
    // The node's id is NodeIdText, the same text the edges below use to name their ends. The label
    // is converted line by line.
    std::string line = "  " + DotQuoted(ToDisplay(NodeIdText(graph, n))) +
                       " [label=" + DotQuoted(ToDisplayByLine(label));
    if (n == kMainCodeNode) line += ", shape=ellipse";
    std::string fill;
    if (n == centre) {
      fill = ColourText(kCentreBlue);
      line += ", penwidth=2";
    } else if (n != kMainCodeNode && graph.CallCount(n) == 0) {
      fill = ColourText(kNeverCalledOrange);
    }
    if (!fill.empty()) line += ", fillcolor=\"" + fill + "\"";
    line += "];\n";
    // Without modules, or for procedures of the main code, node lines stay outside any cluster.
    if (!clusters || node.Module.empty()) {
      mainNodes += line;
      continue;
    }
    // try_emplace records each module name the first time it is drawn, so clusters follow that
    // order.
    const auto [at, added] = moduleNodes.try_emplace(node.Module);
    if (added) moduleNames.push_back(node.Module);
    at->second += "  " + line;
  }
  dot += mainNodes;
  for (std::size_t k = 0; k < moduleNames.size(); ++k) {
    // The "cluster_" prefix makes Graphviz draw the subgraph as a labelled box. The index keeps
    // the names distinct whatever the module names are.
    dot += "  subgraph \"cluster_" + std::to_string(k) +
           "\" {\n    graph [label=" + DotQuoted(ToDisplay(moduleNames[k])) +
           ", labeljust=l, style=filled, fillcolor=\"#f4f4f4\", "
           "color=\"#a0a0a0\", fontname=\"Sans\", fontsize=12];\n" +
           moduleNodes[moduleNames[k]] + "  }\n";
  }
  // Only edges whose two ends are both drawn are written, each labelled with its call count.
  for (const GraphEdge& edge : graph.Edges()) {
    if (!drawn[edge.From] || !drawn[edge.To]) continue;
    dot += "  " + DotQuoted(ToDisplay(NodeIdText(graph, edge.From))) + " -> " +
           DotQuoted(ToDisplay(NodeIdText(graph, edge.To))) + " [label=\"" +
           std::to_string(edge.Calls) + "\"];\n";
  }
  dot += "}\n";
  // The explanation of "+N" is added only when some label carried such a count.
  if (counts) {
    note +=
        " \"+N callers\" and \"+N callees\" on a procedure count those not drawn; "
        "centre it to see them.";
  }
  picture.Note = std::move(note);
  picture.Dot = std::move(dot);
  return picture;
}

std::int64_t ShowProcedureCalls(const std::string& word, const SourceSet& set, PageHost& pages,
                                ScanControl& control) {
  const std::optional<std::string> procedureText =
      word.empty() ? ProcedureTextInRow(pages.SelectedRowText()) : ProcedureTextOfWord(word);
  if (!procedureText) return 0;
  pages.HideCurrentPage();
  pages.OpenResultPage(kKindProc, *procedureText);
  pages.RefreshPageSelector();
  const std::int64_t result = ListProcedureCalls(*procedureText, set, pages.CurrentList(), control);
  pages.ShowCurrentPage();
  return result;
}

void ShowTermSearch(const std::string& term, const SourceSet& set, PageHost& pages,
                    ScanControl& control) {
  // A term search relabels the current page instead of opening a new one.
  pages.RelabelCurrentPage(kKindTerms, term);
  TermSearchListing(term, set, pages.CurrentList(), control);
}

void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard,
                           const ModelOptions* model) {
  pages.OpenResultPage("", "All Procedure-Calls...");
  pages.RefreshPageSelector();
  // Without a model, the listing gets a default DeclareDecision.
  DeclareDecision decide;
  if (model) {
    control.ScanStarted();
    const std::optional<ProgramModel> built = BuildProgramModel(set, control, *model);
    // Stop goes grey again even when stopped, as this listing's own scan
    // leaves it.
    control.ScanEnded();
    // A stopped build returns with the page open and nothing listed.
    if (!built) return;
    decide = DeclareDecisionOf(*built);
  }
  ListAllProcedureCalls(index, set, pages.CurrentList(), control, declares, decide);
  const std::string block = CopyDeclareBlock(declares);
  // The clipboard changes only for a non-empty declare block and when a setter was given.
  if (!block.empty() && setClipboard) setClipboard(block);
}

void ShowSourceFiles(const std::vector<IncludeRecord>& includes, PageHost& pages,
                     const std::vector<std::string>* notCompiled) {
  pages.OpenResultPage("", kSourceFilesTitle);
  pages.RefreshPageSelector();
  // notCompiled is passed through as given and may be null.
  ListSourceFiles(includes, pages.CurrentList(), notCompiled);
}

}  // namespace pbz
