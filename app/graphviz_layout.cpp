#include "app/graphviz_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace pbz {

namespace {

// The PNG's resolution and the blank around the drawing, set on every graph
// so that the node places below match the picture Graphviz renders.
constexpr double kDpi = 96.0;
// Below this a picture is no use at all; Graphviz would draw it anyway.
constexpr double kLowestDpi = 8.0;
constexpr double kPadInches = 0.1;
constexpr double kPointsPerInch = 72.0;

// Graphviz's buffer from gvRenderData, given back with gvFreeRenderData.
struct RenderDataDeleter {
  void operator()(char* data) const noexcept { gvFreeRenderData(data); }
};
using RenderData = std::unique_ptr<char, RenderDataDeleter>;

// cgraph takes attribute names and values as char*, but only reads them.
char* Text(const char* text) {
  return const_cast<char*>(text);
}

// Graphviz reports problems through a callback with no user data: the
// messages of one Make call are collected here, which only that call's
// thread reads (Graphviz itself is not thread-safe anyway).
thread_local std::string* t_messages = nullptr;

int CollectMessage(char* message) {
  if (t_messages && message) *t_messages += message;
  return 0;
}

// Puts the error callback back when Make returns, however it returns.
class MessageCollector {
 public:
  explicit MessageCollector(std::string& messages)
      : previous_(agseterrf(CollectMessage)), previousLevel_(agseterr(AGERR)) {
    t_messages = &messages;
  }
  ~MessageCollector() {
    t_messages = nullptr;
    agseterrf(previous_);
    agseterr(previousLevel_);
  }
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

 private:
  agusererrf previous_;
  agerrlevel_t previousLevel_;
};

}  // namespace

GraphvizContext::GraphvizContext() : context_(gvContext()) {}

GraphvizContext::~GraphvizContext() {
  if (context_) gvFreeContext(context_);
}

std::unique_ptr<GraphvizLayout> GraphvizLayout::Make(GraphvizContext& context,
                                                     const std::string& dot, std::string& error,
                                                     LayoutLimits limits) {
  error.clear();
  if (!context.get()) {
    error = "Graphviz could not be started";
    return nullptr;
  }
  std::string messages;
  const MessageCollector collector(messages);
  Agraph_t* graph = agmemread(dot.c_str());
  if (!graph) {
    error = messages.empty() ? "Graphviz could not read the graph" : messages;
    return nullptr;
  }
  // The layout owns the graph from here on.
  auto layout = std::make_unique<GraphvizLayout>(Key{}, context, graph);
  agsafeset(graph, Text("dpi"), Text("96"), Text(""));
  agsafeset(graph, Text("pad"), Text("0.1"), Text(""));
  if (agnedges(graph) > limits.MaxLabelledEdges) {
    layout->labelsLeftOut_ = true;
    for (Agnode_t* node = agfstnode(graph); node; node = agnxtnode(graph, node)) {
      for (Agedge_t* edge = agfstout(graph, node); edge; edge = agnxtout(graph, edge)) {
        agsafeset(edge, Text("label"), Text(""), Text(""));
      }
    }
    // Fewer rounds against crossings: the picture is a survey by now.
    agsafeset(graph, Text("mclimit"), Text("0.3"), Text(""));
  }
  if (gvLayout(context.get(), graph, "dot") != 0) {
    error = messages.empty() ? "Graphviz could not lay out the graph" : messages;
    return nullptr;
  }
  layout->laidOut_ = true;
  layout->MeasureNodes(limits.MaxPixels);
  return layout;
}

GraphvizLayout::GraphvizLayout(Key, GraphvizContext& context, Agraph_t* graph)
    : context_(context), graph_(graph) {}

void GraphvizLayout::GraphCloser::operator()(Agraph_t* graph) const noexcept {
  agclose(graph);
}

// The layout's data hangs off the graph: freed before the graph closes.
GraphvizLayout::~GraphvizLayout() {
  if (laidOut_) gvFreeLayout(context_.get(), graph_.get());
}

void GraphvizLayout::MeasureNodes(double maxPixels) {
  // Graphviz draws in points with y upwards; the PNG has dpi_ pixels per
  // inch, y downwards, and the pad on every side.
  const boxf box = GD_bb(graph_.get());
  const double pad = kPadInches * kPointsPerInch;
  const double inches = (box.UR.x - box.LL.x + 2 * pad) * (box.UR.y - box.LL.y + 2 * pad) /
                        (kPointsPerInch * kPointsPerInch);
  dpi_ = kDpi;
  if (inches * kDpi * kDpi > maxPixels) {
    dpi_ = std::max(kLowestDpi, std::floor(std::sqrt(maxPixels / inches)));
    // The renderer takes the resolution the layout read from the graph.
    GD_drawing(graph_.get())->dpi = dpi_;
  }
  const double scale = dpi_ / kPointsPerInch;
  width_ = static_cast<int>(std::lround((box.UR.x - box.LL.x + 2 * pad) * scale));
  height_ = static_cast<int>(std::lround((box.UR.y - box.LL.y + 2 * pad) * scale));
  nodes_.clear();
  for (Agnode_t* node = agfstnode(graph_.get()); node; node = agnxtnode(graph_.get(), node)) {
    LaidOutNode placed;
    placed.Id = agnameof(node);
    placed.X = (ND_coord(node).x - box.LL.x + pad) * scale;
    placed.Y = (box.UR.y - ND_coord(node).y + pad) * scale;
    placed.Width = ND_width(node) * dpi_;
    placed.Height = ND_height(node) * dpi_;
    nodes_.push_back(std::move(placed));
  }
}

std::string GraphvizLayout::Render(const char* format) const {
  char* raw = nullptr;
  unsigned int length = 0;
  const int status = gvRenderData(context_.get(), graph_.get(), format, &raw, &length);
  const RenderData data(raw);
  if (status != 0 || !data) return {};
  return std::string(data.get(), length);
}

std::optional<std::string> GraphvizLayout::NodeAt(double x, double y) const {
  for (const LaidOutNode& node : nodes_) {
    if (std::abs(x - node.X) <= node.Width / 2 && std::abs(y - node.Y) <= node.Height / 2) {
      return node.Id;
    }
  }
  return std::nullopt;
}

}  // namespace pbz
