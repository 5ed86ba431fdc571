/*
 * Turns a CallGraph into output for readers: rows listing each body's calls, indented call trees
 * walked from chosen roots, and Graphviz DOT for the whole graph, a tree or a node's
 * neighbourhood. Trees come from TreeWalk, which asks ChildrenOf for each node's callers or
 * callees and marks repeats, recursion and cuts instead of expanding them. CallTreeText and
 * CallTreeDot then render those lines. All DOT output passes names through DotQuoted and
 * NodeIdText, and WriteCallGraphDot hands it to a sink in blocks.
 */
#include "graph/graph_export.h"

#include <algorithm>
#include <map>
#include <set>

#include "calls/all_calls.h"
#include "core/printed_text.h"
#include "core/text.h"

namespace pbz {

namespace {

std::string CalleeCell(const GraphNode& node) {
  return PadLineNumber(node.Line) + " " + node.DefinitionLine;
}

// The children of a node in a tree: callers in node order, or callees in
// the order of their first call; each with the calls on its edge.
std::vector<std::pair<NodeId, std::int64_t>> ChildrenOf(const CallGraph& graph, NodeId node,
                                                        TreeDirection direction) {
  std::vector<std::pair<NodeId, std::int64_t>> children;
  if (direction == TreeDirection::kCallers) {
    // Callers come from the incoming edges; sorting the (node, calls) pairs orders them by node.
    for (const std::size_t e : graph.EdgesInto(node)) {
      const GraphEdge& edge = graph.Edges()[e];
      children.emplace_back(edge.From, edge.Calls);
    }
    std::sort(children.begin(), children.end());
    return children;
  }
  // For callees, each edge's count is looked up while walking the node's calls in order. Erasing a
  // callee once it is emitted keeps only the place of its first call. A callee named by no call in
  // CallsFrom is never listed, so a graph without calls yields no callee children.
  const auto [first, last] = graph.EdgesFrom(node);
  std::map<NodeId, std::int64_t> callsTo;
  for (const GraphEdge* edge = first; edge != last; ++edge) callsTo[edge->To] = edge->Calls;
  for (const std::size_t c : graph.CallsFrom(node)) {
    for (const NodeId to : graph.Targets(graph.Calls()[c])) {
      const auto found = callsTo.find(to);
      if (found == callsTo.end()) continue;
      children.emplace_back(to, found->second);
      callsTo.erase(found);
    }
  }
  return children;
}

// Lines of all the trees of one call at most; a procedure met beyond them
// is cut, not expanded.
constexpr std::size_t kMaxTreeLines = 100000;

// A depth-first walk that writes one TreeLine per visit into a vector shared by all roots of one
// CallTree. expanded_ lasts as long as the walker, while onPath_ holds only the nodes from the
// root down to the current line.
class TreeWalk {
 public:
  TreeWalk(const CallGraph& graph, TreeDirection direction, int maxDepth,
           std::vector<TreeLine>& out)
      : graph_(graph), direction_(direction), maxDepth_(maxDepth), out_(out) {}

  void Walk(NodeId node, NodeId parent, std::int64_t calls, int depth) {
    TreeLine line{depth, node, parent, calls, TreeMark::kNone};
    // The decision uses edges, not ChildrenOf, so a node can stay unmarked and still show no
    // children.
    const bool hasChildren = direction_ == TreeDirection::kCallers
                                 ? !graph_.EdgesInto(node).empty()
                                 : graph_.EdgesFrom(node).first != graph_.EdgesFrom(node).second;
    // Precedence: a node already on the path is recursive even without children; next, a node
    // expanded earlier is see-above; last, the depth and line limits cut. Example: A calls B and B
    // calls A; walking from A, B is expanded and its child A is marked recursive.
    if (onPath_.count(node) != 0) {
      line.Mark = TreeMark::kRecursive;
    } else if (hasChildren && expanded_.count(node) != 0) {
      line.Mark = TreeMark::kSeeAbove;
    } else if (hasChildren && (depth >= maxDepth_ || out_.size() >= kMaxTreeLines)) {
      // Deep enough, or a tree so wide that more would only flood the reader.
      line.Mark = TreeMark::kCut;
    }
    out_.push_back(line);
    if (line.Mark != TreeMark::kNone) return;
    const auto children = ChildrenOf(graph_, node, direction_);
    // Inserting before recursing and erasing from onPath_ afterwards means later siblings see the
    // node as expanded but not as recursive.
    expanded_.insert(node);
    onPath_.insert(node);
    for (const auto& [child, edgeCalls] : children) Walk(child, node, edgeCalls, depth + 1);
    onPath_.erase(node);
  }

 private:
  const CallGraph& graph_;
  TreeDirection direction_;
  int maxDepth_;
  std::vector<TreeLine>& out_;
  std::set<NodeId> expanded_;
  std::set<NodeId> onPath_;
};

constexpr Rgb kCentreBlue{170, 210, 255};

// The main code is an ellipse labelled with its text; a procedure's label adds its file name and
// line. The centre gets blue and a thicker border; any other procedure with no incoming calls gets
// the never-called colour.
std::string DotNode(const CallGraph& graph, NodeId node, const DotOptions& options) {
  const GraphNode& n = graph.Nodes()[node];
  std::string line = "  " + DotQuoted(NodeIdText(graph, node)) + " [label=";
  // Each part quoted on its own when it holds a control character: the
  // "\n" between them is the label's line break, one in a name is not.
  const std::string procedure = PrintedText(ToDisplay(n.ProcedureText));
  if (node == kMainCodeNode) {
    line += DotQuoted(procedure) + ", shape=ellipse";
  } else {
    line += DotQuoted(procedure + "\n" + PrintedPath(ToDisplay(FileNamePart(n.Path))) + ":" +
                      std::to_string(n.Line));
  }
  std::string fill;
  if (options.HasCentre && options.Centre == node) {
    fill = ColourText(kCentreBlue);
    line += ", penwidth=2";
  } else if (node != kMainCodeNode && graph.CallCount(node) == 0) {
    fill = ColourText(kNeverCalledOrange);
  }
  if (!fill.empty()) line += ", fillcolor=\"" + fill + "\"";
  line += "];\n";
  return line;
}

}  // namespace

// Escapes for a DOT quoted string: a quote or backslash gets a backslash, each CR or LF becomes
// \n, and other control bytes except tab, plus DEL, become two backslashes and three octal digits.
// Example: byte 27 gives 27 >> 6 = 0, (27 >> 3) & 7 = 3 and 27 & 7 = 3, so 033.
std::string DotQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : ToDisplay(text)) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n' || c == '\r') {
      quoted += "\\n";
    } else if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
      // Shown as the escape it is, never passed on raw.
      const auto byte = static_cast<unsigned char>(c);
      quoted += "\\\\";
      quoted += static_cast<char>('0' + (byte >> 6));
      quoted += static_cast<char>('0' + ((byte >> 3) & 7));
      quoted += static_cast<char>('0' + (byte & 7));
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Each node that makes calls gets a blank separator row and a band colour alternating yellow and
// cyan; nodes without calls do not flip the band. A row names the first target, the count cell is
// filled only for more than one target, and the calls cell turns red when case differs.
void ListCallees(const CallGraph& graph, const SourceSet& set, const std::vector<NodeId>& nodes,
                 ResultSink& list) {
  const Row separator;
  bool yellow = false;
  for (const NodeId node : nodes) {
    const IndexSpan calls = graph.CallsFrom(node);
    if (calls.empty()) continue;
    yellow = !yellow;
    list.AddRow(separator);
    for (const std::size_t c : calls) {
      const GraphCall& call = graph.Calls()[c];
      const NodeSpan definitions = graph.Targets(call);
      Row row;
      row.Cells[kLine] = std::to_string(call.Line);
      row.Cells[kCalls] = std::string(graph.CallText(call));
      if (definitions.size() > 1) row.Cells[kCount] = std::to_string(definitions.size());
      row.Cells[kFunction] = CalleeCell(graph.Nodes()[definitions.front()]);
      row.Cells[kFile] = std::string(FileNamePart(set[call.Entry].Path));
      row.Entry = call.Entry;
      row.Background = yellow ? kFileBandYellow : kFileBandCyan;
      if (call.CaseDiffers) row.TextColour[kCalls] = kCaseDiffersRed;
      row.Symbol = graph.Nodes()[definitions.front()].DisplayName();
      list.AddRow(row);
    }
  }
}

// Each root gets its own TreeWalk, so see-above marks never point across roots, while
// kMaxTreeLines counts the lines of all roots together. A root line has itself as parent, zero
// calls and depth 0.
std::vector<TreeLine> CallTree(const CallGraph& graph, const std::vector<NodeId>& roots,
                               TreeDirection direction, int maxDepth) {
  std::vector<TreeLine> lines;
  for (const NodeId root : roots)
    TreeWalk(graph, direction, maxDepth, lines).Walk(root, root, 0, 0);
  return lines;
}

std::string_view TreeMarkName(TreeMark mark) {
  switch (mark) {
    case TreeMark::kSeeAbove:
      return "see above";
    case TreeMark::kRecursive:
      return "recursive";
    case TreeMark::kCut:
      return "cut";
    case TreeMark::kNone:
      break;
  }
  return "";
}

// Indents two spaces per level; roots show no call count. Example: a depth-2 line for a procedure
// called once is four spaces, its text, two spaces, path:line, then "  (1 call)".
std::string CallTreeText(const CallGraph& graph, const std::vector<TreeLine>& lines) {
  std::string text;
  for (const TreeLine& line : lines) {
    const GraphNode& node = graph.Nodes()[line.Node];
    text.append(static_cast<std::size_t>(line.Depth) * 2, ' ');
    // The procedure's text converted for display, the path as its bytes;
    // each quoted when it holds a control character: one line per call.
    text += PrintedText(ToDisplay(node.ProcedureText));
    if (line.Node != kMainCodeNode) {
      text += "  " + PrintedPath(node.Path) + ":" + std::to_string(node.Line);
    }
    if (line.Depth > 0) {
      text += "  (" + std::to_string(line.Calls) + (line.Calls == 1 ? " call)" : " calls)");
    }
    switch (line.Mark) {
      case TreeMark::kSeeAbove:
        text += " (see above)";
        break;
      case TreeMark::kRecursive:
        text += " (recursive)";
        break;
      case TreeMark::kCut:
        text += " ...";
        break;
      case TreeMark::kNone:
        break;
    }
    text += '\n';
  }
  return text;
}

// A procedure's id is its path and line, plus "@Module" when it has one, so a file included into
// two modules gives two ids.
std::string NodeIdText(const CallGraph& graph, NodeId node) {
  if (node == kMainCodeNode) return "main";
  const GraphNode& n = graph.Nodes()[node];
  // One file may be included into several modules.
  if (!n.Module.empty()) return n.Path + ":" + std::to_string(n.Line) + "@" + n.Module;
  return n.Path + ":" + std::to_string(n.Line);
}

// An empty options.Nodes means every node. An edge is written only when both ends are drawn and,
// if OnlyEdges is set, the edge is in it.
void WriteCallGraphDot(const CallGraph& graph, const DotOptions& options, const TextSink& write) {
  std::vector<NodeId> nodes = options.Nodes;
  if (nodes.empty()) {
    for (NodeId n = 0; n < graph.Nodes().size(); ++n) nodes.push_back(n);
  }
  std::vector<bool> drawn(graph.Nodes().size(), false);
  for (const NodeId n : nodes) drawn[n] = true;

  // Handed out in blocks, so that a whole program's graph never stands in
  // memory as one text.
  std::string dot = "digraph \"calls\" {\n";
  // Writes and empties the buffer once it reaches kTextBlock. The final write after the closing
  // brace always happens, so a small graph goes out as one block.
  const auto spill = [&] {
    if (dot.size() < kTextBlock) return;
    write(dot);
    dot.clear();
  };
  dot += "  graph [rankdir=LR";
  if (!options.Note.empty()) dot += ", labelloc=b, label=" + DotQuoted(options.Note);
  dot += "];\n";
  dot +=
      "  node [shape=box, style=filled, fillcolor=\"#ffffff\", fontname=\"Sans\", fontsize=10];\n";
  dot += "  edge [fontname=\"Sans\", fontsize=9];\n";
  // Clusters are numbered in first-seen file order; the main code is written before any cluster.
  if (options.Clusters) {
    // Files in the order of their first node; the main code outside.
    std::vector<std::string> files;
    std::map<std::string, std::vector<NodeId>> byFile;
    for (const NodeId n : nodes) {
      if (n == kMainCodeNode) {
        dot += DotNode(graph, n, options);
        continue;
      }
      const std::string& path = graph.Nodes()[n].Path;
      if (byFile.find(path) == byFile.end()) files.push_back(path);
      byFile[path].push_back(n);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
      dot += "  subgraph \"cluster_" + std::to_string(f) + "\" {\n";
      dot += "    label=" + DotQuoted(PrintedPath(ToDisplay(files[f]))) + ";\n";
      for (const NodeId n : byFile[files[f]]) {
        dot += "  " + DotNode(graph, n, options);
        spill();
      }
      dot += "  }\n";
    }
  } else {
    for (const NodeId n : nodes) {
      dot += DotNode(graph, n, options);
      spill();
    }
  }
  // Each drawn node's id is quoted once, then copied into its edges.
  std::vector<std::string> ids(graph.Nodes().size());
  for (const NodeId n : nodes) ids[n] = DotQuoted(NodeIdText(graph, n));
  for (const GraphEdge& edge : graph.Edges()) {
    if (!drawn[edge.From] || !drawn[edge.To]) continue;
    if (options.OnlyEdges != nullptr && options.OnlyEdges->count({edge.From, edge.To}) == 0) {
      continue;
    }
    dot += "  ";
    dot += ids[edge.From];
    dot += " -> ";
    dot += ids[edge.To];
    dot += " [label=\"";
    dot += std::to_string(edge.Calls);
    dot += "\"];\n";
    spill();
  }
  dot += "}\n";
  write(dot);
}

// Collects every block into one string.
std::string CallGraphDot(const CallGraph& graph, const DotOptions& options) {
  std::string dot;
  WriteCallGraphDot(graph, options, [&](std::string_view block) { dot += block; });
  return dot;
}

// Nodes keep their order of first appearance in the lines. Edges always point from caller to
// callee, so in a callers tree the line's node calls its parent. OnlyEdges points to a local set
// that outlives the CallGraphDot call.
std::string CallTreeDot(const CallGraph& graph, const std::vector<TreeLine>& lines,
                        TreeDirection direction) {
  DotOptions options;
  std::set<NodeId> seen;
  std::set<std::pair<NodeId, NodeId>> edges;
  for (const TreeLine& line : lines) {
    if (seen.insert(line.Node).second) options.Nodes.push_back(line.Node);
    if (line.Depth == 0) continue;
    if (direction == TreeDirection::kCallers) {
      edges.emplace(line.Node, line.Parent);
    } else {
      edges.emplace(line.Parent, line.Node);
    }
  }
  options.OnlyEdges = &edges;
  return CallGraphDot(graph, options);
}

// Breadth-first from centre, first over callers, then over callees, each side with its own visited
// set and at most depth levels. Each level is sorted, and the stable sort then orders by distance,
// callers before callees. Example: depth 1, maxNodes 3, centre 5 with callers 9 and 2 and callee 7
// gives 5, 2, 9, 7, cut to 5, 2, 9 with cut set.
std::vector<NodeId> Neighbourhood(const CallGraph& graph, NodeId centre, int depth,
                                  std::size_t maxNodes, bool& cut) {
  struct Reached {
    int Distance;
    int Side;  // 0 centre, 1 callers, 2 callees
    NodeId Node;
  };
  std::vector<Reached> reached{{0, 0, centre}};
  std::set<NodeId> seen{centre};
  for (const int side : {1, 2}) {
    // A separate visited set per side lets a node already reached as a caller still be walked
    // through on the callee side; seen decides the single place it keeps.
    std::set<NodeId> visited{centre};
    std::vector<NodeId> frontier{centre};
    for (int d = 1; d <= depth && !frontier.empty(); ++d) {
      std::vector<NodeId> next;
      for (const NodeId n : frontier) {
        if (side == 1) {
          for (const std::size_t e : graph.EdgesInto(n)) next.push_back(graph.Edges()[e].From);
        } else {
          const auto [first, last] = graph.EdgesFrom(n);
          for (const GraphEdge* e = first; e != last; ++e) next.push_back(e->To);
        }
      }
      std::sort(next.begin(), next.end());
      frontier.clear();
      for (const NodeId n : next) {
        if (!visited.insert(n).second) continue;
        frontier.push_back(n);
        // A node reached from both sides keeps its first, nearer place.
        if (seen.insert(n).second) reached.push_back(Reached{d, side, n});
      }
    }
  }
  std::stable_sort(reached.begin(), reached.end(), [](const Reached& a, const Reached& b) {
    return a.Distance != b.Distance ? a.Distance < b.Distance : a.Side < b.Side;
  });
  cut = reached.size() > maxNodes;
  if (cut) reached.resize(maxNodes);
  std::vector<NodeId> nodes;
  nodes.reserve(reached.size());
  for (const Reached& r : reached) nodes.push_back(r.Node);
  return nodes;
}

}  // namespace pbz
