// What the call graph shows besides pages: call trees and Graphviz text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/row.h"
#include "graph/call_graph.h"

namespace pbz {

// The callees page of one or more definitions: an empty row before each
// body's calls, then one row per call in line order ("Line", "Calls",
// "Count" = the callee's definitions when more than one, "(in) Function" =
// the callee's definition line as the calls page shows a start line, "in
// File"), in bands that turn with each body.
void ListCallees(const CallGraph& graph, const SourceSet& set, const std::vector<NodeId>& nodes,
                 ResultSink& list);

enum class TreeDirection { kCallers, kCallees };
enum class TreeMark { kNone, kSeeAbove, kRecursive, kCut };

struct TreeLine {
  int Depth = 0;
  NodeId Node = 0;
  NodeId Parent = 0;       // the line's parent node (the root's own for the root)
  std::int64_t Calls = 0;  // on the edge to the parent; 0 for the root
  TreeMark Mark = TreeMark::kNone;
};

// The call tree of each root, one after the other: children are the callers
// (in node order) or the callees (in the order of their first call), each
// procedure expanded once per tree, levels below maxDepth cut, and every
// procedure met after 100,000 lines in all cut too.
std::vector<TreeLine> CallTree(const CallGraph& graph, const std::vector<NodeId>& roots,
                               TreeDirection direction, int maxDepth);

// "mark" as the JSON lines name it: "", "see above", "recursive" or "cut".
std::string_view TreeMarkName(TreeMark mark);

// The tree as indented text, two spaces per level: the procedure text, its
// FILE:LINE, the calls on the edge below the root, and the mark. Lines end
// with "\n".
std::string CallTreeText(const CallGraph& graph, const std::vector<TreeLine>& lines);

// Text as a quoted Graphviz id or label, as the user should see it: quotes
// and backslashes escaped, line breaks as "\n".
std::string DotQuoted(std::string_view text);

// The id of a node in Graphviz and JSON output: "main" for the main code,
// "PATH:LINE" for a definition.
std::string NodeIdText(const CallGraph& graph, NodeId node);

struct DotOptions {
  std::vector<NodeId> Nodes;  // the nodes to draw; empty draws every node
  bool Clusters = false;      // one cluster per file
  bool HasCentre = false;
  NodeId Centre = 0;  // drawn highlighted
  std::string Note;   // a label under the graph, when not empty
  // When given, only these (from, to) pairs are drawn as edges.
  const std::set<std::pair<NodeId, NodeId>>* OnlyEdges = nullptr;
};

// Graphviz text of the graph, or of the nodes asked for and the edges among
// them: quoted ids, labels with the procedure text and FILE:LINE, edges
// labelled with their call counts, never-called procedures in the orange of
// "All Proc-Calls".
std::string CallGraphDot(const CallGraph& graph, const DotOptions& options);

// Where long texts go, block by block.
using TextSink = std::function<void(std::string_view)>;
inline constexpr std::size_t kTextBlock = 64 * 1024;

// The same text handed to write in blocks of about kTextBlock bytes.
void WriteCallGraphDot(const CallGraph& graph, const DotOptions& options, const TextSink& write);

// The edges of a call tree as Graphviz text (each pair once, from caller to
// callee).
std::string CallTreeDot(const CallGraph& graph, const std::vector<TreeLine>& lines,
                        TreeDirection direction);

// The nodes within depth steps of centre along edges in either direction,
// nearest first (callers before callees at the same distance, each in node
// order), at most maxNodes of them; cut tells whether any were left out.
std::vector<NodeId> Neighbourhood(const CallGraph& graph, NodeId centre, int depth,
                                  std::size_t maxNodes, bool& cut);

}  // namespace pbz
