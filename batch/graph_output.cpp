/*
 * Writes a call tree and a call graph as JSON Lines, one object per line, with every text
 * converted for display before it is quoted. CallTreeJsonl builds the whole tree in one string.
 * WriteCallGraphJsonl writes the nodes, then the edges, then the call sites, each referring to
 * nodes by the id written for that node. It hands its text to the sink in blocks.
 */
#include "batch/graph_output.h"

#include "core/json_text.h"
#include "core/text.h"

namespace pbz {

namespace {

void AppendKey(std::string& s, std::string_view key) {
  AppendJsonString(s, key);
  s += ':';
}

void AppendTextField(std::string& s, std::string_view key, std::string_view value) {
  AppendKey(s, key);
  AppendJsonString(s, ToDisplay(value));
}

}  // namespace

std::string CallTreeJsonl(const CallGraph& graph, const std::vector<TreeLine>& lines) {
  std::string s;
  for (const TreeLine& line : lines) {
    const GraphNode& node = graph.Nodes()[line.Node];
    // The main code node prints its ProcedureText in the procedure field; every other node prints
    // its definition line.
    const bool main = line.Node == kMainCodeNode;
    s += "{\"depth\":" + std::to_string(line.Depth) + ',';
    AppendTextField(s, "procedure", main ? node.ProcedureText : node.DefinitionLine);
    s += ',';
    AppendTextField(s, "file", node.Path);
    s +=
        ",\"line\":" + std::to_string(node.Line) + ",\"calls\":" + std::to_string(line.Calls) + ',';
    AppendTextField(s, "mark", TreeMarkName(line.Mark));
    s += "}\n";
  }
  return s;
}

void WriteCallGraphJsonl(const CallGraph& graph, const TextSink& write) {
  std::string s;
  const auto spill = [&] {
    // Text goes to the sink only once the buffer reaches kTextBlock, so a large graph makes a few
    // big writes rather than one per object.
    if (s.size() < kTextBlock) return;
    write(s);
    s.clear();
  };
  // Each id is written as JSON once, then copied into every edge.
  std::vector<std::string> ids(graph.Nodes().size());
  for (NodeId n = 0; n < graph.Nodes().size(); ++n) {
    AppendJsonString(ids[n], ToDisplay(NodeIdText(graph, n)));
    const GraphNode& node = graph.Nodes()[n];
    s += "{\"id\":" + ids[n];
    // The main code node gets no procedure, file or line fields, only its id, name, module, scope
    // and compiled state.
    if (n != kMainCodeNode) {
      s += ',';
      AppendTextField(s, "procedure", node.DefinitionLine);
      s += ',';
      AppendTextField(s, "file", node.Path);
      s += ",\"line\":" + std::to_string(node.Line);
    }
    s += ',';
    AppendTextField(s, "name", node.DisplayName());
    s += ',';
    AppendTextField(s, "module", node.Module);
    s += ",\"scope\":\"";
    s += ScopeName(node.Scope);
    s += "\",\"compiled\":\"";
    s += CompiledName(node.IsCompiled);
    s += "\"}\n";
    spill();
  }
  for (const GraphEdge& edge : graph.Edges()) {
    s += "{\"from\":";
    s += ids[edge.From];
    s += ",\"to\":";
    s += ids[edge.To];
    s += ",\"calls\":";
    s += std::to_string(edge.Calls);
    s += "}\n";
    spill();
  }
  for (const GraphSite& site : graph.Sites()) {
    s += "{\"from\":";
    s += ids[site.From];
    s += ',';
    // The key names the kind of site: "ambiguous", which also lists its candidate node ids, or
    // "unresolved".
    AppendTextField(s, site.Ambiguous ? "ambiguous" : "unresolved", site.Text);
    if (site.Ambiguous) {
      s += ",\"candidates\":[";
      for (std::size_t k = 0; k < site.Candidates.size(); ++k) {
        if (k > 0) s += ',';
        s += ids[site.Candidates[k]];
      }
      s += ']';
    }
    s += ',';
    AppendTextField(s, "file", site.Path);
    s += ",\"line\":" + std::to_string(site.Line) + "}\n";
    spill();
  }
  // This hands over whatever the last spill left, which may be empty.
  write(s);
}

}  // namespace pbz
