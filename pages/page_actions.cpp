#include "pages/page_actions.h"

#include <limits>
#include <optional>

#include "calls/calls.h"
#include "core/text.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "match/term_search.h"
#include "scan/source_files.h"

namespace pbz {

namespace {

// How far the window's call trees and pictures reach from their procedure.
constexpr int kCallersTreeDepth = 3;
constexpr int kPictureDepth = 2;

bool OnSourceFilesPage(PageHost& pages) {
  const PageState* page = pages.CurrentState();
  return page && page->Kind.empty() && page->Title == kSourceFilesTitle;
}

// A cell that starts with a definition line, blanks aside.
std::optional<std::string> DefinitionCell(const std::string& cell) {
  const std::size_t start = cell.find_first_not_of(" \t");
  if (start == std::string::npos || cell.compare(start, 9, "Procedure") != 0) return std::nullopt;
  return ProcedureTextInRow(cell.substr(start));
}

}  // namespace

std::optional<std::string> SelectedRowProcedure(PageHost& pages) {
  if (OnSourceFilesPage(pages)) return std::nullopt;
  const Row* row = pages.SelectedRowCells();
  if (!row) return std::nullopt;
  if (auto text = ProcedureTextInRow(row->Cells[kLine] + " " + row->Cells[kFunction])) return text;
  if (!row->Cells[kFunction].empty()) return std::nullopt;
  return DefinitionCell(row->Cells[kCalls]);
}

namespace {

// A page of the call graph about one procedure, opened as the calls page
// opens: the page first, then the scan, the rows from list.
std::int64_t ShowGraphPage(
    const char* kind, const std::string& word, const SourceSet& set, PageHost& pages,
    ScanControl& control,
    const std::function<void(const CallGraph&, const std::vector<NodeId>&, ResultSink&)>& list) {
  const std::optional<std::string> procedureText =
      word.empty() ? SelectedRowProcedure(pages) : ProcedureTextOfWord(word);
  if (!procedureText) return 0;
  pages.HideCurrentPage();
  pages.OpenResultPage(kind, *procedureText);
  pages.RefreshPageSelector();
  std::int64_t rows = 0;
  if (const std::optional<CallGraph> graph = BuildCallGraph(set, control)) {
    ResultSink& sink = pages.CurrentList();
    const std::size_t before = sink.RowCount();
    list(*graph, graph->NodesNamed(*procedureText), sink);
    rows = static_cast<std::int64_t>(sink.RowCount() - before);
  }
  pages.ShowCurrentPage();
  return rows;
}

}  // namespace

std::int64_t ShowProcedureCallees(const std::string& word, const SourceSet& set, PageHost& pages,
                                  ScanControl& control) {
  return ShowGraphPage(kKindCallees, word, set, pages, control,
                       [&set](const CallGraph& graph, const std::vector<NodeId>& nodes,
                              ResultSink& list) { ListCallees(graph, set, nodes, list); });
}

std::int64_t ShowWhyUsed(const std::string& word, const SourceSet& set, PageHost& pages,
                         ScanControl& control) {
  return ShowGraphPage(kKindWhy, word, set, pages, control,
                       [&set](const CallGraph& graph, const std::vector<NodeId>& nodes,
                              ResultSink& list) { ListWhy(graph, set, nodes, list); });
}

void ShowUnreachable(const SourceSet& set, PageHost& pages, ScanControl& control) {
  pages.OpenResultPage("", kUnreachableTitle);
  pages.RefreshPageSelector();
  if (const std::optional<CallGraph> graph = BuildCallGraph(set, control)) {
    ListUnreachable(*graph, pages.CurrentList());
  }
}

void FollowSelectedRow(const SourceSet& set, PageHost& pages, ScanControl& control) {
  if (OnSourceFilesPage(pages)) return;
  const PageState* page = pages.CurrentState();
  if (page && page->Kind == kKindCallees) {
    ShowProcedureCallees("", set, pages, control);
  } else {
    ShowProcedureCalls("", set, pages, control);
  }
}

std::optional<std::string> SelectedRowCallersTree(const SourceSet& set, PageHost& pages,
                                                  ScanControl& control) {
  const std::optional<std::string> procedureText = SelectedRowProcedure(pages);
  if (!procedureText) return std::nullopt;
  return CallersTree(*procedureText, set, control);
}

std::optional<std::string> PageProcedure(PageHost& pages) {
  const PageState* page = pages.CurrentState();
  if (!page || page->Title.empty()) return std::nullopt;
  if (page->Kind != kKindProc && page->Kind != kKindCallees && page->Kind != kKindWhy) {
    return std::nullopt;
  }
  return page->Title;
}

std::string ProcedureName(const std::string& procedureText) {
  return procedureText.substr(0, procedureText.find('('));
}

std::optional<std::string> CallersTree(const std::string& procedureText, const SourceSet& set,
                                       ScanControl& control) {
  const std::optional<CallGraph> graph = BuildCallGraph(set, control);
  if (!graph) return std::nullopt;
  const std::vector<TreeLine> lines = CallTree(*graph, graph->NodesNamed(procedureText),
                                               TreeDirection::kCallers, kCallersTreeDepth);
  if (lines.empty()) return std::nullopt;
  return CallTreeText(*graph, lines);
}

namespace {

// Text as a quoted Graphviz id or label: quotes and backslashes escaped,
// line breaks as "\n".
std::string DotQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n' || c == '\r') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

constexpr Rgb kCentreBlue{170, 210, 255};

}  // namespace

NeighbourhoodPicture DrawNeighbourhood(const CallGraph& graph, NodeId centre,
                                       std::size_t maxNodes) {
  NeighbourhoodPicture picture;
  constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  bool cut = false;
  const std::vector<NodeId> withinTwo = Neighbourhood(graph, centre, 2, kAll, cut);
  picture.WithinTwo = withinTwo.size();
  picture.Depth = withinTwo.size() > kPictureDepthTwoNodes ? 1 : kPictureDepth;
  picture.Nodes = Neighbourhood(graph, centre, picture.Depth, kAll, cut);
  picture.Total = picture.Nodes.size();
  cut = picture.Nodes.size() > maxNodes;
  if (cut) picture.Nodes.resize(maxNodes);

  std::vector<bool> drawn(graph.Nodes().size(), false);
  for (const NodeId n : picture.Nodes) drawn[n] = true;
  const std::string& name = graph.Nodes()[centre].ProcedureText;
  std::string note;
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
  for (const NodeId n : picture.Nodes) {
    const GraphNode& node = graph.Nodes()[n];
    std::size_t callers = 0;
    for (const std::size_t e : graph.EdgesInto(n)) callers += drawn[graph.Edges()[e].From] ? 0 : 1;
    std::size_t callees = 0;
    const auto [first, last] = graph.EdgesFrom(n);
    for (const GraphEdge* e = first; e != last; ++e) callees += drawn[e->To] ? 0 : 1;
    std::string label = node.ProcedureText;
    if (n != kMainCodeNode) {
      label += "\n" + std::string(FileNamePart(node.Path)) + ":" + std::to_string(node.Line);
    }
    if (callers + callees > 0) {
      counts = true;
      std::string more;
      if (callers > 0) more = "+" + Counted(callers, "caller", "callers");
      if (callees > 0) more += (more.empty() ? "+" : ", +") + Counted(callees, "callee", "callees");
      label += "\n" + more;
    }
    dot += "  " + DotQuoted(ToDisplay(NodeIdText(graph, n))) +
           " [label=" + DotQuoted(ToDisplayByLine(label));
    if (n == kMainCodeNode) dot += ", shape=ellipse";
    std::string fill;
    if (n == centre) {
      fill = ColourText(kCentreBlue);
      dot += ", penwidth=2";
    } else if (n != kMainCodeNode && graph.CallCount(n) == 0) {
      fill = ColourText(kNeverCalledOrange);
    }
    if (!fill.empty()) dot += ", fillcolor=\"" + fill + "\"";
    dot += "];\n";
  }
  for (const GraphEdge& edge : graph.Edges()) {
    if (!drawn[edge.From] || !drawn[edge.To]) continue;
    dot += "  " + DotQuoted(ToDisplay(NodeIdText(graph, edge.From))) + " -> " +
           DotQuoted(ToDisplay(NodeIdText(graph, edge.To))) + " [label=\"" +
           std::to_string(edge.Calls) + "\"];\n";
  }
  dot += "}\n";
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
  pages.RelabelCurrentPage(kKindTerms, term);
  TermSearchListing(term, set, pages.CurrentList(), control);
}

void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard) {
  pages.OpenResultPage("", "All Procedure-Calls...");
  pages.RefreshPageSelector();
  ListAllProcedureCalls(index, set, pages.CurrentList(), control, declares);
  const std::string block = CopyDeclareBlock(declares);
  if (!block.empty() && setClipboard) setClipboard(block);
}

void ShowSourceFiles(const std::vector<IncludeRecord>& includes, PageHost& pages) {
  pages.OpenResultPage("", kSourceFilesTitle);
  pages.RefreshPageSelector();
  ListSourceFiles(includes, pages.CurrentList());
}

}  // namespace pbz
