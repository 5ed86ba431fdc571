/*
 * Turns the program model into a call graph held in flat vectors: node 0 for the main code, then
 * one node per procedure symbol, calls pointing into a shared targets vector, and edges counted
 * per caller and callee. CallGraphBuilder fills these in a fixed order: nodes first, because the
 * call and site steps map symbols through nodeOf_, and edges last, because they are made from the
 * calls, or in reachability detail from bare caller/callee pairs. The per-node lists of calls and
 * incoming edges are start offsets plus one index vector, built by a counting sort.
 */
#include "graph/call_graph.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "calls/all_calls_hits.h"
#include "calls/all_calls_order.h"
#include "calls/calls.h"
#include "core/row.h"
#include "core/text.h"
#include "match/normalise.h"
#include "match/normalise_view.h"
#include "match/word_tests.h"
#include "scan/entry_texts.h"
#include "scan/include_statement.h"
#include "scan/line_finder.h"
#include "scan/procedures.h"

namespace pbz {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// A call is an edge to every procedure it may reach, so the edges grow with
// calls times alternatives. The compiler takes a name twice only in
// different CompilerIf branches; beyond this many the rest are left out.
constexpr std::size_t kMaxTargets = 64;

}  // namespace

// Example: "Procedure Foo(a, b)" gives "Foo(a, b)". "Runtime Procedure Foo()" first drops
// "Runtime" and its blanks, then the keyword, giving "Foo()". A line with no blank is returned
// whole.
std::string_view ProcedureTextOfDefinitionLine(std::string_view definitionLine) {
  if (IsRuntimeProcedureStart(definitionLine)) {
    definitionLine = TrimLeadingBlanks(definitionLine.substr(definitionLine.find_first_of(" \t")));
  }
  const std::size_t blank = definitionLine.find_first_of(" \t");
  if (blank == kNotFound) return definitionLine;
  return TrimLeadingBlanks(definitionLine.substr(blank + 1));
}

class CallGraphBuilder {
 public:
  CallGraphBuilder(const ProgramModel& model, GraphDetail detail)
      : model_(model), full_(detail == GraphDetail::kFull) {}

  // The order matters: MakeCalls and MakeSites read nodeOf_, which MakeNodes fills, and MakeEdges
  // consumes both calls_ and pairs_.
  CallGraph Build() {
    graph_.target_ = model_.TargetSettings();
    MakeNodes();
    MakeCalls();
    if (full_) MakeSites();
    MakeEdges();
    return std::move(graph_);
  }

 private:
  // Because node 0 is the main code, a procedure's node is one more than the number of procedures
  // before it in symbol order. Symbols of any other kind keep kNoNode in nodeOf_.
  void MakeNodes() {
    GraphNode main;
    main.ProcedureText = "main code";
    graph_.nodes_.push_back(std::move(main));
    const std::vector<ModelSymbol>& symbols = model_.Symbols();
    nodeOf_.assign(symbols.size(), kNoNode);
    graph_.nodes_.reserve(1 + static_cast<std::size_t>(std::count_if(
                                  symbols.begin(), symbols.end(), [](const ModelSymbol& s) {
                                    return s.Kind == SymbolKind::kProcedure;
                                  })));
    for (SymbolId id = 0; id < symbols.size(); ++id) {
      const ModelSymbol& s = symbols[id];
      if (s.Kind != SymbolKind::kProcedure) continue;
      GraphNode node;
      if (full_) {
        node.DefinitionLine = s.DefinitionLine;
        node.ProcedureText = std::string(ProcedureTextOfDefinitionLine(s.DefinitionLine));
        if (!s.Module.empty()) node.ProcedureText = s.Module + "::" + node.ProcedureText;
        node.Path = model_.Set()[s.Entry].Path;
      } else {
        // The name alone, which is all the reasons for unreachable name.
        node.ProcedureText = s.Module.empty() ? s.Name : s.Module + "::" + s.Name;
      }
      node.Entry = s.Entry;
      node.Line = s.Line;
      node.Exported = s.Exported;
      node.AddressTaken = s.AddressTaken;
      node.RuntimeNamed = s.RuntimeNamed;
      node.Name = s.Name;
      node.Module = s.Module;
      node.Scope = s.Scope;
      node.IsCompiled = s.IsCompiled;
      node.Symbol = id;
      graph_.hasModules_ = graph_.hasModules_ || !s.Module.empty();
      nodeOf_[id] = static_cast<NodeId>(graph_.nodes_.size());
      graph_.nodes_.push_back(std::move(node));
    }
  }

  // The main code has no symbol and maps to node 0. A From symbol that is not a procedure gives
  // kNoNode, which callers skip.
  NodeId FromOf(SymbolId from) const { return from == kNoSymbol ? kMainCodeNode : nodeOf_[from]; }

  void MakeCalls() {
    // First the calls that count, in the model's order (a line calls a
    // procedure once however often it names it); then they are made in
    // the order of their places, each once.
    std::vector<std::uint32_t> placed;  // references, by index
    // Holds the (caller, first target) pairs already kept for the current line. It is cleared
    // whenever the entry or line changes, so only references adjacent in the model's order are
    // merged.
    std::vector<std::pair<NodeId, NodeId>> onLine;
    std::size_t lineEntry = static_cast<std::size_t>(-1);
    std::int64_t lineNumber = -1;
    const std::vector<ModelReference>& references = model_.References();
    if (!full_) pairs_.reserve(references.size());
    for (std::size_t k = 0; k < references.size(); ++k) {
      const ModelReference& r = references[k];
      // Unresolved calls become sites, not calls. References with no targets, or made from a
      // non-procedure symbol, are dropped.
      if (r.Kind != ReferenceKind::kCall || r.Outcome == Resolution::kUnresolved) continue;
      const auto [first, last] = model_.Targets(r);
      if (first == last) continue;
      const NodeId from = FromOf(r.From);
      if (from == kNoNode) continue;
      if (r.Entry != lineEntry || r.Line != lineNumber) {
        onLine.clear();
        lineEntry = r.Entry;
        lineNumber = r.Line;
      }
      if (!full_) {
        // Reachability asks only which procedure calls which.
        std::size_t taken = 0;
        // Each reference adds up to kMaxTargets pairs with no merging per line, so in this detail
        // an edge's Calls counts references.
        for (const SymbolId* t = first; t != last && taken < kMaxTargets; ++t, ++taken) {
          pairs_.emplace_back(from, nodeOf_[*t]);
        }
        continue;
      }
      // Two references on one line from the same body to the same first target make one call: a
      // line naming Foo twice counts once.
      const auto seen = std::make_pair(from, nodeOf_[*first]);
      if (std::find(onLine.begin(), onLine.end(), seen) != onLine.end()) continue;
      onLine.push_back(seen);
      placed.push_back(static_cast<std::uint32_t>(k));
    }
    PlaceOrder(placed);
    graph_.calls_.reserve(placed.size());
    std::string scratch;
    for (const std::uint32_t k : placed) {
      const ModelReference& r = references[k];
      const auto [first, last] = model_.Targets(r);
      GraphCall call;
      call.Entry = r.Entry;
      call.Line = r.Line;
      // The text is the line normalised around the first target's name followed by "("; calls
      // whose line the model did not keep stay at kNoText.
      if (full_ && !model_.LineText(r).empty()) {
        const ModelSymbol& callee = model_.Symbols()[*first];
        call.Text = static_cast<std::uint32_t>(graph_.callTexts_.size());
        graph_.callTexts_.emplace_back(
            NormaliseCallLineInto(model_.LineText(r), callee.Name + "(", scratch));
      }
      call.CaseDiffers = r.CaseDiffers;
      call.From = FromOf(r.From);
      call.Ambiguous = r.Outcome == Resolution::kAmbiguous;
      // Targets are a half-open run [TargetsBegin, TargetsEnd) in one shared vector, cut at
      // kMaxTargets.
      call.TargetsBegin = static_cast<std::uint32_t>(graph_.targets_.size());
      std::size_t taken = 0;
      for (const SymbolId* t = first; t != last && taken < kMaxTargets; ++t, ++taken) {
        graph_.targets_.push_back(nodeOf_[*t]);
      }
      call.TargetsEnd = static_cast<std::uint32_t>(graph_.targets_.size());
      graph_.calls_.push_back(std::move(call));
    }
    std::vector<std::uint32_t> from(graph_.calls_.size());
    for (std::size_t c = 0; c < from.size(); ++c) from[c] = graph_.calls_[c].From;
    DealOut(from, graph_.callsFromStart_, graph_.callsFrom_);
  }

  // Puts references (in the model's order) in the order of their places:
  // by entry, line and column, the model's order among equals. The model
  // gives each entry's in place order but for a few (out of macros), so
  // they are dealt out by entry and only an entry out of order is sorted.
  void PlaceOrder(std::vector<std::uint32_t>& placed) const {
    const std::vector<ModelReference>& references = model_.References();
    // This is a counting sort by entry: start[e + 1] first counts entry e's references, then
    // becomes a running total. Example: with two entries and references from entries 1, 0, 1, the
    // counts [0, 1, 2] become [0, 1, 3], so entry 0 gets slot 0 and entry 1 gets slots 1 and 2, in
    // model order.
    std::vector<std::uint32_t> start(model_.Set().size() + 1, 0);
    for (const std::uint32_t k : placed) ++start[references[k].Entry + 1];
    for (std::size_t e = 1; e < start.size(); ++e) start[e] += start[e - 1];
    std::vector<std::uint32_t> byEntry(placed.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const std::uint32_t k : placed) byEntry[next[references[k].Entry]++] = k;
    const auto earlier = [&references](std::uint32_t a, std::uint32_t b) {
      const ModelReference& x = references[a];
      const ModelReference& y = references[b];
      return x.Line != y.Line ? x.Line < y.Line : x.Column < y.Column;
    };
    for (std::size_t e = 0; e + 1 < start.size(); ++e) {
      const auto first = byEntry.begin() + start[e];
      const auto last = byEntry.begin() + start[e + 1];
      // Checking first leaves an entry already in (line, column) order untouched. The stable sort
      // keeps the model's order among references at the same place.
      if (!std::is_sorted(first, last, earlier)) std::stable_sort(first, last, earlier);
    }
    placed.swap(byEntry);
  }

  // Every reference that is neither a declaration nor resolved becomes a site, whatever its kind.
  // Candidates are listed in full, without the kMaxTargets cap.
  void MakeSites() {
    for (const ModelReference& r : model_.References()) {
      if (r.Kind == ReferenceKind::kDeclare || r.Outcome == Resolution::kResolved) continue;
      GraphSite site;
      site.From = FromOf(r.From);
      site.Ambiguous = r.Outcome == Resolution::kAmbiguous;
      site.Text = r.Written();
      site.Entry = r.Entry;
      site.Path = model_.Set()[r.Entry].Path;
      site.Line = r.Line;
      if (site.Ambiguous) {
        const auto [first, last] = model_.Targets(r);
        for (const SymbolId* t = first; t != last; ++t) site.Candidates.push_back(nodeOf_[*t]);
      }
      graph_.sites_.push_back(std::move(site));
    }
  }

  // The pairs dealt out by caller, then each caller's callees sorted and
  // counted: no sort of every pair.
  void MakeEdges() {
    // Both sources feed the same path: pairs_ holds the reachability pairs, and in full detail
    // each call adds one pair per target.
    std::vector<std::pair<NodeId, NodeId>> pairs = std::move(pairs_);
    for (const GraphCall& call : graph_.calls_) {
      for (const NodeId to : graph_.Targets(call)) pairs.emplace_back(call.From, to);
    }
    const std::size_t n = graph_.nodes_.size();
    std::vector<std::uint32_t> start;
    std::vector<NodeId> callees;
    {
      std::vector<std::uint32_t> from(pairs.size());
      for (std::size_t k = 0; k < pairs.size(); ++k) from[k] = pairs[k].first;
      // callees first receives pair indexes grouped by caller; the next line swaps each index for
      // its callee node, reusing the vector.
      DealOut(from, start, callees);
    }
    for (NodeId& callee : callees) callee = pairs[callee].second;
    pairs = {};
    std::vector<GraphEdge>& edges = graph_.edges_;
    edges.reserve(callees.size());  // at most one a call; the pages past the last are never touched
    graph_.edgesFromStart_.assign(n + 1, 0);
    // Sorting a caller's callees puts equal ones side by side, and each run becomes one edge whose
    // Calls is the run's length. Example: caller 3 with callees 7, 5, 7 gives edges (3, 5, 1) and
    // (3, 7, 2). Callers are taken in node order, so edges come out ordered by (From, To).
    for (std::size_t from = 0; from < n; ++from) {
      const auto first = callees.begin() + start[from];
      const auto last = callees.begin() + start[from + 1];
      std::sort(first, last);
      for (auto to = first; to != last; ++to) {
        if (to == first || *to != *(to - 1)) {
          edges.push_back(GraphEdge{static_cast<NodeId>(from), *to, 0});
        }
        ++edges.back().Calls;
      }
      graph_.edgesFromStart_[from + 1] = edges.size();
    }
    std::vector<std::uint32_t> to(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) to[e] = edges[e].To;
    // into_ lists edge indexes per callee in edge order, and so by caller.
    DealOut(to, graph_.intoStart_, graph_.into_);
  }

  // The indexes of items by the node each names (keys[k] for item k), in
  // item order: start[node] .. start[node + 1] in indexes.
  void DealOut(const std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& start,
               std::vector<std::uint32_t>& indexes) const {
    // Every key must be below the node count. Example: with three nodes and keys [2, 0, 2], start
    // becomes [0, 1, 1, 3] and indexes becomes [1, 0, 2], so node 0 owns item 1 and node 2 owns
    // items 0 and 2.
    const std::size_t n = graph_.nodes_.size();
    start.assign(n + 1, 0);
    for (const std::uint32_t key : keys) ++start[key + 1];
    for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
    indexes.resize(keys.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      indexes[next[keys[k]]++] = static_cast<std::uint32_t>(k);
    }
  }

  static constexpr NodeId kNoNode = static_cast<NodeId>(-1);

  const ProgramModel& model_;
  const bool full_;
  std::vector<std::pair<NodeId, NodeId>> pairs_;  // the edges, when no calls are made
  CallGraph graph_;
  std::vector<NodeId> nodeOf_;  // per symbol
};

CallGraph CallGraphOf(const ProgramModel& model, GraphDetail detail) {
  return CallGraphBuilder(model, detail).Build();
}

std::optional<CallGraph> BuildCallGraph(const SourceSet& set, ScanControl& control,
                                        const ModelOptions& options) {
  control.ScanStarted();
  std::optional<ProgramModel> model = BuildProgramModel(set, control, options);
  if (!model) return std::nullopt;
  // Always full detail; control hears ScanStarted before the model is built and ScanEnded after
  // the graph.
  CallGraph graph = CallGraphOf(*model);
  control.ScanEnded();
  return graph;
}

// A node's outgoing edges are one contiguous run of edges_; node must be below the node count.
std::pair<const GraphEdge*, const GraphEdge*> CallGraph::EdgesFrom(NodeId node) const {
  const GraphEdge* base = edges_.data();
  return {base + edgesFromStart_[node], base + edgesFromStart_[node + 1]};
}

std::vector<NodeId> CallGraph::NodesNamed(std::string_view word) const {
  std::string_view module;
  bool qualified = false;
  // A module part is taken only when "::" comes before any "(", so "Foo(a::b)" stays unqualified.
  // With no "(", find returns npos, which exceeds any position.
  const std::size_t colons = word.find("::");
  if (colons != std::string_view::npos && word.find('(') > colons) {
    qualified = true;
    module = TrimTrailingBlanks(TrimLeadingBlanks(word.substr(0, colons)));
    word = word.substr(colons + 2);
  }
  const std::optional<std::string> text = ProcedureTextOfWord(std::string(TrimLeadingBlanks(word)));
  if (!text) return {};
  // The name is the call term without its last character. A word that yields no procedure text
  // finds nothing.
  const std::string term = CallTermOf(*text);
  const std::string_view name = std::string_view(term).substr(0, term.size() - 1);
  std::vector<NodeId> found;
  // Starts at node 1, so the main code never matches. ASCII case is folded, and an unqualified
  // word matches in every module.
  for (NodeId n = 1; n < nodes_.size() && found.size() < kMaxTargets; ++n) {
    if (!EqualsIgnoreAsciiCase(nodes_[n].Name, name)) continue;
    if (qualified && !EqualsIgnoreAsciiCase(nodes_[n].Module, module)) continue;
    found.push_back(n);
  }
  return found;
}

// A linear scan: the first procedure whose line and path both match is returned, and the main code
// never is.
std::optional<NodeId> CallGraph::NodeAt(std::string_view path, std::int64_t line) const {
  for (NodeId n = 1; n < nodes_.size(); ++n) {
    if (nodes_[n].Line == line && nodes_[n].Path == path) return n;
  }
  return std::nullopt;
}

// The checks run in a fixed order, so exported outranks runtime-named, which outranks
// address-taken. Exported counts only when the target format is unknown or a DLL.
RootKind CallGraph::RootKindOf(NodeId node) const {
  if (node == kMainCodeNode) return RootKind::kMainCode;
  const GraphNode& n = nodes_[node];
  // An exported procedure is an entry point of a shared library; in an
  // executable nobody outside calls it. Without a project nobody tells.
  if (n.Exported && (!target_.Format || *target_.Format == ExecutableFormat::kDll)) {
    return RootKind::kExported;
  }
  if (n.RuntimeNamed) return RootKind::kRuntime;
  if (n.AddressTaken) return RootKind::kAddressTaken;
  return RootKind::kNone;
}

// Sums Calls over the node's incoming edges, one edge per caller.
std::int64_t CallGraph::CallCount(NodeId node) const {
  std::int64_t count = 0;
  for (const std::size_t e : EdgesInto(node)) count += edges_[e].Calls;
  return count;
}

}  // namespace pbz
