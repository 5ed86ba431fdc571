// Graphviz's library behind the call graph window: a dot text laid out with
// the "dot" engine, rendered to PNG or SVG bytes, and the place of every
// node in the PNG, so that a click on the picture finds its node. No GTK
// here, but it links libgvc, so it belongs to the window's library.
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

// A node as the PNG shows it, in pixels at 100% from the picture's top left.
struct LaidOutNode {
  std::string Id;  // the node's name in the dot text
  double X = 0;    // centre
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// What keeps a large picture quick: edge labels turn into nodes of their
// own for dot's layout, which on a few hundred edges takes seconds, and the
// PNG's pixels cost their time to render, encode and decode.
struct LayoutLimits {
  int MaxLabelledEdges = 80;     // more edges are drawn without their labels
  double MaxPixels = 8'000'000;  // a larger PNG is drawn at a lower resolution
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
  // renderer failed.
  std::string Render(const char* format) const;

  const std::vector<LaidOutNode>& Nodes() const { return nodes_; }
  // The PNG's size in pixels, as Graphviz makes it.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels per inch of the PNG: 96, or less for a picture over the limit.
  double Dpi() const { return dpi_; }
  // Whether the edges lost their labels to the limit.
  bool EdgeLabelsLeftOut() const { return labelsLeftOut_; }
  // The id of the node drawn at a point of the PNG; nothing off the nodes.
  std::optional<std::string> NodeAt(double x, double y) const;

 private:
  // Places the nodes in the PNG; lowers its resolution first when it would
  // have more than maxPixels.
  void MeasureNodes(double maxPixels);

  struct GraphCloser {
    void operator()(Agraph_t* graph) const noexcept;
  };
  GraphvizContext& context_;
  std::unique_ptr<Agraph_t, GraphCloser> graph_;
  bool laidOut_ = false;
  std::vector<LaidOutNode> nodes_;
  int width_ = 0;
  int height_ = 0;
  double dpi_ = 0;
  bool labelsLeftOut_ = false;
};

}  // namespace pbz
