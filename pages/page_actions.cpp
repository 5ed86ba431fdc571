#include "pages/page_actions.h"

#include <limits>
#include <optional>

#include "calls/calls.h"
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
  const std::optional<CallGraph> graph = BuildCallGraph(set, control);
  if (!graph) return std::nullopt;
  const std::vector<TreeLine> lines = CallTree(*graph, graph->NodesNamed(*procedureText),
                                               TreeDirection::kCallers, kCallersTreeDepth);
  if (lines.empty()) return std::nullopt;
  return CallTreeText(*graph, lines);
}

NeighbourhoodPicture DrawNeighbourhood(const CallGraph& graph, NodeId centre,
                                       std::size_t maxNodes) {
  NeighbourhoodPicture picture;
  bool cut = false;
  picture.Nodes = Neighbourhood(graph, centre, kPictureDepth, maxNodes, cut);
  picture.Total = picture.Nodes.size();
  DotOptions options;
  options.Nodes = picture.Nodes;
  options.HasCentre = true;
  options.Centre = centre;
  if (cut) {
    bool all = false;
    picture.Total =
        Neighbourhood(graph, centre, kPictureDepth, std::numeric_limits<std::size_t>::max(), all)
            .size();
    options.Note = "Showing the nearest " + std::to_string(picture.Nodes.size()) + " of " +
                   std::to_string(picture.Total) + " procedures within two calls";
  }
  picture.Dot = CallGraphDot(graph, options);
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
