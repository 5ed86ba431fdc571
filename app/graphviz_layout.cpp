#include "app/graphviz_layout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace pbz {

namespace {

// One point per pixel in a rendered PNG, as in the window at 100%, and the
// blank around the drawing, set on every graph so that the places below
// match the picture Graphviz renders.
constexpr double kPointsPerInch = 72.0;
constexpr double kPadInches = 0.1;
// Below this a saved PNG is no use at all.
constexpr double kLowestPngScale = 0.1;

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
  agsafeset(graph, Text("dpi"), Text("72"), Text(""));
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
  layout->Measure(limits.MaxPngPixels);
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

namespace {

std::string Attribute(void* object, const char* name) {
  const char* value = agget(object, Text(name));
  return value ? value : "";
}

double NumberAttribute(void* object, const char* name, double fallback) {
  const std::string text = Attribute(object, name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() || !std::isfinite(value) ? fallback : value;
}

}  // namespace

void GraphvizLayout::Measure(double maxPngPixels) {
  Agraph_t* graph = graph_.get();
  // Graphviz draws in points with y upwards; the picture has the pad on
  // every side and y downwards.
  const boxf box = GD_bb(graph);
  const double pad = kPadInches * kPointsPerInch;
  const auto place = [&](pointf p) {
    return PicturePoint{p.x - box.LL.x + pad, box.UR.y - p.y + pad};
  };
  const auto text = [&](const textlabel_t* label) {
    LaidOutText out;
    const PicturePoint centre = place(label->pos);
    out.X = centre.X;
    out.Y = centre.Y;
    out.FontSize = label->fontsize;
    out.FontName = label->fontname ? label->fontname : "";
    if (!label->html && label->u.txt.span) {
      for (int k = 0; k < label->u.txt.nspans; ++k) {
        const textspan_t& span = label->u.txt.span[k];
        out.Lines.push_back(span.str ? span.str : "");
        out.LineHeight = std::max(out.LineHeight, span.size.y);
      }
    }
    if (out.LineHeight <= 0) out.LineHeight = label->fontsize * 1.2;
    return out;
  };
  const double width = box.UR.x - box.LL.x + 2 * pad;
  const double height = box.UR.y - box.LL.y + 2 * pad;
  width_ = static_cast<int>(std::lround(width));
  height_ = static_cast<int>(std::lround(height));
  pngScale_ = 1;
  if (width * height > maxPngPixels) {
    pngScale_ = std::max(kLowestPngScale, std::sqrt(maxPngPixels / (width * height)));
    // The renderer takes the resolution the layout read from the graph.
    GD_drawing(graph)->dpi = kPointsPerInch * pngScale_;
  }
  if (GD_label(graph) && GD_label(graph)->text && *GD_label(graph)->text) {
    note_ = text(GD_label(graph));
  }
  nodes_.clear();
  edges_.clear();
  clusters_.clear();
  // Clusters nest as subgraphs do; a bound on the depth keeps a hostile
  // text from exhausting the stack.
  const std::function<void(Agraph_t*, int)> clusters = [&](Agraph_t* parent, int depth) {
    if (depth > 64) return;
    for (Agraph_t* sub = agfstsubg(parent); sub; sub = agnxtsubg(sub)) {
      const std::string name = agnameof(sub) ? agnameof(sub) : "";
      if (name.compare(0, 7, "cluster") == 0) {
        LaidOutCluster cluster;
        cluster.Id = name;
        const boxf bounds = GD_bb(sub);
        const PicturePoint topLeft = place(pointf{bounds.LL.x, bounds.UR.y});
        const PicturePoint bottomRight = place(pointf{bounds.UR.x, bounds.LL.y});
        cluster.Left = topLeft.X;
        cluster.Top = topLeft.Y;
        cluster.Right = bottomRight.X;
        cluster.Bottom = bottomRight.Y;
        if (Attribute(sub, "style").find("filled") != std::string::npos) {
          cluster.Fill = Attribute(sub, "fillcolor");
        }
        cluster.Colour = Attribute(sub, "color");
        if (GD_label(sub) && GD_label(sub)->text && *GD_label(sub)->text) {
          cluster.Label = text(GD_label(sub));
        }
        clusters_.push_back(std::move(cluster));
      }
      clusters(sub, depth + 1);
    }
  };
  clusters(graph, 0);
  for (Agnode_t* node = agfstnode(graph); node; node = agnxtnode(graph, node)) {
    LaidOutNode placed;
    placed.Id = agnameof(node);
    const PicturePoint centre = place(ND_coord(node));
    placed.X = centre.X;
    placed.Y = centre.Y;
    placed.Width = ND_width(node) * kPointsPerInch;
    placed.Height = ND_height(node) * kPointsPerInch;
    const std::string shape = Attribute(node, "shape");
    placed.Ellipse = shape == "ellipse" || shape == "oval" || shape == "circle";
    if (Attribute(node, "style").find("filled") != std::string::npos) {
      placed.Fill = Attribute(node, "fillcolor");
    }
    placed.PenWidth = NumberAttribute(node, "penwidth", 1.0);
    if (ND_label(node)) {
      placed.Label = text(ND_label(node));
      // Graphviz places a node's label only when it renders the node: on
      // the node's centre.
      placed.Label.X = placed.X;
      placed.Label.Y = placed.Y;
    }
    nodes_.push_back(std::move(placed));

    for (Agedge_t* edge = agfstout(graph, node); edge; edge = agnxtout(graph, edge)) {
      LaidOutEdge drawn;
      bool any = false;
      const auto extend = [&](const PicturePoint& p) {
        if (!any) {
          drawn.Left = drawn.Right = p.X;
          drawn.Top = drawn.Bottom = p.Y;
          any = true;
        }
        drawn.Left = std::min(drawn.Left, p.X);
        drawn.Right = std::max(drawn.Right, p.X);
        drawn.Top = std::min(drawn.Top, p.Y);
        drawn.Bottom = std::max(drawn.Bottom, p.Y);
      };
      if (const splines* lines = ED_spl(edge)) {
        for (int b = 0; b < lines->size; ++b) {
          const bezier& piece = lines->list[b];
          std::vector<PicturePoint> curve;
          for (int k = 0; k < piece.size; ++k) {
            curve.push_back(place(piece.list[k]));
            extend(curve.back());
          }
          if (piece.sflag && piece.size > 0) {
            drawn.Arrows.push_back({place(piece.list[0]), place(piece.sp)});
            extend(drawn.Arrows.back().Tip);
          }
          if (piece.eflag && piece.size > 0) {
            drawn.Arrows.push_back({place(piece.list[piece.size - 1]), place(piece.ep)});
            extend(drawn.Arrows.back().Tip);
          }
          if (curve.size() >= 4) drawn.Curves.push_back(std::move(curve));
        }
      }
      if (ED_label(edge) && ED_label(edge)->text && *ED_label(edge)->text) {
        drawn.Label = text(ED_label(edge));
        const double halfWidth = ED_label(edge)->dimen.x / 2;
        const double halfHeight = ED_label(edge)->dimen.y / 2;
        extend({drawn.Label->X - halfWidth, drawn.Label->Y - halfHeight});
        extend({drawn.Label->X + halfWidth, drawn.Label->Y + halfHeight});
      }
      if (any) edges_.push_back(std::move(drawn));
    }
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

const LaidOutNode* GraphvizLayout::Node(const std::string& id) const {
  for (const LaidOutNode& node : nodes_) {
    if (node.Id == id) return &node;
  }
  return nullptr;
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
