/*
 * Works out which procedures the call graph reaches from its roots and turns the answer into
 * result rows. The Reachability constructor runs one breadth-first walk from all roots together
 * and records, for each node it reaches, the node it was first reached from. ListUnreachable reads
 * the reached flags. ListWhy follows the recorded predecessors back to a root and then looks up,
 * for each step, the first call that makes it. UnreachableReason and CallerNames word the rows for
 * nodes the walk never reached, using NeverCalled and CallersOf.
 */
#include "graph/reachability.h"

#include <algorithm>
#include <deque>

#include "calls/all_calls.h"
#include "core/text.h"

namespace pbz {

namespace {

// Takes the procedure text up to its first '(' and drops trailing blanks, so "Foo (a.l)" gives
// "Foo". With no '(' find returns npos and substr keeps the whole text.
std::string NameOf(const GraphNode& node) {
  const std::string& text = node.ProcedureText;
  return std::string(TrimTrailingBlanks(std::string_view(text).substr(0, text.find('('))));
}

// The first call in from's body that calls to.
const GraphCall* FirstCallBetween(const CallGraph& graph, NodeId from, NodeId to) {
  // Calls are scanned in CallsFrom order, and a call with several targets matches when any of them
  // is to. Null means no call links the two; ListWhy then skips that step.
  for (const std::size_t c : graph.CallsFrom(from)) {
    const GraphCall& call = graph.Calls()[c];
    const NodeSpan callees = graph.Targets(call);
    if (std::find(callees.begin(), callees.end(), to) != callees.end()) return &call;
  }
  return nullptr;
}

std::string RootKindText(const GraphNode& node, RootKind kind) {
  switch (kind) {
    case RootKind::kExported: {
      // The keyword is the first word of the definition line after a leading "Runtime", cut at the
      // first blank, tab or '.'. For example "Runtime ProcedureDLL.l Foo()" gives "ProcedureDLL".
      std::string_view keyword = node.DefinitionLine;
      if (node.DefinitionLine.compare(0, 7, "Runtime") == 0) {
        keyword = TrimLeadingBlanks(keyword.substr(7));
      }
      keyword = keyword.substr(0, keyword.find_first_of(" \t."));
      return "root: exported (" + std::string(keyword) + ")";
    }
    case RootKind::kAddressTaken:
      return "root: its address is taken (@" + NameOf(node) + ")";
    case RootKind::kRuntime:
      return "root: named by Runtime";
    case RootKind::kMainCode:
    case RootKind::kNone:
      break;
  }
  return "root";
}

// The why text goes into the Calls column and the definition line into the Function column. Only
// the file name part of the path is kept.
Row DefinitionRow(const GraphNode& node, std::string why) {
  Row row;
  row.Cells[kLine] = std::to_string(node.Line);
  row.Cells[kCalls] = std::move(why);
  row.Cells[kFunction] = node.DefinitionLine;
  row.Cells[kFile] = std::string(FileNamePart(node.Path));
  row.Entry = node.Entry;
  return row;
}

}  // namespace

Reachability::Reachability(const CallGraph& graph)
    : graph_(graph), reached_(graph.Nodes().size(), false), from_(graph.Nodes().size()) {
  // Each node starts as its own predecessor. ListWhy stops its chain walk on that self-reference,
  // and it stays for nodes never reached.
  for (NodeId n = 0; n < from_.size(); ++n) from_[n] = n;
  std::deque<NodeId> queue;
  // Every root is queued, in node order, before any edge is followed. All roots therefore sit at
  // distance zero, and each recorded predecessor lies on a shortest path from some root.
  for (NodeId n = 0; n < graph.Nodes().size(); ++n) {
    if (graph.RootKindOf(n) == RootKind::kNone) continue;
    reached_[n] = true;
    queue.push_back(n);
  }
  while (!queue.empty()) {
    const NodeId node = queue.front();
    queue.pop_front();
    const auto [first, last] = graph.EdgesFrom(node);
    for (const GraphEdge* edge = first; edge != last; ++edge) {
      // A node is marked when it is queued, not when it is popped. It therefore enters the queue
      // once and keeps the first predecessor found.
      if (reached_[edge->To]) continue;
      reached_[edge->To] = true;
      from_[edge->To] = node;
      queue.push_back(edge->To);
    }
  }
}

bool Reachability::NeverCalled(NodeId node) const {
  // The main code is never reported as never called. Any other node is never called when it has no
  // incoming edge.
  return node != kMainCodeNode && graph_.EdgesInto(node).empty();
}

std::vector<NodeId> Reachability::CallersOf(NodeId node) const {
  std::vector<NodeId> callers;
  // Gives one entry per incoming edge, sorted by node id.
  for (const std::size_t e : graph_.EdgesInto(node)) callers.push_back(graph_.Edges()[e].From);
  std::sort(callers.begin(), callers.end());
  return callers;
}

std::string CallerNames(const CallGraph& graph, const std::vector<NodeId>& callers) {
  std::vector<std::string> names;
  // Keeps the first occurrence of each distinct name in caller order, so callers named A, B, A
  // give "A, B".
  for (const NodeId caller : callers) {
    std::string name = NameOf(graph.Nodes()[caller]);
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::string UnreachableReason(const CallGraph& graph, const Reachability& reach, NodeId node) {
  // Any node with incoming edges gets the second wording, so both callers in this file pass it
  // only unreachable nodes.
  if (reach.NeverCalled(node)) return "never called";
  return "called only from unreachable code: " + CallerNames(graph, reach.CallersOf(node));
}

void ListUnreachable(const CallGraph& graph, ResultSink& list) {
  const Reachability reach(graph);
  // Starts at node 1, so node 0 is never listed.
  for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
    if (reach.Reachable(n)) continue;
    const GraphNode& node = graph.Nodes()[n];
    Row row = DefinitionRow(node, UnreachableReason(graph, reach, n));
    row.Cells[kCount] = std::to_string(graph.CallCount(n));
    row.Symbol = node.DisplayName();
    row.Background = reach.NeverCalled(n) ? kNeverCalledOrange : kUnreachableAmber;
    list.AddRow(row);
  }
}

void ListWhy(const CallGraph& graph, const SourceSet& set, const std::vector<NodeId>& nodes,
             ResultSink& list) {
  const Reachability reach(graph);
  const Row separator;
  for (const NodeId target : nodes) {
    list.AddRow(separator);
    const GraphNode& node = graph.Nodes()[target];
    if (nodes.size() > 1) {
      // Several definitions answer to the name: say whose chain follows.
      Row head = DefinitionRow(node, "the chain of " + node.DisplayName() + " defined at " +
                                         std::string(FileNamePart(node.Path)) + " line " +
                                         std::to_string(node.Line));
      head.Symbol = node.DisplayName();
      list.AddRow(head);
    }
    // An unreachable target gets its single reason row and no chain.
    if (!reach.Reachable(target)) {
      Row row = DefinitionRow(node, "unreachable: " + UnreachableReason(graph, reach, target));
      row.Background = reach.NeverCalled(target) ? kNeverCalledOrange : kUnreachableAmber;
      row.Symbol = node.DisplayName();
      list.AddRow(row);
      continue;
    }
    // The chain from the target up to its root, then printed from the root.
    std::vector<NodeId> chain{target};
    // Follows predecessors until a node points to itself, which is a root. If T was reached from B
    // and B from root R, the chain is T, B, R, reversed to R, B, T.
    while (reach.ReachedFrom(chain.back()) != chain.back()) {
      chain.push_back(reach.ReachedFrom(chain.back()));
    }
    std::reverse(chain.begin(), chain.end());
    const NodeId root = chain.front();
    // The main code gets no root row of its own. Its first call row names it instead.
    if (root != kMainCodeNode) {
      const GraphNode& rootNode = graph.Nodes()[root];
      Row row = DefinitionRow(rootNode, RootKindText(rootNode, graph.RootKindOf(root)));
      row.Symbol = rootNode.DisplayName();
      list.AddRow(row);
    }
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const GraphCall* call = FirstCallBetween(graph, chain[k - 1], chain[k]);
      if (call == nullptr) continue;
      Row row;
      row.Cells[kLine] = std::to_string(call->Line);
      row.Cells[kCalls] = std::string(graph.CallText(*call));
      const GraphNode& caller = graph.Nodes()[chain[k - 1]];
      // A procedure caller shows its padded start line before its definition line; the main code
      // shows its procedure text.
      row.Cells[kFunction] = chain[k - 1] == kMainCodeNode
                                 ? caller.ProcedureText
                                 : PadLineNumber(caller.Line) + " " + caller.DefinitionLine;
      // The file is the call site's file, looked up in set through the call's entry.
      row.Cells[kFile] = std::string(FileNamePart(set[call->Entry].Path));
      row.Entry = call->Entry;
      row.Symbol = graph.Nodes()[chain[k]].DisplayName();
      list.AddRow(row);
    }
  }
}

}  // namespace pbz
