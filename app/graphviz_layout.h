// Graphviz's library behind the call graph window: a dot text laid out with
// the "dot" engine, everything the window draws (nodes, their label lines,
// edges, arrowheads, edge labels, the graph's note) in the picture's units,
// and PNG or SVG bytes for saving. No GTK here, but it links libgvc, so it
// belongs to the window's library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Graphviz's own handle types, declared as its headers declare them, so
// that only the .cpp file sees the library's headers.
typedef struct GVC_s GVC_t;
typedef struct Agraph_s Agraph_t;

namespace pbz {

// One loaded Graphviz: its plugins are found once and kept for every layout.
class GraphvizContext {
 public:
  GraphvizContext();
  ~GraphvizContext();
  GraphvizContext(const GraphvizContext&) = delete;
  GraphvizContext& operator=(const GraphvizContext&) = delete;
  // Null when Graphviz could not start.
  GVC_t* get() const { return context_; }

 private:
  GVC_t* context_ = nullptr;
};

// The picture's unit is Graphviz's point: at 100% one point is one pixel.
// Places are measured from the picture's top left (the pad included), y
// downwards.
struct PicturePoint {
  double X = 0;
  double Y = 0;
};

// Lines of text centred on a point, each Height high (Graphviz measured
// them), stacked from the top down.
struct LaidOutText {
  std::vector<std::string> Lines;  // UTF-8
  double X = 0;                    // centre of the block
  double Y = 0;
  double LineHeight = 0;
  double FontSize = 0;   // points, so pixels at 100%
  std::string FontName;  // as the dot text names it ("Sans")
};

struct LaidOutNode {
  std::string Id;  // the node's name in the dot text
  double X = 0;    // centre
  double Y = 0;
  double Width = 0;
  double Height = 0;
  bool Ellipse = false;  // else a box
  std::string Fill;      // "#rrggbb"; empty for none
  double PenWidth = 1;
  LaidOutText Label;
};

struct LaidOutEdge {
  // Each a cubic Bezier chain: a start point, then three points per piece.
  std::vector<std::vector<PicturePoint>> Curves;
  // Arrowheads: from the curve's end (Base) to the tip.
  struct Arrow {
    PicturePoint Base;
    PicturePoint Tip;
  };
  std::vector<Arrow> Arrows;
  std::optional<LaidOutText> Label;
  // The box around everything drawn, for the drawing to skip what is out of view.
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A cluster of the dot text ("subgraph cluster_..."): a box drawn behind
// its nodes, its label inside at the top.
struct LaidOutCluster {
  std::string Id;  // the subgraph's name
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string Fill;    // "#rrggbb" when filled; empty for none
  std::string Colour;  // the border's; empty for black
  std::optional<LaidOutText> Label;
};

// What keeps a large picture quick: edge labels turn into nodes of their
// own for dot's layout, which on a few hundred edges takes seconds; a saved
// PNG of very many pixels costs its time and memory to render.
struct LayoutLimits {
  int MaxLabelledEdges = 80;   // more edges are drawn without their labels
  double MaxPngPixels = 64e6;  // a larger PNG is saved at a lower resolution
};

class GraphvizLayout {
 public:
  // Reads dot (UTF-8) and lays it out; null with error set when Graphviz
  // refuses the text or the layout. The context must outlive the layout.
  static std::unique_ptr<GraphvizLayout> Make(GraphvizContext& context, const std::string& dot,
                                              std::string& error, LayoutLimits limits = {});
  // For Make alone (the key is private): takes over graph.
  struct Key {
    explicit Key() = default;
  };
  GraphvizLayout(Key, GraphvizContext& context, Agraph_t* graph);
  ~GraphvizLayout();
  GraphvizLayout(const GraphvizLayout&) = delete;
  GraphvizLayout& operator=(const GraphvizLayout&) = delete;

  // The picture in a Graphviz output format ("png", "svg"); empty when the
  // renderer failed. A PNG has one pixel per point (PngScale() less when it
  // would pass the limit).
  std::string Render(const char* format) const;

  const std::vector<LaidOutNode>& Nodes() const { return nodes_; }
  const std::vector<LaidOutEdge>& Edges() const { return edges_; }
  // Outer clusters before the ones inside them.
  const std::vector<LaidOutCluster>& Clusters() const { return clusters_; }
  // The graph's own label (the note under the picture), when it has one.
  const std::optional<LaidOutText>& Note() const { return note_; }
  // The picture's size in points (pixels at 100%).
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels per point of a rendered PNG: 1, or less past the limit.
  double PngScale() const { return pngScale_; }
  // Whether the edges lost their labels to the limit.
  bool EdgeLabelsLeftOut() const { return labelsLeftOut_; }
  // The id of the node drawn at a point of the picture; nothing off the nodes.
  std::optional<std::string> NodeAt(double x, double y) const;
  // The node of an id; null when there is none.
  const LaidOutNode* Node(const std::string& id) const;

 private:
  // Takes every place and text out of Graphviz's layout.
  void Measure(double maxPngPixels);

  struct GraphCloser {
    void operator()(Agraph_t* graph) const noexcept;
  };
  GraphvizContext& context_;
  std::unique_ptr<Agraph_t, GraphCloser> graph_;
  bool laidOut_ = false;
  std::vector<LaidOutNode> nodes_;
  std::vector<LaidOutEdge> edges_;
  std::vector<LaidOutCluster> clusters_;
  std::optional<LaidOutText> note_;
  int width_ = 0;
  int height_ = 0;
  double pngScale_ = 1;
  bool labelsLeftOut_ = false;
};

}  // namespace pbz
