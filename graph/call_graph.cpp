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
#include "match/word_tests.h"
#include "scan/entry_texts.h"
#include "scan/include_statement.h"
#include "scan/line_finder.h"
#include "scan/procedures.h"

namespace pbz {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// The name of a procedure text, letters folded: the key its calls are
// grouped by ("Foo(" and "FOO(" call the same procedure).
std::string NameKeyOf(std::string_view procedureText) {
  const std::string term = CallTermOf(procedureText);
  return FoldedAscii(std::string_view(term).substr(0, term.size() - 1));
}

// The part of a line the compiler reads as code: string literals blanked,
// the comment cut.
std::string_view CodeOf(std::string_view line, std::string& scratch) {
  scratch.assign(line);
  bool inString = false;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    const char c = scratch[i];
    if (c == '"') {
      inString = !inString;
    } else if (inString) {
      scratch[i] = ' ';
    } else if (c == ';') {
      scratch.resize(i);
      break;
    }
  }
  return scratch;
}

// Passes the stop question on, but keeps the building steps from telling
// the window that a listing started or ended, and remembers a stop.
class QuietControl : public ScanControl {
 public:
  explicit QuietControl(ScanControl& outer) : outer_(outer) {}
  void ScanStarted() override {}
  void ScanEnded() override {}
  bool AbortCheck() override { return Note(outer_.AbortCheck()); }
  bool AbortCheckLines(std::int64_t lines) override { return Note(outer_.AbortCheckLines(lines)); }
  void KeepAlive() override { outer_.KeepAlive(); }
  bool Stopped() const { return stopped_; }

 private:
  bool Note(bool stop) {
    stopped_ = stopped_ || stop;
    return stop;
  }
  ScanControl& outer_;
  bool stopped_ = false;
};

// A copy of the set whose entries all hold their texts: the building steps
// each walk the texts, and every file is still read only once.
SourceSet WithTexts(const SourceSet& set, ScanControl& control) {
  SourceSet loaded = set;
  // Kept texts serve one listing: this one holds them from here on and lets
  // go of them when the graph is built.
  for (const SourceFileEntry& entry : set) entry.Text = nullptr;
  std::vector<SharedText> texts(set.size());
  {
    EntryTexts reader(loaded);
    for (std::size_t k = 0; k < loaded.size(); ++k) {
      control.KeepAlive();
      texts[k] = reader.Take(k);
    }
  }
  for (std::size_t k = 0; k < loaded.size(); ++k) loaded[k].Text = std::move(texts[k]);
  return loaded;
}

// A procedure definition found by the scan, before the nodes are ordered.
struct Definition {
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  std::string DefinitionLine;
  bool Runtime = false;
};

// What the lines holding "Runtime" or "@" say about the procedures: the
// "Runtime Procedure" definitions, the names given to Runtime statements and
// the names whose address is taken ("@Name" as a whole word).
struct RootMarks {
  std::vector<Definition> RuntimeDefinitions;
  std::vector<std::string> RuntimeNames;  // folded
  std::vector<std::string> AddressNames;  // folded
};

void NoteRuntimeStatement(std::string_view statement, RootMarks& marks) {
  constexpr std::string_view kKeyword = "Runtime";
  statement = TrimLeadingBlanks(statement);
  if (!StartsWith(statement, kKeyword) || statement.size() == kKeyword.size() ||
      (statement[kKeyword.size()] != ' ' && statement[kKeyword.size()] != '\t')) {
    return;
  }
  std::string_view rest = statement.substr(kKeyword.size());
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = TrimLeadingBlanks(rest.substr(0, comma));
    rest = comma == kNotFound ? std::string_view() : rest.substr(comma + 1);
    if (IsProcedureStart(item)) continue;  // a definition, found as one
    std::size_t n = 0;
    while (n < item.size() && IsNameChar(item[n])) ++n;
    if (n > 0) marks.RuntimeNames.push_back(FoldedAscii(item.substr(0, n)));
  }
}

void NoteAddressUses(std::string_view code, RootMarks& marks) {
  for (std::size_t at = code.find('@'); at != kNotFound; at = code.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < code.size() && IsNameChar(code[end])) ++end;
    if (end == at + 1) continue;
    if (end < code.size() && kAfterSeparators.find(code[end]) == kNotFound) continue;
    marks.AddressNames.push_back(FoldedAscii(code.substr(at + 1, end - at - 1)));
  }
}

// One pass over every distinct file for the lines that hold "Runtime" or
// "@"; the other lines are only skipped.
bool FindRootMarks(const SourceSet& loaded, ScanControl& control, RootMarks& marks) {
  std::unordered_map<std::string_view, bool> seen;
  std::string scratch;
  for (std::size_t k = 0; k < loaded.size(); ++k) {
    const SharedText& text = loaded[k].Text;
    if (!text || !seen.emplace(loaded[k].Path, true).second) continue;
    control.KeepAlive();
    LineFinder lines(text->View(), {Needle{"Runtime", false}, Needle{"@", false}});
    std::int64_t number = 0;
    std::int64_t skipped = 0;
    std::string_view line;
    while (lines.Next(number, line, skipped)) {
      const std::string_view trimmed = TrimLeadingBlanks(line);
      if (IsRuntimeProcedureStart(trimmed)) {
        marks.RuntimeDefinitions.push_back(
            Definition{k, number, std::string(trimmed.substr(0, trimmed.find(';'))), true});
      }
      ForEachStatement(trimmed, [&marks](std::string_view statement) {
        NoteRuntimeStatement(statement, marks);
      });
      NoteAddressUses(CodeOf(trimmed, scratch), marks);
    }
    if (control.AbortCheck()) return false;
  }
  return true;
}

}  // namespace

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
  CallGraphBuilder(const SourceSet& set, ScanControl& control) : set_(set), control_(control) {}

  std::optional<CallGraph> Build() {
    SourceSet loaded = WithTexts(set_, control_);
    std::vector<Definition> definitions;
    if (!FindDefinitions(loaded, definitions)) return std::nullopt;
    RootMarks marks;
    if (!FindRootMarks(loaded, control_, marks)) return std::nullopt;
    for (Definition& d : marks.RuntimeDefinitions) definitions.push_back(std::move(d));
    MakeNodes(definitions);
    MarkRoots(marks);
    if (!FindCalls(std::move(loaded))) return std::nullopt;
    MakeEdges();
    return std::move(graph_);
  }

 private:
  bool FindDefinitions(const SourceSet& loaded, std::vector<Definition>& definitions) {
    ProcedureIndex index;
    DiscardRows rows;
    ListProcedures(SourceSet(loaded), rows, control_, index);
    if (control_.Stopped()) return false;
    definitions.reserve(index.size());
    for (ProcedureEntry& p : index) {
      definitions.push_back(Definition{p.Source, p.LineNumber, std::move(p.DefinitionLine), false});
    }
    return true;
  }

  // One node per file and line, in compile order; a file that several
  // entries name is placed by the first of them the compiler reads.
  void MakeNodes(std::vector<Definition>& definitions) {
    const CompileOrder order(set_);
    std::stable_sort(definitions.begin(), definitions.end(),
                     [&](const Definition& a, const Definition& b) {
                       return order.Before(order.At(a.Entry, a.Line), order.At(b.Entry, b.Line));
                     });
    GraphNode main;
    main.ProcedureText = "main code";
    graph_.nodes_.push_back(std::move(main));
    std::unordered_map<std::string, std::uint32_t> nameIds;
    for (Definition& d : definitions) {
      const std::string& path = set_[d.Entry].Path;
      const std::uint64_t place = PlaceOf(path, d.Line);
      if (nodeAt_.count(place) != 0) continue;
      GraphNode node;
      node.ProcedureText = std::string(ProcedureTextOfDefinitionLine(d.DefinitionLine));
      std::string key = NameKeyOf(node.ProcedureText);
      const auto found = nameIds.emplace(key, static_cast<std::uint32_t>(terms_.size()));
      if (!found.second && graph_.definitions_[found.first->second].size() >= kMaxDefinitions) {
        nodeAt_.emplace(place, kLeftOut);
        continue;
      }
      nodeAt_.emplace(place, NodeCount());
      node.Path = path;
      node.Entry = d.Entry;
      node.Line = d.Line;
      node.RuntimeNamed = d.Runtime;
      const std::string_view keyword =
          d.Runtime ? TrimLeadingBlanks(std::string_view(d.DefinitionLine).substr(7))
                    : std::string_view(d.DefinitionLine);
      node.Exported = StartsWith(keyword, "ProcedureDLL") || StartsWith(keyword, "ProcedureCDLL");
      node.DefinitionLine = std::move(d.DefinitionLine);
      if (found.second) {
        terms_.push_back(CallTermOf(node.ProcedureText));
        graph_.names_.push_back(std::move(key));
        graph_.definitions_.emplace_back();
      }
      graph_.definitions_[found.first->second].push_back(NodeCount());
      graph_.nodes_.push_back(std::move(node));
    }
  }

  void MarkRoots(const RootMarks& marks) {
    std::unordered_map<std::string_view, std::uint32_t> nameOf;
    for (std::uint32_t n = 0; n < graph_.names_.size(); ++n) nameOf.emplace(graph_.names_[n], n);
    const auto mark = [&](const std::vector<std::string>& names, bool GraphNode::*flag) {
      for (const std::string& name : names) {
        const auto found = nameOf.find(name);
        if (found == nameOf.end()) continue;
        for (const NodeId node : graph_.definitions_[found->second])
          graph_.nodes_[node].*flag = true;
      }
    };
    mark(marks.RuntimeNames, &GraphNode::RuntimeNamed);
    mark(marks.AddressNames, &GraphNode::AddressTaken);
  }

  // Takes the texts: each is let go as soon as its calls are found.
  bool FindCalls(SourceSet loaded) {
    CallScanOptions options;
    options.RuntimeBodies = true;
    options.EnclosingText = false;
    CallHitIndex hits(SourceSet(std::move(loaded)), terms_, control_, options);
    // The index answers no stop question while it reads; a Stop pressed
    // meanwhile is heard here.
    if (control_.AbortCheck()) return false;
    // The calls are taken term by term, each term's hits let go at once,
    // then put in set and line order by small keys.
    struct Placed {
      std::size_t Entry;
      std::int64_t Line;
      std::size_t Position;
      std::uint32_t Name;
      std::size_t Index;
      bool operator<(const Placed& o) const {
        if (Entry != o.Entry) return Entry < o.Entry;
        if (Line != o.Line) return Line < o.Line;
        if (Position != o.Position) return Position < o.Position;
        return Name < o.Name;
      }
    };
    std::vector<Placed> placed;
    std::vector<GraphCall> found;
    for (std::uint32_t t = 0; t < terms_.size(); ++t) {
      const std::string_view name = std::string_view(terms_[t]).substr(0, terms_[t].size() - 1);
      for (const EntryHits& entry : hits.EntriesWithHits(t)) {
        const std::string& path = set_[entry.Entry].Path;
        for (const CallHit& hit : *entry.Hits) {
          if (hit.Declaration) continue;
          NodeId from = kMainCodeNode;
          if (hit.EnclosingLine > 0) {
            const auto at = nodeAt_.find(PlaceOf(path, hit.EnclosingLine));
            if (at != nodeAt_.end()) from = at->second;
          }
          if (from == kLeftOut) continue;
          placed.push_back(Placed{entry.Entry, hit.Line, FindIgnoreCase(hit.Prepared, name, 0), t,
                                  found.size()});
          found.push_back(GraphCall{entry.Entry, hit.Line, hit.Prepared, hit.CaseDiffers, from, t});
        }
      }
      hits.Release(t);
    }
    std::sort(placed.begin(), placed.end());
    graph_.calls_.reserve(placed.size());
    graph_.callsFrom_.resize(graph_.nodes_.size());
    for (const Placed& p : placed) {
      GraphCall& call = found[p.Index];
      graph_.callsFrom_[call.From].push_back(graph_.calls_.size());
      graph_.calls_.push_back(std::move(call));
    }
    return true;
  }

  void MakeEdges() {
    std::vector<std::pair<NodeId, NodeId>> pairs;
    for (const GraphCall& call : graph_.calls_) {
      for (const NodeId to : graph_.definitions_[call.Name]) pairs.emplace_back(call.From, to);
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<GraphEdge>& edges = graph_.edges_;
    for (const auto& pair : pairs) {
      if (edges.empty() || edges.back().From != pair.first || edges.back().To != pair.second) {
        edges.push_back(GraphEdge{pair.first, pair.second, 0});
      }
      ++edges.back().Calls;
    }
    const std::size_t n = graph_.nodes_.size();
    graph_.edgesFromStart_.assign(n + 1, 0);
    graph_.incoming_.assign(n, {});
    for (std::size_t e = 0; e < edges.size(); ++e) {
      ++graph_.edgesFromStart_[edges[e].From + 1];
      graph_.incoming_[edges[e].To].push_back(e);
    }
    for (std::size_t k = 0; k < n; ++k) graph_.edgesFromStart_[k + 1] += graph_.edgesFromStart_[k];
  }

  NodeId NodeCount() const { return static_cast<NodeId>(graph_.nodes_.size()); }

  // A file and a line as one number: lines stay below 2^40 (a file of a
  // terabyte), files below 2^24.
  std::uint64_t PlaceOf(std::string_view path, std::int64_t line) {
    const auto file = fileIds_.emplace(path, fileIds_.size()).first->second;
    return (file << 40) ^ static_cast<std::uint64_t>(line);
  }

  // A call is an edge to every definition of its name, so the edges grow
  // with calls times definitions. The compiler takes a name twice only in
  // different CompilerIf branches; beyond this many definitions of one name
  // the rest, and the calls made in their bodies, are left out.
  static constexpr std::size_t kMaxDefinitions = 64;
  static constexpr NodeId kLeftOut = static_cast<NodeId>(-1);

  const SourceSet& set_;
  QuietControl control_;
  CallGraph graph_;
  std::vector<std::string> terms_;  // per name: the call term of its first definition
  // Definitions by file and line, a file known by a number of its own.
  std::unordered_map<std::string_view, std::uint64_t> fileIds_;
  std::unordered_map<std::uint64_t, NodeId> nodeAt_;
};

std::optional<CallGraph> BuildCallGraph(const SourceSet& set, ScanControl& control) {
  control.ScanStarted();
  std::optional<CallGraph> graph = CallGraphBuilder(set, control).Build();
  if (graph) control.ScanEnded();
  return graph;
}

std::pair<const GraphEdge*, const GraphEdge*> CallGraph::EdgesFrom(NodeId node) const {
  const GraphEdge* base = edges_.data();
  return {base + edgesFromStart_[node], base + edgesFromStart_[node + 1]};
}

std::vector<NodeId> CallGraph::NodesNamed(std::string_view word) const {
  const std::optional<std::string> text = ProcedureTextOfWord(std::string(word));
  if (!text) return {};
  const std::string key = NameKeyOf(*text);
  const auto found = std::find(names_.begin(), names_.end(), key);
  if (found == names_.end()) return {};
  return definitions_[static_cast<std::size_t>(found - names_.begin())];
}

std::optional<NodeId> CallGraph::NodeAt(std::string_view path, std::int64_t line) const {
  for (NodeId n = 1; n < nodes_.size(); ++n) {
    if (nodes_[n].Line == line && nodes_[n].Path == path) return n;
  }
  return std::nullopt;
}

RootKind CallGraph::RootKindOf(NodeId node) const {
  if (node == kMainCodeNode) return RootKind::kMainCode;
  const GraphNode& n = nodes_[node];
  if (n.Exported) return RootKind::kExported;
  if (n.RuntimeNamed) return RootKind::kRuntime;
  if (n.AddressTaken) return RootKind::kAddressTaken;
  return RootKind::kNone;
}

std::int64_t CallGraph::CallCount(NodeId node) const {
  std::int64_t count = 0;
  for (const std::size_t e : incoming_[node]) count += edges_[e].Calls;
  return count;
}

}  // namespace pbz
