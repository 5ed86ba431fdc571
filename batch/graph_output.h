// The call graph's JSON lines for the batch command line.
#pragma once

#include <string>
#include <vector>

#include "graph/call_graph.h"
#include "graph/graph_export.h"

namespace pbz {

// One object per line of the tree: depth, procedure (the definition line;
// "main code" for the main code), file, line, calls, mark.
std::string CallTreeJsonl(const CallGraph& graph, const std::vector<TreeLine>& lines);

// One object per node (the main code first, then the procedures in compile
// order), then one per edge ordered by (from, to), handed to write in blocks.
void WriteCallGraphJsonl(const CallGraph& graph, const TextSink& write);

}  // namespace pbz
