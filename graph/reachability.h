// Dead code by reachability: which procedures the program can reach from
// its roots, and the shortest call chain that keeps a procedure alive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/row.h"
#include "graph/call_graph.h"
#include "scan/source_set.h"

namespace pbz {

inline constexpr Rgb kUnreachableAmber{255, 220, 140};

// The roots are the main code, exported procedures, procedures whose address
// is taken and procedures named by Runtime. Every node reached from them
// over the call edges is reachable; for each, the edge that first reached it
// in a breadth-first walk that starts with the main code and then takes the
// other roots in compile order, which makes its chain a shortest one.
class Reachability {
 public:
  explicit Reachability(const CallGraph& graph);

  bool Reachable(NodeId node) const { return reached_[node]; }
  // The caller that reached node first; node itself for a root, and for a
  // node never reached.
  NodeId ReachedFrom(NodeId node) const { return from_[node]; }
  // The procedures without a single call (declarations never count).
  bool NeverCalled(NodeId node) const;
  // The callers of an unreachable node, in node order (all unreachable).
  std::vector<NodeId> CallersOf(NodeId node) const;

 private:
  const CallGraph& graph_;
  std::vector<bool> reached_;
  std::vector<NodeId> from_;
};

// "never called", or "called only from unreachable code: A, B" with the
// callers' names.
std::string UnreachableReason(const CallGraph& graph, const Reachability& reach, NodeId node);

// The names of the callers, joined by ", ".
std::string CallerNames(const CallGraph& graph, const std::vector<NodeId>& callers);

// One row per unreachable procedure in compile order: its definition line,
// why, its number of calls, its definition text and its file; never-called
// ones orange, the others amber.
void ListUnreachable(const CallGraph& graph, ResultSink& list);

// The shortest call chain from a root to each of nodes, one row per call
// from the root down; a root gets one row naming its kind, an unreachable
// procedure one row saying why. An empty row goes before each chain.
void ListWhy(const CallGraph& graph, const SourceSet& set, const std::vector<NodeId>& nodes,
             ResultSink& list);

}  // namespace pbz
