// The program's call graph: who calls whom, read from the program model, so
// that a call is an edge to the procedures it resolves to in its module and
// lines that only declare are no calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/scan_control.h"
#include "model/program_model.h"
#include "scan/source_set.h"

namespace pbz {

using NodeId = std::uint32_t;

// The node that stands for every call outside a procedure body.
inline constexpr NodeId kMainCodeNode = 0;

// Why a procedure is called from outside the calls the scan counts.
enum class RootKind : std::uint8_t {
  kNone,
  kMainCode,      // the main code itself
  kExported,      // ProcedureDLL / ProcedureCDLL
  kAddressTaken,  // @Name() or @Name somewhere
  kRuntime,       // named in a Runtime statement, or defined by Runtime Procedure
};

struct GraphNode {
  // The definition line as the "Procedures" page shows it (indentation
  // removed, cut before its first ";"); "Runtime Procedure ..." for a
  // procedure defined with Runtime. Empty for the main code.
  std::string DefinitionLine;
  // "Foo(a, b)", "Module::Foo(a, b)" in a module; "main code" for the main code.
  std::string ProcedureText;
  std::string Path;       // the Path of the set entry that holds it
  std::size_t Entry = 0;  // the first entry, in compile order, that holds it
  std::int64_t Line = 0;  // 0 for the main code
  bool Exported = false;  // ProcedureDLL / ProcedureCDLL
  bool AddressTaken = false;
  bool RuntimeNamed = false;  // Runtime statement or Runtime Procedure
  std::string Name;           // as defined
  std::string Module;         // "" in the main code
  SymbolScope Scope = SymbolScope::kMain;
  Compiled IsCompiled = Compiled::kYes;
  SymbolId Symbol = kNoSymbol;

  // "Module::Name", or "Name" in the main code; "main code" for node 0.
  std::string DisplayName() const {
    if (Symbol == kNoSymbol) return ProcedureText;
    return Module.empty() ? Name : Module + "::" + Name;
  }
};

// One line that calls one procedure (or its alternatives, or the candidates
// of an ambiguous name), with the body it lies in.
struct GraphCall {
  static constexpr std::uint32_t kNoText = static_cast<std::uint32_t>(-1);
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  NodeId From = kMainCodeNode;
  std::uint32_t TargetsBegin = 0;  // into the graph's targets
  std::uint32_t TargetsEnd = 0;
  std::uint32_t Text = kNoText;  // into the graph's call texts (CallGraph::CallText)
  bool CaseDiffers = false;
  bool Ambiguous = false;
};

// A site that named a procedure the model could not pin down.
struct GraphSite {
  NodeId From = kMainCodeNode;
  bool Ambiguous = false;
  std::string Text;  // as written, spaces around "::" removed
  std::size_t Entry = 0;
  std::string Path;
  std::int64_t Line = 0;
  std::vector<NodeId> Candidates;  // ambiguous sites only
};

// The nodes a call goes to.
struct NodeSpan {
  const NodeId* First = nullptr;
  const NodeId* Last = nullptr;
  const NodeId* begin() const { return First; }
  const NodeId* end() const { return Last; }
  std::size_t size() const { return static_cast<std::size_t>(Last - First); }
  NodeId front() const { return *First; }
};

// Indexes into the graph's edges or calls.
struct IndexSpan {
  const std::uint32_t* First = nullptr;
  const std::uint32_t* Last = nullptr;
  const std::uint32_t* begin() const { return First; }
  const std::uint32_t* end() const { return Last; }
  std::size_t size() const { return static_cast<std::size_t>(Last - First); }
  bool empty() const { return First == Last; }
  std::size_t operator[](std::size_t k) const { return First[k]; }
};

struct GraphEdge {
  NodeId From = 0;
  NodeId To = 0;
  std::int64_t Calls = 0;
};

class CallGraph {
 public:
  // Node 0 is the main code; the procedures follow in compile order.
  const std::vector<GraphNode>& Nodes() const { return nodes_; }
  // One per caller/callee pair, ordered by (From, To).
  const std::vector<GraphEdge>& Edges() const { return edges_; }
  // Every call, in set order and line order; a line calling two names
  // gives two calls, ordered by where the names stand in it.
  const std::vector<GraphCall>& Calls() const { return calls_; }
  // The procedures a call may reach: one, or alternatives in one scope, or
  // the candidates of an ambiguous name.
  NodeSpan Targets(const GraphCall& call) const {
    return {targets_.data() + call.TargetsBegin, targets_.data() + call.TargetsEnd};
  }
  // The line a call stands on as the call test saw it; empty when the
  // model kept no lines (a reader that shows none).
  std::string_view CallText(const GraphCall& call) const {
    return call.Text < callTexts_.size() ? std::string_view(callTexts_[call.Text])
                                         : std::string_view();
  }
  // Unresolved and ambiguous sites, in compile order.
  const std::vector<GraphSite>& Sites() const { return sites_; }
  // Whether some procedure lives in a module.
  bool HasModules() const { return hasModules_; }
  const Target& TargetSettings() const { return target_; }

  // The edges out of and into a node.
  std::pair<const GraphEdge*, const GraphEdge*> EdgesFrom(NodeId node) const;
  IndexSpan EdgesInto(NodeId node) const { return SpanOf(intoStart_, into_, node); }
  // The calls made in a node's body, in set and line order.
  IndexSpan CallsFrom(NodeId node) const { return SpanOf(callsFromStart_, callsFrom_, node); }

  // The definitions of the procedure a word names, as the search box takes
  // it ("Foo", "Foo(" or "Foo(a, b)"; letters A-Z folded), in compile order,
  // the first 64 of them; "Module::Foo" names that module's only.
  std::vector<NodeId> NodesNamed(std::string_view word) const;
  // The procedure defined at a file and line, when one is.
  std::optional<NodeId> NodeAt(std::string_view path, std::int64_t line) const;

  // How the procedure is a root of its own (kNone for an ordinary one).
  RootKind RootKindOf(NodeId node) const;
  // Calls into the node from any body (declaration lines never count).
  std::int64_t CallCount(NodeId node) const;

 private:
  friend class CallGraphBuilder;
  std::vector<GraphNode> nodes_;
  std::vector<GraphEdge> edges_;
  std::vector<GraphCall> calls_;
  std::vector<std::string> callTexts_;  // only calls whose line the model kept
  std::vector<NodeId> targets_;
  std::vector<GraphSite> sites_;
  bool hasModules_ = false;
  Target target_;
  std::vector<std::size_t> edgesFromStart_;
  // Per node, a run of indexes (its start in *Start_, one past the last node
  // at the end): one vector each instead of a vector per node.
  static IndexSpan SpanOf(const std::vector<std::uint32_t>& start,
                          const std::vector<std::uint32_t>& indexes, NodeId node) {
    return {indexes.data() + start[node], indexes.data() + start[node + 1]};
  }
  std::vector<std::uint32_t> intoStart_;
  std::vector<std::uint32_t> into_;  // edges, by callee
  std::vector<std::uint32_t> callsFromStart_;
  std::vector<std::uint32_t> callsFrom_;  // calls, by caller
};

// Builds the program model of the set and its call graph; nothing when
// control stopped it. Reads each file once: texts the collection kept are
// used, not reread.
std::optional<CallGraph> BuildCallGraph(const SourceSet& set, ScanControl& control,
                                        const ModelOptions& options = {});
// How much of the graph to make: everything, or what reachability needs
// (nodes' names and roots, edges; no calls, sites, nor call counts), for a
// caller that asks only which procedures are reachable and why not.
enum class GraphDetail { kFull, kReachability };
// The call graph of a model already built.
CallGraph CallGraphOf(const ProgramModel& model, GraphDetail detail = GraphDetail::kFull);

// The procedure text of a definition line ("Foo(a, b)"): what follows the
// keyword and its blank, after "Runtime" when the line starts with it.
std::string_view ProcedureTextOfDefinitionLine(std::string_view definitionLine);

}  // namespace pbz
